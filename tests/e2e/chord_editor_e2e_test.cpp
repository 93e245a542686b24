// SPDX-License-Identifier: GPL-2.0-or-later
// The chord editor as a user meets it: opened from the main screen, a group built with the
// keyboard, the spin boxes and the check boxes, saved and loaded through the file dialogs, played
// on the speaker and on the FM chip — and what comes back: the screen read with the program's own
// font, the CRD files on drive C: byte for byte, the tones in the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "sound/audio_measure.h"

namespace {

using e2e::Segment;
using e2e::Session;
using e2e::Shot;
using e2e::colourRgb;
using e2e::readLine;

const uint32_t BLACK = colourRgb(0), LIGHT_BLUE = colourRgb(1);

// Only the speaker, or only the FM chip besides it, whatever cards the machine offers by default.
const std::vector<std::string> SPEAKER_ONLY = {"--opl", "none", "--gus", "none", "--sb", "none", "--mpu", "none"};
const std::vector<std::string> FM_CHIP = {"--gus", "none", "--sb", "none", "--mpu", "none"};

// Where the editor's texts stand, as screen lines: the window's top is line 100 (VRAM row 140).
constexpr int LIST_X = 136, LIST_LINE = 163; // the first row's text; rows are 16 lines apart
constexpr int GROUP_X = 342, GROUP_LINE = 163;
constexpr int SYMBOL_X = 358, SYMBOL_LINE = 193;
constexpr int NOTE_X = 251, NOTE_LINES[2] = {226, 259}; // note fields 1-4 and 5-8, 68 columns apart
constexpr int PLAY_LINE = 311;

// The pointer rests below the bottom panel, where it covers nothing a test reads.
const std::string PARK = "move 600 470\nwait 100ms\n";
const std::string OPEN_EDITOR = "key e\nwait 500ms\n";

// A chord list row: light blue on black, or black on the light blue bar of the selection.
std::string listRow(const Shot& shot, int row) {
  const int line = LIST_LINE + 16 * row;
  std::string text = readLine(shot, line, LIGHT_BLUE, LIST_X, LIST_X + 79);
  if (text.find('?') != std::string::npos) text = readLine(shot, line, BLACK, LIST_X, LIST_X + 79);
  return text;
}

std::vector<std::string> listRows(const Shot& shot) {
  std::vector<std::string> rows;
  for (int r = 0; r < 7; ++r) rows.push_back(listRow(shot, r));
  return rows;
}

std::string groupField(const Shot& shot) { return readLine(shot, GROUP_LINE, LIGHT_BLUE, GROUP_X, GROUP_X + 159); }
std::string symbolField(const Shot& shot) { return readLine(shot, SYMBOL_LINE, LIGHT_BLUE, SYMBOL_X, SYMBOL_X + 79); }

std::vector<std::string> noteFields(const Shot& shot) {
  std::vector<std::string> fields;
  for (int k = 0; k < 8; ++k) {
    const int x = NOTE_X + 68 * (k % 4);
    fields.push_back(readLine(shot, NOTE_LINES[k / 4], LIGHT_BLUE, x, x + 23));
  }
  return fields;
}

// The Play button's caption, read without its underlined letter, which matches no glyph: the P of
// "Play", the p of "Stop".
std::string playCaption(const Shot& shot) {
  if (readLine(shot, PLAY_LINE, BLACK, 477, 508) == "lay") return "Play";
  if (readLine(shot, PLAY_LINE, BLACK, 462, 492) == "Sto") return "Stop";
  return "?";
}
std::string messageText(const Shot& shot) { return readLine(shot, 216, BLACK, 212, 428); }

// A press on a note's check box, and on the up arrow of its spin box, as screen coordinates.
std::string markNote(int k) {
  return "click " + std::to_string(303 + 68 * (k % 4)) + " " + std::to_string(k < 4 ? 233 : 266) + "\n";
}
std::string raiseNote(int k, int times, const char* button = "left") {
  std::string s;
  for (int i = 0; i < times; ++i)
    s += "click " + std::to_string(287 + 68 * (k % 4)) + " " + std::to_string(k < 4 ? 227 : 260) + " " + button + "\n";
  return s;
}

// The symbols of the built STANDARD.CRD, read from its records.
std::vector<std::string> standardSymbols() {
  const std::string file = e2e::readFile(e2e::dataDirectory() + "/STANDARD.CRD");
  std::vector<std::string> symbols;
  for (int i = 0; i < static_cast<uint8_t>(file[24]); ++i) symbols.push_back(file.substr(25 + 21 * i, 10).c_str());
  return symbols;
}

std::string hostFile(const Session& s, const std::string& name) {
  const std::string path = s.drive.vantorDir() + "/" + name;
  return std::filesystem::exists(path) ? e2e::readFile(path) : std::string("(missing)");
}

TEST(ChordEditorE2e, AGroupBuiltSavedAndLoadedAgainIsWhatTheNextChordTrainingUses) {
  Session s;
  std::string script = "wait 2s\n" + PARK + "shot main\n" + OPEN_EDITOR + "shot open\n";
  // The list shows seven rows; paging down and then End bring every chord into view.
  for (int page = 1; page <= 4; ++page) script += "key PgDn\nwait 100ms\nshot page" + std::to_string(page) + "\n";
  script += "key End\nwait 100ms\nshot page5\n";
  // A new group: its name, a chord "maj" of three notes set with the spin boxes.
  script += "key n\nwait 200ms\nkey g\ntype Major Triads\nkey Enter\nkey c\ntype maj\nkey Enter\n" + markNote(2) +
            raiseNote(1, 4) + raiseNote(2, 7) + PARK + "wait 300ms\nshot maj\n";
  // A second chord, then deleted again.
  script += "key a\nkey c\ntype min\nkey Enter\nwait 300ms\nshot two\nkey d\nwait 300ms\nshot deleted\n";
  script += "key s\nwait 500ms\nshot saveas\nkey Enter\nwait 500ms\n";
  // Loaded back (m selects major_tr.crd), then saved under another name.
  script += "key l\nwait 500ms\nkey m\nkey Enter\nwait 500ms\nshot loaded\n";
  script += "key s\nwait 500ms\nclick 300 232\ntype again\nkey Enter\nkey Enter\nwait 500ms\n";
  script += "key e\nwait 500ms\n" + PARK + "shot closed\n";
  // One chord of chord training, played on the speaker and answered with Enter.
  script += "key c\nwait 300ms\nkey n\ntype 1\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\nclick 320 200 right\n" + PARK +
            "wait 4s\nshot question\nkey Enter\nwait 1s\nshot end\nquit\n";
  s.run(script, SPEAKER_ONLY);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;

  // Every chord of STANDARD.CRD in the list, in its order.
  const std::vector<std::string> standard = standardSymbols();
  ASSERT_EQ(standard.size(), 30u);
  std::vector<std::string> listed(30, "(not seen)");
  const int selections[6] = {0, 7, 14, 21, 28, 29};
  for (int page = 0; page <= 5; ++page) {
    const Shot& shot = s.shots[page == 0 ? "open" : "page" + std::to_string(page)];
    const int top = std::max(0, selections[page] - 6);
    for (int r = 0; r < 7; ++r) listed[top + r] = listRow(shot, r);
  }
  EXPECT_EQ(listed, standard);
  EXPECT_EQ(groupField(s.shots["open"]), "Standard Chords");
  EXPECT_EQ(symbolField(s.shots["open"]), "maj");

  const std::vector<std::string> majNotes = {"c0", "e0", "g0", "c0", "c0", "c0", "c0", "c0"};
  const std::vector<std::string> oneChord = {"maj", "", "", "", "", "", ""};
  EXPECT_EQ(listRows(s.shots["maj"]), oneChord);
  EXPECT_EQ(groupField(s.shots["maj"]), "Major Triads");
  EXPECT_EQ(noteFields(s.shots["maj"]), majNotes);
  EXPECT_EQ(listRows(s.shots["two"]), (std::vector<std::string>{"maj", "min", "", "", "", "", ""}));
  EXPECT_EQ(listRows(s.shots["deleted"]), oneChord);
  EXPECT_EQ(noteFields(s.shots["deleted"]), majNotes);
  EXPECT_EQ(readLine(s.shots["saveas"], 225, LIGHT_BLUE, 228, 385), "major_tr");

  // Header, the group name with what the field held before past its terminator ("Standard
  // Chords" less the part typed over), the count, and the one chord.
  std::string expected = std::string("\x0D\x45\x54\x0E", 4) + std::string("Major Triads\0ds", 15) + std::string(5, '\0');
  expected += '\x01';
  expected += std::string("maj", 3) + std::string(7, '\0') + '\x03' + std::string("\x00\x04\x07", 3) + std::string(7, '\0');
  ASSERT_EQ(expected.size(), 46u);
  EXPECT_EQ(hostFile(s, "MAJOR_TR.CRD"), expected);
  EXPECT_EQ(hostFile(s, "AGAIN.CRD"), expected) << "the loaded library is the one saved";
  EXPECT_EQ(listRows(s.shots["loaded"]), oneChord);
  EXPECT_EQ(groupField(s.shots["loaded"]), "Major Triads");
  EXPECT_EQ(noteFields(s.shots["loaded"]), majNotes);

  ASSERT_EQ(s.shots["closed"].width, 640);
  EXPECT_TRUE(s.shots["closed"].rgb == s.shots["main"].rgb) << "the main screen as it was before";

  // Chord training offers the one chord of the edited library and plays it.
  EXPECT_EQ(readLine(s.shots["question"], 166, BLACK, 280, 359), "maj");
  EXPECT_EQ(readLine(s.shots["question"], 182, LIGHT_BLUE, 280, 359), "");
  // The verdict names the chord on its root, which lies in the range c5 to f5.
  const std::string verdict = readLine(s.shots["end"], 420);
  const std::string head = "Right! ...It was ", tail = "maj.";
  ASSERT_GT(verdict.size(), head.size() + tail.size()) << verdict;
  ASSERT_EQ(verdict.substr(0, head.size()), head) << verdict;
  ASSERT_EQ(verdict.substr(verdict.size() - tail.size()), tail) << verdict;
  const std::string pitch = verdict.substr(head.size(), verdict.size() - head.size() - tail.size());
  static const char* const PITCHES[6] = {"C", "C#", "D", "D#", "E", "F"};
  const int root = 60 + static_cast<int>(std::find(PITCHES, PITCHES + 6, pitch) - PITCHES);
  ASSERT_LT(root, 66) << verdict;
  const std::vector<Segment> tones = e2e::soundingSegments(s.wav);
  ASSERT_EQ(tones.size(), 3u) << "the three notes of maj, one after another";
  const int offsets[3] = {0, 4, 7};
  for (int i = 0; i < 3; ++i) {
    const double hz = e2e::noteHz(root + offsets[i]);
    EXPECT_NEAR(e2e::pitchIn(s.wav, tones[i], hz) / hz, 1.0, 0.003) << "note " << i;
  }
}

TEST(ChordEditorE2e, ACancelledOrRefusedLoadLeavesNoChordsAndSaveRefusesToWriteThem) {
  Session s;
  std::string broken = e2e::readFile(e2e::dataDirectory() + "/STANDARD.CRD");
  broken[0] = '\x0E';
  e2e::writeFile(s.drive.vantorDir() + "/BROKEN.CRD", broken);
  s.run("wait 2s\n" + OPEN_EDITOR + "key l\nwait 500ms\nkey Esc\nwait 300ms\nshot cancelled\nkey l\nwait 500ms\nkey b\nkey Enter\nwait 500ms\nshot message\nkey Enter\n" +
            "wait 300ms\nshot after\nkey s\nwait 500ms\nshot nothing\nkey Enter\nwait 300ms\nkey Esc\nwait 300ms\nquit\n",
        SPEAKER_ONLY);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(listRows(s.shots["cancelled"]), std::vector<std::string>(7, ""));
  EXPECT_EQ(groupField(s.shots["cancelled"]), "");
  EXPECT_EQ(messageText(s.shots["message"]), "File is corrupted!");
  EXPECT_EQ(listRows(s.shots["after"]), std::vector<std::string>(7, ""));
  EXPECT_EQ(groupField(s.shots["after"]), "");
  EXPECT_EQ(messageText(s.shots["nothing"]), "No chords to save!");
  // No Save As dialog came up, so no file was written.
  std::vector<std::string> libraries;
  for (const auto& entry : std::filesystem::directory_iterator(s.drive.vantorDir()))
    if (entry.path().extension() == ".CRD") libraries.push_back(entry.path().filename().string());
  std::sort(libraries.begin(), libraries.end());
  EXPECT_EQ(libraries, (std::vector<std::string>{"BROKEN.CRD", "STANDARD.CRD"}));
}

// The frequency, among the chord's, whose component is strongest from `from_ms` to `to_ms`.
int strongestOf(const e2e::Recording& rec, double from_ms, double to_ms, const std::vector<int>& notes) {
  const auto part = testing_sound::hannWindowed(testing_sound::slice(rec.mono, rec.rate, from_ms / 1000, to_ms / 1000));
  int best = -1;
  double bestAmplitude = -1;
  for (int n : notes) {
    const double a = testing_sound::componentAmplitude(part, rec.rate, e2e::noteHz(n));
    if (a > bestAmplitude) bestAmplitude = a, best = n;
  }
  return best;
}

TEST(ChordEditorE2e, OnTheSpeakerPlaySoundsTheNotesOneAfterAnotherForThreeHundredMillisecondsEach) {
  Session s;
  // The first chord of STANDARD.CRD is maj: 0 4 7.
  s.run("wait 2s\n" + OPEN_EDITOR + "key p\nwait 1500ms\nshot after\nkey Esc\nwait 300ms\nquit\n", SPEAKER_ONLY);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(playCaption(s.shots["after"]), "Play");
  const std::vector<Segment> sound = e2e::soundingSegments(s.wav);
  // One tone follows the next at once, so the three sound as one stretch.
  ASSERT_EQ(sound.size(), 1u);
  const Segment& all = sound[0];
  EXPECT_NEAR(all.length(), 900, 7);
  // Where the strongest pitch changes, in 1 ms steps over 30 ms windows.
  const std::vector<int> notes = {60, 64, 67};
  std::vector<double> changes;
  int last = strongestOf(s.wav, all.from_ms, all.from_ms + 30, notes);
  EXPECT_EQ(last, 60);
  for (double t = all.from_ms + 16; t + 15 < all.to_ms; t += 1) {
    const int now = strongestOf(s.wav, t - 15, t + 15, notes);
    if (now != last) {
      changes.push_back(t);
      EXPECT_EQ(now, notes[changes.size()]) << "at " << t << " ms";
      last = now;
    }
  }
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_NEAR(changes[0] - all.from_ms, 300, 7);
  EXPECT_NEAR(changes[1] - changes[0], 300, 2);
  EXPECT_NEAR(all.to_ms - changes[1], 300, 7);
  for (int i = 0; i < 3; ++i) {
    const Segment third{all.from_ms + 300 * i, all.from_ms + 300 * (i + 1)};
    EXPECT_NEAR(e2e::pitchIn(s.wav, third, e2e::noteHz(notes[i])) / e2e::noteHz(notes[i]), 1.0, 0.003);
  }
}

TEST(ChordEditorE2e, OnTheFmChipPlayHoldsTheChordUntilStopAndExitReleasesIt) {
  Session s;
  // maj held for a second and stopped; then m (0 3 7) held and the editor left; then opened again.
  s.run("wait 2s\n" + OPEN_EDITOR + "key p\nwait 300ms\nshot held\nwait 700ms\nkey p\nwait 300ms\nshot stopped\n" +
            "wait 1s\nkey Down\nkey p\nwait 1s\nkey e\nwait 2s\n" + OPEN_EDITOR + "shot reopened\nkey Esc\nwait 300ms\nquit\n",
        FM_CHIP);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(playCaption(s.shots["held"]), "Stop");
  EXPECT_EQ(playCaption(s.shots["stopped"]), "Play");
  EXPECT_EQ(playCaption(s.shots["reopened"]), "Play");

  // The piano's partials beat, so its level dips for a few milliseconds now and then.
  std::vector<Segment> sound;
  for (const Segment& part : e2e::soundingSegments(s.wav, 0.002)) {
    if (!sound.empty() && part.from_ms - sound.back().to_ms < 30) sound.back().to_ms = part.to_ms;
    else sound.push_back(part);
  }
  ASSERT_EQ(sound.size(), 2u) << "two chords, each ended by Stop or Exit";
  const std::vector<std::vector<int>> chords = {{60, 64, 67}, {60, 63, 67}};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    // Held from one key press to the next, 1040 ms later, and a short release after it.
    EXPECT_GT(sound[c].length(), 1040);
    EXPECT_LT(sound[c].length(), 1200);
    const Segment middle{sound[c].from_ms + 200, sound[c].from_ms + 800};
    const auto part = testing_sound::slice(s.wav.mono, s.wav.rate, middle.from_ms / 1000, middle.to_ms / 1000);
    for (int n : chords[c]) {
      const double hz = e2e::noteHz(n);
      EXPECT_NEAR(testing_sound::strongestNear(part, s.wav.rate, hz, 0.02).frequency / hz, 1.0, 0.003) << n;
    }
  }
  // The gap between them is the second after Stop: nothing sounds once the chord is released.
  EXPECT_GT(sound[1].from_ms - sound[0].to_ms, 800);
}

// A script's drag holds the button down along the way: the list's thumb dragged to the bottom of
// its track brings the last chords into view, and a drag that ends where it began changes nothing.
TEST(ChordEditorE2e, DraggingTheListThumbScrollsToTheEnd) {
  Session s;
  s.run("wait 2s\n" + OPEN_EDITOR + "drag 230 182 230 182\nwait 200ms\nshot still\n" +
            "drag 230 182 230 262\nwait 200ms\nshot dragged\nkey e\nwait 300ms\nquit\n",
        SPEAKER_ONLY);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  const std::vector<std::string> standard = standardSymbols();
  EXPECT_EQ(listRows(s.shots["still"]), std::vector<std::string>(standard.begin(), standard.begin() + 7));
  EXPECT_EQ(listRows(s.shots["dragged"]), std::vector<std::string>(standard.end() - 7, standard.end()));
}

} // namespace
