// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode answered on a MIDI keyboard, scripted with midi-in in virtual time: the bytes reach
// the program at the MPU-401's input, intervals are answered by two keys in both interval windows,
// chords by the keys held (root position, inversions, doubled octaves, a wrong chord, keys that
// are no chord), the roots of a sequence by two keys; what is played sounds on the MPU-401 while
// held, and not with thru=off; and without practice mode the keys change nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/journal_fields.h"
#include "e2e/midi_log_reader.h"
#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "e2e/training_screen.h"

namespace {

using namespace e2e;

// The MPU-401 as the output device, and no synthesizer: every byte is in the MIDI log.
const std::string MPU_DEVICE = "key o\nwait 500ms\nclick 229 184\nwait 300ms\nkey Esc\nwait 500ms\n";

std::string armIntervals(int count) {
  return "key i\nwait 300ms\nkey n\ntype " + std::to_string(count) + "\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\n";
}
std::string armChords(int count) {
  return "key c\nwait 300ms\nkey n\ntype " + std::to_string(count) + "\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\n";
}

// Keys pressed together, held 200 ms and let go (the first release by note-off, the others by
// note-on with velocity 0 in running status, as keyboards send them).
std::string chordKeys(const std::vector<int>& notes) {
  std::ostringstream s;
  s << std::hex << std::uppercase;
  s << "midi-in 90";
  for (int n : notes) s << " " << n << " 64";
  s << "\nwait 200ms\nmidi-in 80 " << notes[0] << " 00\nmidi-in 90";
  for (size_t i = 1; i < notes.size(); ++i) s << " " << notes[i] << " 00";
  s << "\nwait 200ms\n";
  return s.str();
}
// Two keys, one after the other.
std::string twoKeys(int first, int second) {
  std::ostringstream s;
  s << std::hex << std::uppercase << "midi-in 90 " << first << " 50\nwait 150ms\nmidi-in 80 " << first
    << " 00\nwait 100ms\nmidi-in 90 " << second << " 50\nwait 150ms\nmidi-in 80 " << second << " 00\n";
  return s.str();
}

// The MPU-401's note-ons (velocity above 0) and note-offs, in order: {note, on}.
std::vector<std::pair<int, bool>> mpuNotes(const std::string& logPath) {
  std::vector<LoggedByte> bytes;
  for (const LoggedByte& b : readMidiLog(logPath))
    if (b.port == "mpu") bytes.push_back(b);
  std::vector<std::pair<int, bool>> notes;
  for (size_t i = 0; i + 2 < bytes.size(); ++i) {
    int kind = bytes[i].byte & 0xF0;
    if (kind == 0xB0) i += 2;
    else if (kind == 0xC0) i += 1;
    else if (kind == 0x80 || kind == 0x90) {
      notes.push_back({bytes[i + 1].byte, kind == 0x90 && bytes[i + 2].byte > 0});
      i += 2;
    }
  }
  return notes;
}

struct PracticeRun {
  Session s;
  std::string log;
};

void runPractice(PracticeRun& r, const std::string& cfg, const std::string& script, std::vector<std::string> extra = {"--practice"}) {
  writeFile(r.s.drive.vantorDir() + "/PRACTICE.CFG", cfg);
  r.log = r.s.drive.root + "/midi.log";
  extra.insert(extra.end(), {"--midi", "none", "--midi-log", r.log, "--journal"});
  r.s.run("wait 2s\n" + MPU_DEVICE + script + "wait 1s\nshot end\nquit\n", extra);
}

TEST(MidiInE2e, IntervalsAreAnsweredByTwoKeysInBothWindowsAndSoundWhileHeld) {
  struct Case {
    const char* what;
    std::string mode; // how the setup's answer mode is set
    std::string answers;
    const char* answered;
    const char* verdicts;
  };
  const Case cases[] = {
      {"the Mouse window: up a fifth, then down a fourth", "", twoKeys(60, 67) + "wait 500ms\n" + twoKeys(69, 64), "7 -5", "R W"},
      {"the Keyboard window: down a fifth, then up a fifth an octave higher", KEYBOARD_MODE,
       twoKeys(72, 65) + "wait 500ms\n" + twoKeys(79, 86), "-7 7", "R R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PracticeRun r;
    runPractice(r, "intervals=7\r\n", c.mode + armIntervals(2) + "key Enter\nwait 4s\n" + c.answers);
    ASSERT_EQ(r.s.result.exitCode, 0) << r.s.result.err;
    EXPECT_EQ(r.s.result.err, "");
    auto lines = journalLines(r.s.drive);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][7], "midi");
    EXPECT_EQ(lines[0][10], c.answered);
    EXPECT_EQ(lines[0][11], c.verdicts);
    // The exercise's three notes, then each key on and off again on the output device.
    auto notes = mpuNotes(r.log);
    ASSERT_EQ(notes.size(), 14u);
    std::vector<int> keys;
    for (size_t i = 6; i < notes.size(); i += 2) {
      EXPECT_TRUE(notes[i].second);
      EXPECT_FALSE(notes[i + 1].second);
      EXPECT_EQ(notes[i].first, notes[i + 1].first);
      keys.push_back(notes[i].first);
    }
    EXPECT_EQ(keys.size(), 4u);
  }
}

TEST(MidiInE2e, ChordsAreAnsweredByTheKeysHeldInAnyOctaveAndInversion) {
  // The library's chords; maj7 is asked every time, on some root of c5..c6.
  struct Case {
    const char* what;
    std::vector<int> keys; // on C (60), whatever the question's root
    const char* answered;
    const char* verdict;
  };
  const Case cases[] = {
      {"root position", {60, 64, 67, 71}, "maj7", "R"},
      {"an inversion", {64, 67, 71, 72}, "maj7", "R"},
      {"doubled an octave up, on another root", {62, 66, 69, 73, 74, 78}, "maj7", "R"},
      {"a major triad", {48, 64, 67}, "maj", "W"},
      {"an inverted minor triad", {55, 60, 63}, "m", "W"},
      {"no chord of the list", {60, 61, 62}, "c5+c#5+d5", "W"},
  };
  std::string script = armChords(1);
  for (const Case& c : cases) script += "key Enter\nwait 3s\n" + chordKeys(c.keys) + "wait 500ms\nshot " + c.answered + "\n";
  PracticeRun r;
  writeFile(r.s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}, {"maj7", {0, 4, 7, 11}}}));
  runPractice(r, "chords=maj7\r\n", script);
  ASSERT_EQ(r.s.result.exitCode, 0) << r.s.result.err;
  auto lines = journalLines(r.s.drive);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(lines[i][7], "midi");
    EXPECT_EQ(lines[i][9].substr(lines[i][9].find(':')), ":maj7");
    EXPECT_EQ(lines[i][10], cases[i].answered);
    EXPECT_EQ(lines[i][11], cases[i].verdict);
  }
  std::string noChord = readLine(r.s.shots["c5+c#5+d5"], RESULT_LINE);
  EXPECT_NE(noChord.find("maj7. Played c5 c#5 d5."), std::string::npos) << noChord;
  EXPECT_EQ(noChord.rfind("Wrong! ...It was ", 0), 0u) << noChord;
}

TEST(MidiInE2e, TheRootsOfAChordSequenceAreAnsweredByTwoKeys) {
  PracticeRun r;
  writeFile(r.s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj", {0, 4, 7}}}));
  runPractice(r, "intervals=7\r\n",
              armChords(2) + "key Enter\nwait 6s\n" + chordKeys({60, 64, 67}) + "wait 500ms\n" + chordKeys({65, 69, 72}) +
                  "wait 500ms\n" + twoKeys(60, 65));
  ASSERT_EQ(r.s.result.exitCode, 0) << r.s.result.err;
  auto lines = journalLines(r.s.drive);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][10], "maj maj 5");
  std::vector<std::string> asked;
  std::istringstream in(lines[0][9]);
  for (std::string w; in >> w;) asked.push_back(w);
  ASSERT_EQ(asked.size(), 3u);
  const bool rootsRight = asked[2] == "+5" || asked[2] == "-5";
  EXPECT_EQ(lines[0][11], std::string("R R ") + (rootsRight ? "R" : "W"));
}

TEST(MidiInE2e, WithThruOffNothingSoundsAndWithoutPracticeModeTheKeysChangeNothing) {
  PracticeRun quiet;
  runPractice(quiet, "intervals=7\r\ndirection=up\r\nthru=off\r\n", armIntervals(1) + "key Enter\nwait 3s\n" + twoKeys(60, 67));
  ASSERT_EQ(quiet.s.result.exitCode, 0) << quiet.s.result.err;
  EXPECT_EQ(mpuNotes(quiet.log).size(), 4u) << "the exercise's two notes only" << quiet.s.result.err << quiet.s.result.out;
  auto lines = journalLines(quiet.s.drive);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][10], "7");

  // The plain program's Mouse window waits for a click: the keys go unheard, and the window
  // is still open when the script ends.
  PracticeRun plain;
  runPractice(plain, "", armIntervals(1) + "key Enter\nwait 3s\n" + twoKeys(60, 67), {});
  ASSERT_EQ(plain.s.result.exitCode, 0) << plain.s.result.err;
  EXPECT_EQ(mpuNotes(plain.log).size(), 4u);
  EXPECT_EQ(readFile(plain.s.drive.vantorDir() + "/JOURNAL.TXT"), "");
}

} // namespace
