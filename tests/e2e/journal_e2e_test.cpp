// SPDX-License-Identifier: GPL-2.0-or-later
// The training journal as a user gets it: with --journal every judged exercise leaves one line in
// C:\VANTOR\JOURNAL.TXT that names the notes the MIDI port sent and the sequence line showed, the
// questions, the answers typed or clicked and the verdicts the result line gave; --stats reads it
// back and --replay-seed plays a session's questions again. Without the word nothing is written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "e2e/midi_log_reader.h"
#include "e2e/run_vantor.h"
#include "e2e/training_screen.h"
#include "shell/configuration.h"
#include "training/journal.h"

namespace {

using namespace e2e;

std::vector<std::string> splitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
    out.push_back(text.substr(start, at - start));
  out.push_back(text.substr(start));
  return out;
}

std::string noteText(int note) {
  static const char* const NAMES[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  return NAMES[note % 12] + std::to_string(note / 12);
}

std::string signedText(int d) { return (d >= 0 ? "+" : "") + std::to_string(d); }

std::string joined(const std::vector<std::string>& items, const std::string& separator = " ") {
  std::string out;
  for (const std::string& i : items) out += (out.empty() ? "" : separator) + i;
  return out;
}

// The note-ons the MPU-401 sent, by note number.
std::vector<int> mpuNoteOns(const std::string& log) {
  std::vector<LoggedByte> bytes;
  for (const LoggedByte& b : readMidiLog(log))
    if (b.port == "mpu") bytes.push_back(b);
  std::vector<int> notes;
  for (size_t i = 0; i + 2 < bytes.size(); ++i)
    if ((bytes[i].byte & 0xF0) == 0x90 && bytes[i + 2].byte > 0) notes.push_back(bytes[i + 1].byte), i += 2;
  return notes;
}

struct JournalRun {
  TempDrive drive;
  RunResult result;
  std::map<std::string, Shot> shots;

  std::string journalPath() const { return drive.vantorDir() + "/JOURNAL.TXT"; }
  // The journal's lines without their CR LF; the last entry is what follows the last line end.
  std::vector<std::string> journalLines() const { return splitOn(readFile(journalPath()), "\r\n"); }

  // The MIDI log goes to midi.log.
  void run(const std::string& script, std::vector<std::string> extra = {}) {
    // Without the UltraSound a first start chooses the MPU-401.
    extra.insert(extra.begin(), {"--gus", "none", "--midi", "none", "--midi-log", drive.root + "/midi.log"});
    result = runWithShots(drive, script, extra, shots);
  }
};

std::string verdictOf(const Shot& shot) {
  std::string line = readLine(shot, RESULT_LINE);
  return line.rfind("Right!", 0) == 0 ? "R" : line.rfind("Wrong!", 0) == 0 ? "W" : "?" + line;
}

TEST(JournalE2e, AnIntervalExerciseLeavesOneLineThatMatchesTheScreenAndTheMidiPort) {
  for (bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "Keyboard" : "Mouse");
    // Three answers: 4, nothing (Esc) and 3, typed falling or clicked.
    std::string answers = keyboard ? "type 4\nkey Enter\nwait 1s\nshot a0\nkey Esc\nwait 1s\nshot a1\n"
                                     "type -3\nkey Enter\nwait 1s\nshot a2\n"
                                   : clickInterval(4) + "wait 1s\nshot a0\nkey Esc\nwait 1s\nshot a1\n" +
                                         clickInterval(3) + "wait 1s\nshot a2\n";
    JournalRun s;
    s.run("wait 2s\n" + (keyboard ? KEYBOARD_MODE : std::string()) + ARM_THREE_INTERVALS + answers + "quit\n",
          {"--journal"});
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    std::vector<int> notes = sequenceNotes(readLine(s.shots["a2"], SEQUENCE_LINE));
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(mpuNoteOns(s.drive.root + "/midi.log"), notes);

    std::vector<std::string> lines = s.journalLines();
    ASSERT_EQ(lines.size(), 3u) << readFile(s.journalPath());
    EXPECT_EQ(lines[0], JOURNAL_HEADER);
    EXPECT_EQ(lines[2], "");
    std::vector<std::string> f = splitOn(lines[1], "\t");
    ASSERT_EQ(f.size(), 14u) << lines[1];
    EXPECT_EQ(f[0], "2026-01-01");
    EXPECT_GE(f[1], "12:00:05");
    EXPECT_LE(f[1], "12:01:00");
    EXPECT_EQ(f[2].substr(0, 11), "20260101-12");
    EXPECT_EQ(f[4], "1");
    EXPECT_EQ(f[5], "intervals");
    EXPECT_EQ(f[6], "mpu401");
    EXPECT_EQ(f[7], keyboard ? "keyboard" : "mouse");
    std::vector<std::string> names, asked, verdicts;
    for (int n : notes) names.push_back(noteText(n));
    for (int i = 0; i < 3; ++i) {
      int d = notes[i + 1] - notes[i];
      asked.push_back(signedText(d > 12 ? d % 12 : d));
      verdicts.push_back(verdictOf(s.shots["a" + std::to_string(i)]));
    }
    EXPECT_EQ(f[8], joined(names));
    EXPECT_EQ(f[9], joined(asked));
    EXPECT_EQ(f[10], keyboard ? "4 0 -3" : "4 esc 3");
    EXPECT_EQ(f[11], joined(verdicts));
    int right = 0;
    for (const std::string& v : verdicts) right += v == "R";
    EXPECT_EQ(f[12], std::to_string(right));
    EXPECT_EQ(f[13], std::to_string(3 - right));
  }
}

// The first row of the chord window's list.
const std::string CLICK_FIRST_CHORD = "click 300 173\n";

TEST(JournalE2e, AChordExerciseNamesItsChordsRootsAndTheIntervalsBetweenThemAndHowTheChordsWereChosen) {
  struct Case {
    const char* what;
    bool keyboard;      // the answer mode of the roots' intervals
    const char* chosen; // per chord: 'k' chosen by Enter, 'c' by a click in the list
    const char* mode;   // what the line's mode field says
  };
  const Case cases[] = {
      {"keyboard mode, chords by Enter", true, "kkk", "keyboard"},
      {"mouse mode, chords by Enter", false, "kkk", "keyboard"},
      {"keyboard mode, chords clicked", true, "ccc", "mouse"},
      {"mouse mode, a chord by Enter and two clicked", false, "kcc", "mixed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool keyboard = c.keyboard;
    JournalRun s;
    writeFile(s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj7", {0, 4, 7, 11}}}));
    // Chords answered from the one-entry list; the roots' intervals 2 and then nothing.
    std::string chord[3];
    for (int i = 0; i < 3; ++i) chord[i] = c.chosen[i] == 'c' ? CLICK_FIRST_CHORD : "key Enter\n";
    std::string interval1 = keyboard ? "type 2\nkey Enter\n" : clickInterval(2);
    std::string script = "wait 2s\n" + (keyboard ? KEYBOARD_MODE : std::string()) +
                         "key c\nwait 300ms\nkey n\ntype 3\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\n"
                         "key Enter\nwait 5s\n" + chord[0] + "wait 500ms\nshot c0\n" + chord[1] + "wait 500ms\n" +
                         interval1 + "wait 500ms\nshot i1\n" + chord[2] + "wait 500ms\nkey Esc\nwait 1s\nshot end\nquit\n";
    s.run(script, {"--journal"});
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    std::vector<int> roots = maj7Roots(readLine(s.shots["end"], SEQUENCE_LINE));
    ASSERT_EQ(roots.size(), 3u);
    std::vector<int> played;
    std::vector<std::string> chords;
    for (int r : roots) {
      std::vector<std::string> names;
      for (int o : {0, 4, 7, 11}) played.push_back(r + o), names.push_back(noteText(r + o));
      chords.push_back(joined(names, "+"));
    }
    EXPECT_EQ(mpuNoteOns(s.drive.root + "/midi.log"), played);

    std::vector<std::string> lines = s.journalLines();
    ASSERT_EQ(lines.size(), 3u) << readFile(s.journalPath());
    std::vector<std::string> f = splitOn(lines[1], "\t");
    ASSERT_EQ(f.size(), 14u) << lines[1];
    EXPECT_EQ(f[5], "chords");
    EXPECT_EQ(f[7], c.mode);
    EXPECT_EQ(f[8], joined(chords));
    int d1 = roots[1] - roots[0], d2 = roots[2] - roots[1];
    EXPECT_EQ(f[9], noteText(roots[0]) + ":maj7 " + noteText(roots[1]) + ":maj7 " + signedText(d1) + " " +
                        noteText(roots[2]) + ":maj7 " + signedText(d2));
    EXPECT_EQ(f[10], std::string("maj7 maj7 2 maj7 ") + (keyboard ? "0" : "esc"));
    std::string v1 = std::abs(d1) == 2 ? "R" : "W";
    std::string v2 = keyboard && d2 == 0 ? "R" : "W";
    EXPECT_EQ(f[11], "R R " + v1 + " R " + v2);
    // The screen gave the same verdicts: a chord's, then the first interval's.
    EXPECT_EQ(verdictOf(s.shots["c0"]), "R");
    EXPECT_EQ(verdictOf(s.shots["i1"]), v1);
    EXPECT_EQ(f[12], std::to_string(3 + (v1 == "R") + (v2 == "R")));
  }
}

const std::string ONE_INTERVAL_ANSWERED =
    "wait 2s\nkey i\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 3s\nkey Esc\nwait 1s\nshot end\nquit\n";

TEST(JournalE2e, WithoutTheWordNoJournalIsWritten) {
  JournalRun s;
  s.run(ONE_INTERVAL_ANSWERED);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  ASSERT_FALSE(sequenceNotes(readLine(s.shots["end"], SEQUENCE_LINE)).empty()) << "the exercise ran";
  EXPECT_FALSE(std::filesystem::exists(s.journalPath()));
}

TEST(JournalE2e, AReplayedSessionDrawsItsNotesAgainAfterALineSomeoneLeftUnfinished) {
  JournalRun s;
  s.run(ONE_INTERVAL_ANSWERED, {"--journal"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  std::vector<std::string> first = splitOn(s.journalLines()[1], "\t");
  ASSERT_EQ(first.size(), 14u);
  writeFile(s.journalPath(), readFile(s.journalPath()) + "2026-01-01\t12:0");

  // Another day: the calendar alone would draw other notes.
  s.run(ONE_INTERVAL_ANSWERED, {"--journal", "--clock", "2026-01-02T09:30:00", "--replay-seed", first[2]});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  std::vector<std::string> lines = s.journalLines();
  ASSERT_EQ(lines.size(), 5u) << readFile(s.journalPath());
  EXPECT_EQ(lines[2], "2026-01-01\t12:0") << "the unfinished line is kept as it was, on its own";
  std::vector<std::string> replay = splitOn(lines[3], "\t");
  ASSERT_EQ(replay.size(), 14u);
  EXPECT_EQ(replay[0], "2026-01-02");
  EXPECT_EQ(replay[3], first[3]) << "the seed";
  EXPECT_EQ(replay[8], first[8]) << "the notes";

  RunResult stats = runVantor({"--drive", s.drive.driveOption(), "--clock", "2026-01-02T10:00:00", "--stats"});
  EXPECT_EQ(stats.exitCode, 0) << stats.err;
  EXPECT_NE(stats.out.find("2 exercises, 2 answers, 1 lines skipped, 2026-01-01 to 2026-01-02"), std::string::npos)
      << stats.out;
  RunResult unknown = runVantor({"--drive", s.drive.driveOption(), "--headless", "--replay-seed", "19990101-000000"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("--replay-seed"), std::string::npos) << unknown.err;
}

TEST(JournalE2e, StatsWithoutAJournalSaysSoAndWritesNoPage) {
  TempDrive drive;
  RunResult r = runVantor({"--drive", drive.driveOption(), "--stats", drive.root + "/report.html"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no journal"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(drive.root + "/report.html"));
}

TEST(JournalE2e, StatsListsChordsInTheOrderOfTheLibraryTheProgramStartsWith) {
  TempDrive drive;
  std::filesystem::create_directories(drive.root + "/CHORDS");
  writeFile(drive.root + "/CHORDS/MINE.CRD", crdFile({{"maj", {0, 4, 7}}, {"m 7", {0, 3, 7, 10}}, {"m7", {0, 3, 7, 10}}}));
  Configuration config{};
  std::strcpy(config.chordLibraryPath, "C:\\CHORDS\\MINE.CRD");
  writeFile(drive.vantorDir() + "/VANTOR.CFG", std::string(reinterpret_cast<const char*>(&config), sizeof config));
  std::string journal = std::string(JOURNAL_HEADER) + "\r\n";
  for (const char* symbol : {"m7", "m_7", "maj"})
    journal += std::string("2026-01-01\t12:00:00\t20260101-120000\t7\t1\tchords\tsb-midi\tkeyboard\tc5+e5+g5\tc5:") +
               symbol + "\t" + symbol + "\tR\t1\t0\r\n";
  writeFile(drive.vantorDir() + "/JOURNAL.TXT", journal);
  RunResult r = runVantor({"--drive", drive.driveOption(), "--clock", "2026-01-02T10:00:00", "--stats"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  size_t listed = r.out.find("Chord, in library order");
  ASSERT_NE(listed, std::string::npos) << r.out;
  size_t maj = r.out.find("\n  maj ", listed), m_7 = r.out.find("\n  m 7 ", listed), m7 = r.out.find("\n  m7 ", listed);
  EXPECT_LT(maj, m_7) << r.out;
  EXPECT_LT(m_7, m7) << r.out;
  EXPECT_NE(r.out.find("\n  SB MIDI Port "), std::string::npos) << r.out;
}

} // namespace
