// SPDX-License-Identifier: GPL-2.0-or-later
// The journal reader over good, damaged and foreign lines, and the files of drive C: it finds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "e2e/run_vantor.h"
#include "host/journal_lines.h"
#include "host/journal/journal_reader.h"
#include "shell/configuration.h"
#include "training/journal.h"

namespace {

using host::JournalRecord;
using host_test::CHORD_NOTES;
using host_test::line;
using host_test::withMode;

struct LineCase {
  const char* what;
  std::string text;
  bool good;
};

TEST(JournalReader, TakesGoodLinesAndSkipsDamagedAndForeignOnes) {
  const LineCase cases[] = {
      {"an interval exercise", line(), true},
      {"with its DOS line end", line() + "\r", true},
      {"a chord exercise with the roots' interval", line(CHORD_NOTES, "d5:maj e5:m +2", "maj maj 3", "R W W", "1", "2", "chords"), true},
      {"a chord exercise whose chords were chosen by key and by click",
       withMode(line(CHORD_NOTES, "d5:maj e5:m +2", "maj maj 3", "R W W", "1", "2", "chords"), "mixed"), true},
      {"a falling interval beyond an octave, typed", line("c6 b4 c5", "-13 +1", "13 -1", "R R", "2", "0"), true},
      {"the header", std::string(JOURNAL_HEADER), false},
      {"cut off in the middle", line().substr(0, 50), false},
      {"a field too many", line() + "\textra", false},
      {"practice mode's repeats, one per question", line() + "\t0 3", true},
      {"repeats for fewer questions than asked", line() + "\t2", false},
      {"a comma-separated foreign line", "2026-11-03,19:00:07,x,1,1,intervals", false},
      {"a month 13", line("c5 e5 g5", "+4 +3", "4 esc", "R W", "1", "1", "intervals", "2026-13-03"), false},
      {"a bad time", line("c5 e5 g5", "+4 +3", "4 esc", "R W", "1", "1", "intervals", "2026-11-03", "25:00:00"), false},
      {"an interval exercise answered in two ways (the mouse window and a MIDI keyboard)", withMode(line(), "mixed"), true},
      {"an interval exercise answered on a MIDI keyboard", withMode(line(), "midi"), true},
      {"a chord answered with played keys that are no chord of the list",
       withMode(line(CHORD_NOTES, "d5:maj e5:m +2", "maj c5+e5+f#5 3", "R W W", "1", "2", "chords"), "midi"), true},
      {"an unknown answer mode", withMode(line(), "voice"), false},
      {"an unknown kind", line("c5 e5 g5", "+4 +3", "4 esc", "R W", "1", "1", "melodies"), false},
      {"a note that is no note", line("c5 h5 g5"), false},
      {"one note too few", line("c5 e5"), false},
      {"fewer answers than questions", line("c5 e5 g5", "+4 +3", "4", "R W"), false},
      {"a verdict that is neither R nor W", line("c5 e5 g5", "+4 +3", "4 esc", "R X"), false},
      {"a verdict against the answer", line("c5 e5 g5", "+4 +3", "4 3", "R W"), false},
      {"counts against the verdicts", line("c5 e5 g5", "+4 +3", "4 esc", "R W", "2", "0"), false},
      {"a chord line with a chord right by another symbol", line(CHORD_NOTES, "d5:maj e5:m +2", "m m 3", "R R W", "2", "1", "chords"), false},
      {"a chord in an interval line", line("c5 e5 g5", "c5:maj +3", "maj esc", "R W"), false},
      {"a roots' interval before two chords", line(CHORD_NOTES, "+2 d5:maj e5:m", "2 maj m", "R R R", "3", "0", "chords"), false},
      {"an empty line of tabs", "\t\t\t\t\t\t\t\t\t\t\t\t\t", false},
  };
  for (const LineCase& c : cases) {
    JournalRecord r;
    EXPECT_EQ(host::parseJournalLine(c.text, r), c.good) << c.what;
  }
}

TEST(JournalReader, ReadsTheFieldsAndTheRegisterOfEveryQuestion) {
  JournalRecord r;
  ASSERT_TRUE(host::parseJournalLine(line(CHORD_NOTES, "d5:maj e5:m +2", "maj maj 3", "R W W", "1", "2", "chords"), r));
  EXPECT_TRUE(r.chords);
  EXPECT_EQ(r.seed, 1037);
  EXPECT_EQ(r.session, "20261103-190002");
  EXPECT_EQ(r.device, "mpu401");
  EXPECT_EQ(r.mode, "mouse");
  EXPECT_EQ(host::dateText(host::dayOf(r.time_s)), "2026-11-03");
  EXPECT_EQ(r.time_s % 86400, 19 * 3600 + 7);
  ASSERT_EQ(r.questions.size(), 3u);
  EXPECT_EQ(r.questions[1].chordAsked, "m");
  EXPECT_EQ(r.questions[1].chordAnswered, "maj");
  EXPECT_EQ(r.questions[1].lowNote, 64);
  EXPECT_EQ(r.questions[2].semitones, 2);
  EXPECT_EQ(r.questions[2].answerSemitones, 3);
  EXPECT_EQ(r.questions[2].lowNote, 62) << "the lower of the two roots";

  ASSERT_TRUE(host::parseJournalLine(line("c6 b4 c5", "-13 +1", "13 esc", "R W", "1", "1"), r));
  EXPECT_EQ(r.questions[0].lowNote, 59);
  EXPECT_FALSE(r.questions[1].answerGiven);
}

TEST(JournalReader, DatesComeBackAsTheyWereWritten) {
  for (const char* date : {"1980-01-01", "2000-02-29", "2026-12-31", "2028-02-29", "2099-12-31"}) {
    JournalRecord r;
    ASSERT_TRUE(host::parseJournalLine(line("c5 e5 g5", "+4 +3", "4 esc", "R W", "1", "1", "intervals", date), r)) << date;
    EXPECT_EQ(host::dateText(host::dayOf(r.time_s)), date);
    CivilTime c = civilTime(r.time_s);
    EXPECT_EQ(c.hour * 3600 + c.minute * 60 + c.second, 19 * 3600 + 7) << date;
  }
}

TEST(JournalReader, FindsFilesOnDriveCAsDosNamesThem) {
  e2e::TempDrive drive(false);
  std::filesystem::create_directories(drive.root + "/Lib/Jazz");
  e2e::writeFile(drive.root + "/Lib/Jazz/Mine.crd", "x");
  e2e::writeFile(drive.vantorDir() + "/journal.txt", "x");
  const struct {
    const char* dosPath;
    std::string found;
  } cases[] = {
      {"C:\\LIB\\JAZZ\\MINE.CRD", drive.root + "/Lib/Jazz/Mine.crd"},
      {"c:\\lib\\jazz\\mine.crd", drive.root + "/Lib/Jazz/Mine.crd"},
      {"C:\\VANTOR\\JOURNAL.TXT", drive.vantorDir() + "/journal.txt"},
      {"C:\\LIB\\JAZZ\\OTHER.CRD", ""},
      {"A:\\LIB\\JAZZ\\MINE.CRD", ""},
      {"C:\\LIB\\..\\VANTOR\\JOURNAL.TXT", ""},
      {"C:\\LIB\\\\JAZZ\\MINE.CRD", ""},
      {"C:LIB\\JAZZ\\MINE.CRD", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::findOnDriveC(drive.root, c.dosPath), c.found) << c.dosPath;
  EXPECT_EQ(host::findJournalFile(drive.root), drive.vantorDir() + "/journal.txt");
}

TEST(JournalReader, TakesTheChordOrderFromTheLibraryTheProgramStartsWith) {
  auto config = [](const char* libraryPath) {
    Configuration c{};
    std::strcpy(c.chordLibraryPath, libraryPath);
    return std::string(reinterpret_cast<const char*>(&c), sizeof c);
  };
  const std::string mine = e2e::crdFile({{"m7", {0, 3, 7, 10}}, {"maj 7", {0, 4, 7, 11}}});
  const std::string standard = e2e::crdFile({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}});
  const struct {
    const char* what;
    std::string config, mine, standard;
    std::vector<std::string> symbols;
  } cases[] = {
      {"the library VANTOR.CFG names", config("C:\\CHORDS\\MINE.CRD"), mine, standard, {"m7", "maj 7"}},
      {"STANDARD.CRD when the named one is missing", config("C:\\CHORDS\\GONE.CRD"), mine, standard, {"maj", "m"}},
      {"STANDARD.CRD when the named one is refused", config("C:\\CHORDS\\MINE.CRD"), "not a library", standard,
       {"maj", "m"}},
      {"STANDARD.CRD when the library is on another drive", config("A:\\MINE.CRD"), mine, standard, {"maj", "m"}},
      {"STANDARD.CRD without a whole VANTOR.CFG", config("C:\\CHORDS\\MINE.CRD").substr(0, 50), mine, standard,
       {"maj", "m"}},
      {"nothing without a library", "", "", "", {}},
  };
  for (const auto& c : cases) {
    e2e::TempDrive drive(false);
    std::filesystem::create_directories(drive.root + "/CHORDS");
    if (!c.config.empty()) e2e::writeFile(drive.vantorDir() + "/VANTOR.CFG", c.config);
    if (!c.mine.empty()) e2e::writeFile(drive.root + "/CHORDS/MINE.CRD", c.mine);
    if (!c.standard.empty()) e2e::writeFile(drive.vantorDir() + "/STANDARD.CRD", c.standard);
    EXPECT_EQ(host::trainingLibrarySymbols(drive.root), c.symbols) << c.what;
  }
}

TEST(JournalReader, WritesSymbolsAsTheJournalDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"m7", "m7"}, {"maj 7", "maj_7"}, {"a,b\"c", "a_b_c"}, {"\x82t", "_t"}, {"tab\tx", "tab_x"}, {"", "_"}};
  for (const auto& [symbol, written] : cases) EXPECT_EQ(host::journalSymbol(symbol), written) << symbol;
}

} // namespace
