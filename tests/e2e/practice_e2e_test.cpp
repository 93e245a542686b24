// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode as a student meets it, scripted in virtual time: the questions drawn from the
// choice in PRACTICE.CFG, Repeat in every answer window, the score beside the meters, every verdict
// of a sequence kept, typed interval names and the chord list's type-ahead, the answer heard
// again after the verdict, and the choose dialogs; and without the word, nothing of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

constexpr double TICK_MS = 65536.0 * 1000.0 / 1193182.0;

// The MPU-401 and no synthesizer: every note's bytes and time are in the MIDI log.
const std::string MPU_DEVICE = "key o\nwait 500ms\nclick 229 184\nwait 300ms\nkey Esc\nwait 500ms\n";
const std::vector<std::string> MPU_ONLY = {"--midi", "none", "--practice"};

struct Note {
  bool on;
  int note;
  double tick;
};

std::vector<Note> mpuNotes(const std::string& logPath) {
  std::vector<LoggedByte> bytes;
  for (const LoggedByte& b : readMidiLog(logPath))
    if (b.port == "mpu") bytes.push_back(b);
  std::vector<Note> notes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int kind = bytes[i].byte & 0xF0;
    if (kind == 0xB0) i += 2;
    else if (kind == 0xC0) i += 1;
    else if ((kind == 0x80 || kind == 0x90) && i + 2 < bytes.size()) {
      notes.push_back({kind == 0x90, bytes[i + 1].byte, static_cast<double>(bytes[i].time_us) / 1000.0 / TICK_MS});
      i += 2;
    }
  }
  return notes;
}

// Runs the script on the MPU-401 with the journal, after start-up and the choice of the device;
// the MIDI log's path.
std::string runOnMpu(Session& s, const std::string& script) {
  std::string log = s.drive.root + "/midi.log";
  std::vector<std::string> extra = MPU_ONLY;
  extra.insert(extra.end(), {"--midi-log", log, "--journal"});
  s.run("wait 2s\n" + MPU_DEVICE + script, extra);
  return log;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Interval training with `count` intervals armed with Ok, then Enter.
std::string armIntervals(int count) {
  return "key i\nwait 300ms\nkey n\ntype " + std::to_string(count) + "\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\n";
}
const std::string ARM_CHORD = "key c\nwait 300ms\nkey Enter\nwait 500ms\n";

// The notes of the first playing and of its repeat are the same notes, at the same distances in
// time from their first note-on: the same whole ticks, which start where a tick happens to be.
void expectRepeated(const std::vector<Note>& notes, size_t first) {
  ASSERT_EQ(notes.size(), 2 * first);
  for (size_t i = 0; i < first; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(notes[i].on, notes[first + i].on);
    EXPECT_EQ(notes[i].note, notes[first + i].note);
    EXPECT_NEAR(notes[i].tick - notes[0].tick, notes[first + i].tick - notes[first].tick, 1.0);
  }
}

TEST(PracticeE2e, RepeatPlaysTheExerciseAgainInEveryAnswerWindowAndCountsNothing) {
  struct Case {
    const char* what;
    std::string arm;
    double playMs;      // until the window is open
    std::string repeat; // the key or click that repeats
    std::string answer;
    size_t notesPerPlaying;
    const char* mode;
  };
  const Case cases[] = {
      {"the Mouse window, R", armIntervals(1), 2500, "key r\n", "key Esc\n", 4, "mouse"},
      {"the Mouse window, its button", armIntervals(2), 3500, "click 385 322\n", "key Esc\nwait 300ms\nkey Esc\n", 6,
       "mouse"},
      {"the Keyboard window, R", KEYBOARD_MODE + armIntervals(1), 2500, "key R\n", "type 3\nkey Enter\n", 4,
       "keyboard"},
      {"the Keyboard window, its button", KEYBOARD_MODE + armIntervals(1), 2500, "click 320 253\n",
       "type 3\nkey Enter\n", 4, "keyboard"},
      // A chord line's mode is how its chords were chosen: Enter in the list.
      {"the chord list, R", ARM_CHORD, 2500, "key r\n", "key Enter\n", 6, "keyboard"},
      {"the chord list, its button", ARM_CHORD, 2500, "click 320 303\n", "key Enter\n", 6, "keyboard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    writeFile(s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj", {0, 4, 7}}}));
    std::string log = runOnMpu(s, c.arm + "key Enter\nwait " + std::to_string(int(c.playMs)) + "ms\n" + c.repeat + "wait " +
                                      std::to_string(int(c.playMs)) + "ms\nshot window\n" + c.answer + "wait 1s\nshot end\nquit\n");
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    expectRepeated(mpuNotes(log), c.notesPerPlaying);
    auto lines = journalLines(s.drive);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 15u);
    EXPECT_EQ(lines[0][7], c.mode);
    std::vector<std::string> repeats = words(lines[0][14]);
    ASSERT_EQ(repeats.size(), words(lines[0][9]).size()) << "one count per question";
    EXPECT_EQ(repeats[0], "1") << "the first question was heard again once";
    for (size_t q = 1; q < repeats.size(); ++q) EXPECT_EQ(repeats[q], "0");
    // The repeat is no answer: the counts are those of the questions alone.
    EXPECT_EQ(std::stoi(lines[0][12]) + std::stoi(lines[0][13]), static_cast<int>(repeats.size()));
  }
}

} // namespace

namespace {

using namespace e2e;

// Rows of the meter's inner column `x` in `colour`: a meter of n steps paints n to n + 2 rows, as
// its first step paints the row it starts from as well and a level may round a row further.
int meterRows(const Shot& shot, int x, uint32_t colour) {
  int n = 0;
  for (int line = 115; line <= 336; ++line) n += shot.at(x, line) == colour;
  return n;
}
constexpr uint32_t GREEN = 0x00FF00, RED = 0xFF0000, BLACK_TEXT = 0x000000;
// The numbers in the panels beside the meters: counts above them, shares below.
constexpr int COUNT_LINE = 132 - 40, SHARE_LINE = 384 - 40;
std::string leftPanel(const Shot& shot, int line) { return readLine(shot, line, BLACK_TEXT, 2, 69); }
std::string rightPanel(const Shot& shot, int line) { return readLine(shot, line, BLACK_TEXT, 571, 637); }
constexpr int VERDICT_LIST_LINE = 268 - 40, VERDICT_LIST_STEP = 18;
constexpr int HINT_LINE = 230 - 40;

const char* const INTERVAL_NAMES[13] = {
    "Unison",        "a Semitone/Minor 2nd", "a Major 2nd",          "an Aug.2nd/Minor 3rd", "a Major 3rd",
    "a Perfect 4th", "an Aug.4th/Dim.5th",   "a Perfect 5th",        "an Aug.5th/Minor 6th", "a Major 6th",
    "an Aug.6th/Minor 7th", "a Major 7th",   "One Octave",
};

TEST(PracticeE2e, TheScoreBesideTheMetersMatchesThemAndEveryVerdictOfASequenceStays) {
  // Three exercises of three intervals: the first answered right, wrong, right from the sequence a
  // first run learnt, the others with Esc, which answers unison.
  const std::string prefix = "wait 2s\n" + KEYBOARD_MODE + armIntervals(3) + "shot before\nkey Enter\nwait 4500ms\n";
  Session learn;
  learn.run(prefix + "key Enter\nwait 300ms\nkey Enter\nwait 300ms\nkey Enter\nwait 1s\nshot end\nquit\n",
            {"--practice", "--opl", "none", "--midi", "none"});
  ASSERT_EQ(learn.result.exitCode, 0) << learn.result.err;
  std::vector<int> notes = sequenceNotes(readLine(learn.shots["end"], SEQUENCE_LINE));
  ASSERT_EQ(notes.size(), 4u);

  std::string answers;
  for (int i = 0; i < 3; ++i)
    answers += (i == 1 ? "type 99" : "type " + std::to_string(folded(notes[i], notes[i + 1]))) + "\nkey Enter\nwait 300ms\n";
  std::string escapes = "key Enter\nwait 4500ms\nkey Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\n";
  Session s;
  s.run(prefix + answers + "wait 1s\nshot first\n" + escapes + "shot second\n" + escapes + "shot third\nquit\n",
        {"--practice", "--opl", "none", "--midi", "none", "--journal"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;

  EXPECT_EQ(leftPanel(s.shots["before"], COUNT_LINE), "0");
  EXPECT_EQ(rightPanel(s.shots["before"], COUNT_LINE), "0");
  EXPECT_EQ(rightPanel(s.shots["before"], SHARE_LINE), "-");
  struct Expected {
    const char* shot;
    int right, wrong;
    const char* rightShare;
    const char* wrongShare;
  };
  // The journal's counts, exercise by exercise, are what the meters took.
  auto lines = journalLines(s.drive);
  ASSERT_EQ(lines.size(), 3u);
  int right = 0, wrong = 0;
  for (int e = 0; e < 3; ++e) {
    const Shot& shot = s.shots[e == 0 ? "first" : e == 1 ? "second" : "third"];
    SCOPED_TRACE(e);
    right += std::stoi(lines[e][12]);
    wrong += std::stoi(lines[e][13]);
    if (e == 0) {
      EXPECT_EQ(right, 2);
      EXPECT_EQ(wrong, 1);
    }
    EXPECT_EQ(rightPanel(shot, COUNT_LINE), std::to_string(right));
    EXPECT_EQ(leftPanel(shot, COUNT_LINE), std::to_string(wrong));
    int total = right + wrong;
    EXPECT_EQ(rightPanel(shot, SHARE_LINE), std::to_string((200 * right + total) / (2 * total)) + "%");
    EXPECT_EQ(leftPanel(shot, SHARE_LINE), std::to_string((200 * wrong + total) / (2 * total)) + "%");
    EXPECT_GE(meterRows(shot, 604, GREEN), right);
    EXPECT_LE(meterRows(shot, 604, GREEN), right + 2);
    EXPECT_GE(meterRows(shot, 35, RED), wrong);
    EXPECT_LE(meterRows(shot, 35, RED), wrong + 2);
    EXPECT_EQ(readLine(shot, HINT_LINE), "R: hear it again    A: hear your answer");
  }
  // Every verdict of the first exercise, numbered, until the next starts.
  const Shot& first = s.shots["first"];
  for (int i = 0; i < 3; ++i) {
    int d = folded(notes[i], notes[i + 1]);
    std::string verdict = i == 1 ? "Wrong! It was " + std::to_string(d) + " ..." + INTERVAL_NAMES[d] + "."
                                 : std::string("Right! ...") + INTERVAL_NAMES[d] + ".";
    EXPECT_EQ(readLine(first, VERDICT_LIST_LINE + VERDICT_LIST_STEP * i), std::to_string(i + 1) + ". " + verdict);
  }
  EXPECT_EQ(readLine(first, VERDICT_LIST_LINE + VERDICT_LIST_STEP * 3), "");
}

TEST(PracticeE2e, AMultiChordVerdictNamesTheChordAndTheRootsVerdictFollowsIt) {
  Session s;
  writeFile(s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj7", {0, 4, 7, 11}}}));
  s.run("wait 2s\nkey c\nwait 300ms\nkey n\ntype 2\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\n"
        "wait 6s\nkey Enter\nwait 300ms\nshot verdict1\nkey Enter\nwait 300ms\nkey Esc\nwait 1s\nshot end\nquit\n",
        {"--practice", "--opl", "none", "--midi", "none"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  std::vector<int> roots = maj7Roots(readLine(s.shots["end"], SEQUENCE_LINE));
  ASSERT_EQ(roots.size(), 2u);
  static const char* const PITCHES[6] = {"C", "C#", "D", "D#", "E", "F"};
  std::string first = std::string("Right! ...It was ") + PITCHES[roots[0] - 60] + "maj7.";
  EXPECT_EQ(readLine(s.shots["verdict1"], RESULT_LINE), first);
  std::string second = std::string("Right! ...It was ") + PITCHES[roots[1] - 60] + "maj7.";
  EXPECT_EQ(readLine(s.shots["end"], VERDICT_LIST_LINE), "1. " + first);
  int d = std::abs(roots[1] - roots[0]);
  std::string roots2 = d == 0 ? "  Roots: Right!" : "  Roots: Wrong! It was " + std::to_string(d) + ".";
  EXPECT_EQ(readLine(s.shots["end"], VERDICT_LIST_LINE + VERDICT_LIST_STEP), "2. " + second + roots2);
}

} // namespace

namespace {

using namespace e2e;

// The notes switched on, in order.
std::vector<int> onNotes(const std::vector<Note>& notes, size_t from = 0) {
  std::vector<int> out;
  for (size_t i = from; i < notes.size(); ++i)
    if (notes[i].on) out.push_back(notes[i].note);
  return out;
}

TEST(PracticeE2e, TypingASymbolsFirstCharactersChoosesItAndAHearsItOnTheQuestionsRoot) {
  Session s;
  std::string log = runOnMpu(s, ARM_CHORD + "key Enter\nwait 2500ms\ntype m1\nwait 300ms\nshot typed\nkey Enter\n"
                                 "wait 1s\nshot verdict\nkey a\nwait 2s\nkey r\nwait 2s\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  auto lines = journalLines(s.drive);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][10], "m11") << "m1 leads to the first symbol that starts so";
  // The list shows the choice selected: black on light blue.
  int shown = -1;
  for (int row = 0; row < 7; ++row)
    if (readLine(s.shots["typed"], 148 + 55 + 3 + 16 * row - 40, 0x000000, 280, 359) == "m11") shown = row;
  EXPECT_GE(shown, 0) << "m11 shown selected";

  std::vector<Note> notes = mpuNotes(log);
  std::vector<int> on = onNotes(notes);
  std::string asked = lines[0][9];
  int root = noteNumber(asked.substr(0, asked.find(':')));
  ASSERT_GE(root, 60);
  // The question's chord, the chosen m11 on its root, then the question again.
  std::vector<int> played(on.begin(), on.begin() + (on.size() - 6) / 2);
  std::vector<int> answered(on.begin() + played.size(), on.begin() + played.size() + 6);
  std::vector<int> again(on.begin() + played.size() + 6, on.end());
  const int M11[6] = {0, 3, 7, 10, 14, 17};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(answered[i], root + M11[i]) << i;
  EXPECT_EQ(again, played);
  EXPECT_EQ(played[0], root);
}

TEST(PracticeE2e, AfterTheVerdictAPlaysTheAnsweredIntervalFromTheQuestionsFirstNote) {
  Session s;
  std::string log = runOnMpu(s, KEYBOARD_MODE + armIntervals(1) +
                                    "key Enter\nwait 2500ms\ntype -M6\nkey Enter\nwait 1s\nshot verdict\nkey A\nwait 2500ms\n"
                                    "key R\nwait 2500ms\nkey a\nwait 2500ms\nshot about\nkey Enter\nwait 2500ms\nkey Esc\n"
                                    "wait 300ms\nkey a\nwait 2500ms\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  auto lines = journalLines(s.drive);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0][10], "9") << "the short name with its sign";
  std::vector<std::string> played = words(lines[0][8]);
  int first = noteNumber(played[0]), second = noteNumber(played[1]);
  int answered = second >= first ? first + 9 : first - 9;
  std::vector<int> on = onNotes(mpuNotes(log));
  // The question, the answer from its first note in the question's direction, the question again,
  // the answer again (A after the verdict means no About), then the next exercise and its answer.
  std::vector<int> expected = {first, second, first, answered, first, second, first, answered};
  played = words(lines[1][8]);
  int next1 = noteNumber(played[0]), next2 = noteNumber(played[1]);
  expected.insert(expected.end(), {next1, next2, next1, next1});
  EXPECT_EQ(on, expected);
  EXPECT_NE(readLine(s.shots["about"], 172 + 15 - 40, 0x000000, 180, 460), "Vantor 1.0, intervals and chords")
      << "no information panel";
}

} // namespace

namespace {

using namespace e2e;

// The interval choice opened from the setup dialog with S.
const std::string OPEN_INTERVAL_CHOICE = "key i\nwait 300ms\nkey s\nwait 300ms\n";
// Check boxes of the interval choice, as screen coordinates.
std::string clickIntervalBox(int semitones) {
  int column = semitones < 7 ? 0 : 1, line = semitones < 7 ? semitones : semitones - 7;
  return "click " + std::to_string(90 + 12 + 160 * column + 4) + " " + std::to_string(120 + 36 + 19 * line - 40 + 8) + "\n";
}
const std::string CLICK_DIRECTION_UP = "click " + std::to_string(90 + 108 + 72 + 4) + " " + std::to_string(120 + 172 - 40 + 8) + "\n";
constexpr int INTERVAL_FITS_LINE = 120 + 222 - 40;

TEST(PracticeE2e, TheIntervalChoiceIsWrittenAndTwoHundredQuestionsHonourIt) {
  Session s;
  // Five intervals an exercise, forty exercises, each question answered with Esc.
  std::string script = "wait 2s\n" + OPEN_INTERVAL_CHOICE + "key n\nwait 300ms\n" + clickIntervalBox(5) +
                       clickIntervalBox(7) + CLICK_DIRECTION_UP + "wait 300ms\nshot choice\nkey Enter\nwait 300ms\n"
                       "key n\ntype 2\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\n";
  for (int e = 0; e < 100; ++e) script += "key Enter\nwait 3500ms\nkey Esc\nwait 200ms\nkey Esc\nwait 200ms\n";
  s.run(script + "quit\n", {"--practice", "--journal", "--opl", "none", "--midi", "none"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(readFile(s.drive.vantorDir() + "/PRACTICE.CFG"),
            "intervals=5,7\r\ndirection=up\r\nsound=melodic\r\nchords=*\r\n");
  EXPECT_EQ(readLine(s.shots["choice"], INTERVAL_FITS_LINE, 0x000000, 100, 420), "");

  auto lines = journalLines(s.drive);
  ASSERT_EQ(lines.size(), 100u);
  int count[13] = {};
  for (const auto& line : lines) {
    std::vector<std::string> notes = words(line[8]);
    ASSERT_EQ(notes.size(), 3u);
    for (size_t i = 0; i + 1 < notes.size(); ++i) {
      int from = noteNumber(notes[i]), to = noteNumber(notes[i + 1]);
      ASSERT_GE(from, 60);
      ASSERT_LE(to, 72);
      ASSERT_TRUE(to - from == 5 || to - from == 7) << line[8];
      ++count[to - from];
    }
  }
  // Two rising steps of a fourth or a fifth fit the octave only as 5 + 5, 5 + 7 or 7 + 5.
  EXPECT_GT(count[5], count[7]);
  EXPECT_GT(count[7], 40);
}

TEST(PracticeE2e, AChoiceThatFitsNothingIsSaidAndNotArmed) {
  Session s;
  s.run("wait 2s\n" + OPEN_INTERVAL_CHOICE + "key n\nwait 300ms\n" + clickIntervalBox(12) + "wait 300ms\nshot octave\n" +
            CLICK_DIRECTION_UP + "wait 300ms\nshot octaveUp\nkey Enter\nwait 300ms\nkey n\ntype 2\nkey Enter\nwait 300ms\n"
            "key s\nwait 300ms\nshot count2\nkey Esc\nwait 300ms\n"
            "key Enter\nwait 500ms\nshot refused\nkey Enter\nwait 300ms\nkey Esc\nwait 300ms\nkey Enter\nwait 3s\nshot after\nquit\n",
        {"--practice", "--opl", "none", "--midi", "none"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  // Octaves up and down fit c5..c6 in any number, a rising one too; two rising octaves do not.
  EXPECT_EQ(readLine(s.shots["octave"], INTERVAL_FITS_LINE, 0x000000, 100, 420), "");
  EXPECT_EQ(readLine(s.shots["octaveUp"], INTERVAL_FITS_LINE, 0x000000, 100, 420), "");
  EXPECT_EQ(readLine(s.shots["count2"], INTERVAL_FITS_LINE, 0x000000, 100, 420), "Nothing fits the range!");
  std::string said;
  for (int line = 150; line < 300 && said.empty(); ++line) {
    std::string text = readLine(s.shots["refused"], line, 0x000000, 214, 426);
    if (text.find("fits") != std::string::npos) said = text;
  }
  EXPECT_EQ(said, "Nothing fits the range!");
  EXPECT_EQ(readLine(s.shots["after"], STATUS_LINE), "") << "not armed: Enter plays nothing";
  EXPECT_TRUE(soundingSegments(s.wav).empty());
}

TEST(PracticeE2e, TheChordChoiceIsWrittenAndAskedFrom) {
  Session s;
  // None, then maj and m checked.
  std::string script = "wait 2s\nkey c\nwait 300ms\nkey s\nwait 300ms\nkey n\nwait 300ms\nshot none\n"
                       "click 126 88\nclick 126 104\nwait 300ms\nshot two\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\n";
  for (int e = 0; e < 20; ++e) script += "key Enter\nwait 1500ms\nkey Enter\nwait 300ms\n";
  s.run(script + "quit\n", {"--practice", "--journal", "--opl", "none", "--midi", "none"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(readFile(s.drive.vantorDir() + "/PRACTICE.CFG"),
            "intervals=0,1,2,3,4,5,6,7,8,9,10,11,12\r\ndirection=both\r\nsound=melodic\r\nchords=maj,m\r\n");
  EXPECT_EQ(readLine(s.shots["none"], 112 + 232 - 40, 0x000000, 338, 520), "Nothing chosen!");
  EXPECT_EQ(readLine(s.shots["two"], 112 + 232 - 40, 0x000000, 338, 520), "");
  auto lines = journalLines(s.drive);
  ASSERT_EQ(lines.size(), 20u);
  std::map<std::string, int> asked;
  for (const auto& line : lines) ++asked[line[9].substr(line[9].find(':') + 1)];
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_GT(asked["maj"], 0);
  EXPECT_GT(asked["m"], 0);
}

} // namespace

namespace {

using namespace e2e;

TEST(PracticeE2e, HarmonicIntervalsSoundTheirTwoNotesTogether) {
  Session s;
  writeFile(s.drive.vantorDir() + "/PRACTICE.CFG", "intervals=7\r\ndirection=up\r\nsound=harmonic\r\n");
  std::string log = runOnMpu(s, armIntervals(1) + "key Enter\nwait 2s\nkey r\nwait 2s\nkey Esc\nwait 1s\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(s.result.err, "");
  std::vector<Note> notes = mpuNotes(log);
  // The fifth as one sound, then again for the repeat: on, on, off, off twice.
  ASSERT_EQ(notes.size(), 8u);
  for (int playing = 0; playing < 2; ++playing) {
    const Note* n = &notes[4 * playing];
    EXPECT_TRUE(n[0].on && n[1].on && !n[2].on && !n[3].on);
    EXPECT_EQ(n[1].note - n[0].note, 7);
    EXPECT_LT(n[1].tick - n[0].tick, 0.1) << "together";
    EXPECT_GE(n[2].tick - n[0].tick, 14);
    EXPECT_LE(n[2].tick - n[0].tick, 15.1);
    EXPECT_GE(n[0].note, 60);
    EXPECT_LE(n[1].note, 72);
  }
  auto lines = journalLines(s.drive);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][9], "+7");
}

TEST(PracticeE2e, AnIgnoredLineOfPracticeCfgIsSaidOnceOnStderr) {
  Session s;
  writeFile(s.drive.vantorDir() + "/PRACTICE.CFG", "intervals=5,7\r\nspeed=fast\r\ndirection=up\r\nsound=loud\r\n");
  s.run("wait 2s\nquit\n", {"--practice"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(s.result.err,
            "PRACTICE.CFG line 2 ignored (unknown key): speed=fast\n"
            "PRACTICE.CFG line 4 ignored (bad value, default kept): sound=loud\n");
}

// Every screen of the plain program that the other end-to-end tests look at: the main screen, both
// setup dialogs, both interval answer windows, the chord list, the output and input dialogs, the
// information panel, the chord editor, and a training's verdicts and meters.
const std::string EVERY_SCREEN =
    "wait 2s\nshot main\nkey i\nwait 300ms\nshot intervalSetup\nkey n\ntype 2\nkey Enter\nwait 300ms\nkey Enter\n"
    "wait 500ms\nkey Enter\nwait 3500ms\nshot mouseWindow\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\nshot verdicts\n" +
    KEYBOARD_MODE + "shot inputDone\nkey Enter\nwait 3500ms\nshot keyboardWindow\ntype 4\nkey Enter\nwait 300ms\n"
    "key Esc\nwait 1s\nshot keyboardVerdicts\nkey c\nwait 300ms\nshot chordSetup\nkey Enter\nwait 500ms\nkey Enter\n"
    "wait 2500ms\nshot chordWindow\nkey Enter\nwait 1s\nshot chordVerdict\nkey o\nwait 500ms\nshot output\nkey Esc\n"
    "wait 300ms\nkey n\nwait 300ms\nshot input\nkey Esc\nwait 300ms\nkey a\nwait 300ms\nshot about\nkey Esc\n"
    "wait 300ms\nkey e\nwait 1s\nshot editor\nkey Esc\nwait 1s\nshot back\nquit\n";

TEST(PracticeE2e, WithoutTheWordAPracticeCfgChangesNoScreenNoByteAndNoFile) {
  const std::string cfg = "intervals=12\r\ndirection=up\r\nsound=harmonic\r\nchords=maj\r\nnonsense\r\n";
  const std::vector<std::string> words = {"--clock", "2026-11-03T19:00:00", "--midi", "none", "--journal"};
  Session plain, withFile;
  writeFile(withFile.drive.vantorDir() + "/PRACTICE.CFG", cfg);
  std::string plainLog = plain.drive.root + "/midi.log", fileLog = withFile.drive.root + "/midi.log";
  std::vector<std::string> a = words, b = words;
  a.insert(a.end(), {"--midi-log", plainLog});
  b.insert(b.end(), {"--midi-log", fileLog});
  plain.run(EVERY_SCREEN, a);
  withFile.run(EVERY_SCREEN, b);
  ASSERT_EQ(plain.result.exitCode, 0) << plain.result.err;
  ASSERT_EQ(withFile.result.exitCode, 0) << withFile.result.err;
  EXPECT_EQ(withFile.result.err, plain.result.err);
  EXPECT_EQ(withFile.result.out, plain.result.out);
  ASSERT_EQ(plain.shots.size(), 15u);
  for (const auto& [name, shot] : plain.shots) {
    SCOPED_TRACE(name);
    ASSERT_EQ(withFile.shots[name].rgb.size(), shot.rgb.size());
    EXPECT_TRUE(withFile.shots[name].rgb == shot.rgb);
  }
  // The verdicts of the plain program: one on the result line, none kept above, no numbers.
  EXPECT_NE(readLine(plain.shots["verdicts"], RESULT_LINE), "");
  EXPECT_EQ(readLine(plain.shots["verdicts"], 268 - 40), "");
  EXPECT_EQ(readLine(plain.shots["verdicts"], 132 - 40, 0x000000, 571, 637), "");
  EXPECT_TRUE(withFile.wav.stereo == plain.wav.stereo);
  EXPECT_EQ(readFile(fileLog), readFile(plainLog));
  EXPECT_FALSE(readFile(plainLog).empty() && plain.wav.stereo.empty());
  EXPECT_EQ(readFile(withFile.drive.vantorDir() + "/PRACTICE.CFG"), cfg);
  EXPECT_FALSE(std::filesystem::exists(plain.drive.vantorDir() + "/PRACTICE.CFG"));
  EXPECT_EQ(readFile(withFile.drive.vantorDir() + "/VANTOR.CFG"), readFile(plain.drive.vantorDir() + "/VANTOR.CFG"));
  std::string journal = readFile(plain.drive.vantorDir() + "/JOURNAL.TXT");
  EXPECT_EQ(readFile(withFile.drive.vantorDir() + "/JOURNAL.TXT"), journal);
  EXPECT_EQ(journal.find("repeats"), std::string::npos);
}

} // namespace
