// SPDX-License-Identifier: GPL-2.0-or-later
// The journal reader over good, damaged and foreign lines, and the report's figures over a small
// journal whose answers are known.
#include <gtest/gtest.h>

#include "host/journal_reader.h"
#include "host/stats_report.h"
#include "training/journal.h"

namespace {

using host::Journal;
using host::JournalRecord;

// The fields of a good line, to be spoiled one at a time.
std::string line(const std::string& notes = "c5 e5 g5", const std::string& asked = "+4 +3",
                 const std::string& answered = "4 esc", const std::string& verdicts = "R W",
                 const std::string& right = "1", const std::string& wrong = "1", const std::string& kind = "intervals",
                 const std::string& date = "2026-11-03", const std::string& time = "19:00:07") {
  return date + "\t" + time + "\t20261103-190002\t1037\t1\t" + kind + "\tmpu401\tmouse\t" + notes + "\t" + asked +
         "\t" + answered + "\t" + verdicts + "\t" + right + "\t" + wrong;
}

const std::string CHORD_NOTES = "d5+f#5+a5 e5+g5+b5";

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
      {"a falling interval beyond an octave, typed", line("c6 b4 c5", "-13 +1", "13 -1", "R R", "2", "0"), true},
      {"the header", std::string(JOURNAL_HEADER), false},
      {"cut off in the middle", line().substr(0, 50), false},
      {"a field too many", line() + "\textra", false},
      {"practice mode's repeats, one per question", line() + "\t0 3", true},
      {"repeats for fewer questions than asked", line() + "\t2", false},
      {"a comma-separated foreign line", "2026-11-03,19:00:07,x,1,1,intervals", false},
      {"a month 13", line("c5 e5 g5", "+4 +3", "4 esc", "R W", "1", "1", "intervals", "2026-13-03"), false},
      {"a bad time", line("c5 e5 g5", "+4 +3", "4 esc", "R W", "1", "1", "intervals", "2026-11-03", "25:00:00"), false},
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
  EXPECT_FALSE(r.keyboard);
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

TEST(StatsReport, CountsPerIntervalChordDayDeviceAndRegisterAndLooksBackFromToday) {
  std::string text = std::string(JOURNAL_HEADER) + "\r\n";
  text += line() + "\r\n";                                                  // 4 right, 3 no answer
  text += "a note someone wrote\r\n";
  text += line("c5 e5 g5", "+4 +3", "5 3", "W R", "1", "1", "intervals", "2026-10-01") + "\r\n"; // 4 as 5
  text += line(CHORD_NOTES, "d5:maj e5:m +2", "maj maj 3", "R W W", "1", "2", "chords", "2026-11-20") + "\n";
  text += line().substr(0, 30); // a last line cut short
  Journal journal = host::readJournal(text);
  EXPECT_EQ(journal.records.size(), 3u);
  EXPECT_EQ(journal.skippedLines, 2u);

  host::JournalStats s = host::computeStats(journal, 1795608000 /* 2026-11-25T12:00:00 */);
  ASSERT_EQ(host::dateText(s.today), "2026-11-25");
  EXPECT_EQ(s.intervals[4].asked, 2u);
  EXPECT_EQ(s.intervals[4].right, 1u);
  EXPECT_EQ(s.intervals[3].asked, 2u);
  EXPECT_EQ(s.intervals[3].right, 1u);
  EXPECT_EQ(s.intervals[2].asked, 1u);
  EXPECT_EQ(s.intervalAnswers[3][host::INTERVAL_COLUMNS - 1], 1u) << "no answer";
  EXPECT_EQ(s.intervalAnswers[4][5], 1u);
  EXPECT_EQ(s.chords.at("maj").right, 1u);
  EXPECT_EQ(s.chords.at("m").asked, 1u);
  EXPECT_EQ(s.chordAnswers.at("m").at("maj"), 1u);
  EXPECT_EQ(s.all.asked, 7u);
  EXPECT_EQ(s.all.right, 3u);
  EXPECT_EQ(s.last7.asked, 3u) << "the chords of 2026-11-20";
  EXPECT_EQ(s.last30.asked, 5u) << "and the intervals of 2026-11-03";
  EXPECT_EQ(s.perDay.size(), 3u);
  EXPECT_EQ(s.perDevice.at("mpu401").asked, 7u);
  EXPECT_EQ(s.perRegister.at(5).asked, 7u);

  std::vector<host::Confusion> top = host::topConfusions(s);
  ASSERT_EQ(top.size(), 4u);
  for (const auto& c : top) EXPECT_EQ(c.count, 1u);
  std::string summary = host::statsSummary(s, "JOURNAL.TXT");
  EXPECT_NE(summary.find("3 exercises, 7 answers, 2 lines skipped, 2026-10-01 to 2026-11-20"), std::string::npos)
      << summary;
  EXPECT_NE(summary.find("Major 3rd          answered as Perfect 4th"), std::string::npos) << summary;
}

TEST(StatsReport, ThePageIsSelfContainedAndEscapesWhatTheJournalHolds) {
  std::string text = line(CHORD_NOTES, "d5:<b>&x e5:m +2", "<b>&x maj 3", "R W W", "1", "2", "chords") + "\n";
  host::JournalStats s = host::computeStats(host::readJournal(text), 0);
  std::string page = host::statsPage(s, "C:\\VANTOR\\JOURNAL.TXT");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos) << "nothing to fetch";
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&amp;x"), std::string::npos);
  for (const char* id : {"per-day", "interval-bars", "interval-confusion", "chord-bars", "chord-confusion",
                         "device-bars", "register-bars"})
    EXPECT_NE(page.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

} // namespace
