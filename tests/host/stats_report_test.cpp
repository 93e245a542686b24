// SPDX-License-Identifier: GPL-2.0-or-later
// The report's figures over small journals whose answers are known: the summary's rows under
// the program's names, chords in library order and weakest first, the heat maps' colours and
// the day chart's date labels in the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "host/journal_lines.h"
#include "host/journal/journal_reader.h"
#include "host/journal/stats_report.h"
#include "training/journal.h"

namespace {

using host::Journal;
using host_test::CHORD_NOTES;
using host_test::line;

// The cells of a summary line: its text split where two or more blanks stand.
std::vector<std::string> cellsOf(const std::string& text) {
  std::vector<std::string> cells;
  static const std::regex gap("  +");
  // Sub-match -1 walks the text between the gaps. An indent of two or more blanks is itself a gap
  // and yields an empty first piece, which the length check drops. Single blanks do not split, so
  // "0 Unison" stays one cell.
  for (std::sregex_token_iterator at(text.begin(), text.end(), gap, -1), end; at != end; ++at)
    if (at->length()) cells.push_back(*at);
  return cells;
}

// The summary's lines, as cells.
std::vector<std::vector<std::string>> summaryRows(const std::string& summary) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  // Text after the last newline is dropped. An empty line still gives a row, with no cells, so an
  // index here is also the line's number counted from 0.
  for (size_t end; (end = summary.find('\n', start)) != std::string::npos; start = end + 1)
    rows.push_back(cellsOf(summary.substr(start, end - start)));
  return rows;
}

// Where a row of exactly these cells stands among the rows, or -1.
int rowIndex(const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& cells) {
  // Rows must agree in the number of cells too, so one with an extra column does not match. The
  // first of several equal rows is the one returned.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] == cells) return static_cast<int>(i);
  return -1;
}

// One chord exercise of one chord on c5.
std::string oneChord(const std::string& asked, const std::string& answered) {
  // The mark and both counts follow from the two names, so the line cannot contradict itself:
  // "dim" answered as "maj" gives W, 0 right, 1 wrong.
  bool right = asked == answered;
  return line("c5+e5+g5", "c5:" + asked, answered, right ? "R" : "W", right ? "1" : "0", right ? "0" : "1", "chords") +
         "\n";
}

// The three good lines hold 2 + 2 + 3 = 7 questions, 1 + 1 + 1 = 3 of them right. The figures
// below are counted by hand from these lines, so changing one line changes several expectations.
TEST(StatsReport, CountsPerIntervalChordDayDeviceAndRegisterAndLooksBackFromToday) {
  std::string text = std::string(JOURNAL_HEADER) + "\r\n";
  text += line() + "\r\n";                                                  // 4 right, 3 no answer
  text += "a note someone wrote\r\n";
  text += line("c5 e5 g5", "+4 +3", "5 3", "W R", "1", "1", "intervals", "2026-10-01") + "\r\n"; // 4 as 5
  text += line(CHORD_NOTES, "d5:maj e5:m +2", "maj maj 3", "R W W", "1", "2", "chords", "2026-11-20") + "\n";
  // This and the written note are the two skipped lines; the header is not counted as one.
  text += line().substr(0, 30); // a last line cut short
  Journal journal = host::readJournal(text);
  EXPECT_EQ(journal.records.size(), 3u);
  EXPECT_EQ(journal.skippedLines, 2u);

  // The time is passed in, so the 7-day and 30-day counts do not move with the clock of the
  // machine that runs the test.
  host::JournalStats s = host::computeStats(journal, 1795608000 /* 2026-11-25T12:00:00 */);
  ASSERT_EQ(host::dateText(s.today), "2026-11-25");
  // The index is the interval in semitones. 4 is asked in the first line, right, and in the
  // October line, where it is taken for 5.
  EXPECT_EQ(s.intervals[4].asked, 2u);
  EXPECT_EQ(s.intervals[4].right, 1u);
  EXPECT_EQ(s.intervals[3].asked, 2u);
  EXPECT_EQ(s.intervals[3].right, 1u);
  EXPECT_EQ(s.intervals[2].asked, 1u);
  // The last column gathers the questions left without an answer, here the 3 of the first line.
  EXPECT_EQ(s.intervalAnswers[3][host::INTERVAL_COLUMNS - 1], 1u) << "no answer";
  EXPECT_EQ(s.intervalAnswers[4][5], 1u);
  EXPECT_EQ(s.chords.at("maj").right, 1u);
  EXPECT_EQ(s.chords.at("m").asked, 1u);
  EXPECT_EQ(s.chordAnswers.at("m").at("maj"), 1u);
  EXPECT_EQ(s.chordAnswers.at("maj").at("maj"), 1u) << "right answers too, for the heat map's diagonal";
  EXPECT_EQ(s.all.asked, 7u);
  EXPECT_EQ(s.all.right, 3u);
  EXPECT_EQ(s.last7.asked, 3u) << "the chords of 2026-11-20";
  EXPECT_EQ(s.last30.asked, 5u) << "and the intervals of 2026-11-03";
  EXPECT_EQ(s.perDay.size(), 3u);
  ASSERT_EQ(s.perDevice.size(), 1u);
  EXPECT_EQ(s.perDevice[0].name, "MPU-401 MIDI Port");
  EXPECT_EQ(s.perDevice[0].tally.asked, 7u);
  // The key is the octave's number: 5 is the row that the summary prints as c5-b5.
  EXPECT_EQ(s.perRegister.at(5).asked, 7u);

  // 7 asked less 3 right leaves 4 mistakes, each a different pair: 3 with no answer, 4 as 5, m as
  // maj and 2 as 3. They tie at one each, so their order is not checked.
  std::vector<host::Confusion> top = host::topConfusions(s);
  ASSERT_EQ(top.size(), 4u);
  for (const auto& c : top) EXPECT_EQ(c.count, 1u);
  std::string summary = host::statsSummary(s, "JOURNAL.TXT");
  EXPECT_NE(summary.find("3 exercises, 7 answers, 2 lines skipped, 2026-10-01 to 2026-11-20"), std::string::npos)
      << summary;
}

TEST(StatsReport, TheSummaryNamesDevicesIntervalsAndChordsAsTheProgramDoesAndSaysWhatKindEachConfusionIs) {
  std::string text = line("c5 e5 a#5", "+4 +6", "5 7", "W W", "0", "2") + "\n";
  // The step down from g5 to f#4 is filed under f#4 and is the one question in the c4-b4 row. Its
  // 13 semitones pass the octave, so it counts as ">12 Out Of Range".
  text += line("c5 g5 f#4", "+7 -13", "7 13", "R R", "2", "0", "intervals", "2026-11-03", "19:00:07", "sb-midi") + "\n";
  text += line(CHORD_NOTES, "d5:6 e5:m +2", "m m 2", "W R R", "2", "1", "chords", "2026-11-04", "19:00:07", "fm") + "\n";
  text += line("c5 c5", "+0", "0", "R", "1", "0", "intervals", "2026-11-04", "19:00:07", "other") + "\n";
  host::JournalStats s = host::computeStats(host::readJournal(text), 1795608000);
  std::string summary = host::statsSummary(s, "JOURNAL.TXT");
  auto rows = summaryRows(summary);

  // Each block holds rows of one table in their printed order, with figures added by hand. The
  // c5-b5 row has 2 + 1 + 3 + 1 = 7 questions, 4 of them right, and 4 / 7 prints as 57.1%.
  const std::vector<std::vector<std::string>> expected[] = {
      // Intervals in order of semitones, by the names of the program's answer windows.
      {{"0 Unison", "1", "1", "100.0%"},
       {"2 a Major 2nd", "1", "1", "100.0%"},
       {"4 a Major 3rd", "1", "0", "0.0%"},
       {"6 an Aug.4th/Dim.5th", "1", "0", "0.0%"},
       {"7 a Perfect 5th", "1", "1", "100.0%"},
       {">12 Out Of Range", "1", "1", "100.0%"}},
      // Devices by the output-device dialog's names, in its order; a word it has no device for as written.
      {{"MPU-401 MIDI Port", "2", "0", "0.0%"},
       {"SB MIDI Port", "2", "2", "100.0%"},
       {"SB/AdLib FM Synth", "3", "2", "66.7%"},
       {"other", "1", "1", "100.0%"}},
      // Confusions with their kind, so a chord "6" is not read as six semitones.
      {{"Kind", "Asked", "answered as", "times"},
       {"interval", "a Major 3rd", "a Perfect 4th", "1"},
       {"interval", "an Aug.4th/Dim.5th", "a Perfect 5th", "1"},
       {"chord", "6", "m", "1"}},
      {{"c4-b4", "1", "1", "100.0%"}, {"c5-b5", "7", "4", "57.1%"}},
  };
  for (const auto& block : expected) {
    // Starting at -1 makes a missing row fail too, since rowIndex then gives -1 and -1 > -1 is
    // false. Order is checked within a block, not between blocks.
    int last = -1;
    for (const auto& cells : block) {
      int at = rowIndex(rows, cells);
      EXPECT_GT(at, last) << "missing or out of order: " << cells[0] << "\n" << summary;
      // The maximum keeps a missing row from resetting the mark, so the rows after it are still
      // held to the order.
      last = std::max(last, at);
    }
  }
  // Once a device has a name, the journal's own word for it must not show anywhere; likewise 6
  // semitones go by the answer window's name alone.
  EXPECT_EQ(summary.find("sb-midi"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("Tritone"), std::string::npos) << summary;
}

TEST(StatsReport, ChordsComeInLibraryOrderThenWeakestFirst) {
  // First asked in the order 7, dim, m_7, x, which differs from both the library's order and the
  // order by share, so none of the three can pass for another.
  std::string text = oneChord("7", "7") + oneChord("dim", "maj") + oneChord("m_7", "m_7") + oneChord("m_7", "m_7") +
                     oneChord("m_7", "dim") + oneChord("x", "maj") + oneChord("7", "7");
  const std::vector<std::string> library = {"maj", "m 7", "dim", "7"};
  host::JournalStats s = host::computeStats(host::readJournal(text), 0, library);
  // maj is left out although the library lists it and it was given as an answer: the order holds
  // the chords that were asked.
  EXPECT_EQ(s.chordOrder, (std::vector<std::string>{"m_7", "dim", "7", "x"}))
      << "the library's order, then what it lacks as first asked";
  // The shares are dim 0 / 1, x 0 / 1, m_7 2 / 3 and 7 2 / 2. The tie of dim and x falls back on
  // the order above.
  EXPECT_EQ(host::chordsByShare(s), (std::vector<std::string>{"dim", "x", "m_7", "7"}));
  EXPECT_EQ(host::chordName(s, "m_7"), "m 7") << "as the library spells it";
  EXPECT_EQ(host::computeStats(host::readJournal(text), 0).chordOrder,
            (std::vector<std::string>{"7", "dim", "m_7", "x"})) << "without a library, as first asked";

  auto rows = summaryRows(host::statsSummary(s, "JOURNAL.TXT"));
  // The same four rows stand under both headings, so a search for a row would find the first
  // table's. The headings are located instead, and the rows read by their offset from them.
  int inOrder = rowIndex(rows, {"Chord, in library order", "asked", "right", "share"});
  int byShare = rowIndex(rows, {"Chord, weakest first", "asked", "right", "share"});
  ASSERT_GE(inOrder, 0);
  ASSERT_GT(byShare, inOrder);
  const std::vector<std::vector<std::string>> libraryRows = {
      {"m 7", "3", "2", "66.7%"}, {"dim", "1", "0", "0.0%"}, {"7", "2", "2", "100.0%"}, {"x", "1", "0", "0.0%"}};
  const std::vector<std::vector<std::string>> weakestRows = {
      {"dim", "1", "0", "0.0%"}, {"x", "1", "0", "0.0%"}, {"m 7", "3", "2", "66.7%"}, {"7", "2", "2", "100.0%"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[inOrder + 1 + i], libraryRows[i]) << i;
    EXPECT_EQ(rows[byShare + 1 + i], weakestRows[i]) << i;
  }
  EXPECT_GE(rowIndex(rows, {"chord", "m 7", "dim", "1"}), 0);
}

// The fill of every heat-map cell of the page, by its title ("7 a Perfect 5th as 8: 2 of 4").
std::map<std::string, std::string> cellFills(const std::string& page) {
  // The key is the title without its percentage. Interval and chord cells share the map, as their
  // titles differ. The pattern needs fill, class and title next to each other, in this order, in
  // the markup.
  std::map<std::string, std::string> fills;
  static const std::regex cell("fill=\"(rgb\\([0-9,]+\\))\" class=\"cell\"><title>([^<]*) \\([0-9]+%\\)</title>");
  for (std::sregex_iterator at(page.begin(), page.end(), cell), end; at != end; ++at) fills[(*at)[2]] = (*at)[1];
  return fills;
}

// A colour is mixed from white by the cell's count over the row's questions. Half of the deep
// green (22,128,58) is (255 + 22) / 2 = 138.5, (255 + 128) / 2 = 191.5 and (255 + 58) / 2 = 156.5,
// rounded up to (139,192,157).
TEST(StatsPage, HeatMapsShadeRightAnswersGreenAndConfusionsRedByTheirShareOfTheRow) {
  // +7 and -7 share the fifth's row, so with the same line again below, that row has 4 questions,
  // 2 answered as 7 and 2 as 8.
  std::string text = line("c5 c5 g5 c5", "+0 +7 -7", "0 7 8", "R R W", "2", "1") + "\n";
  text += line("c5 c5 g5 c5", "+0 +7 -7", "0 7 8", "R R W", "2", "1") + "\n";
  text += line(CHORD_NOTES, "d5:maj e5:m +2", "maj maj 2", "R W R", "2", "1", "chords") + "\n";
  text += line(CHORD_NOTES, "d5:maj e5:m +2", "maj m 2", "R R R", "3", "0", "chords") + "\n";
  std::string page = host::statsPage(host::computeStats(host::readJournal(text), 0), "JOURNAL.TXT");
  std::map<std::string, std::string> fills = cellFills(page);
  const std::pair<const char*, const char*> cases[] = {
      {"0 Unison as 0: 2 of 2", "rgb(22,128,58)"},         // all the row's questions, answered right
      {"7 a Perfect 5th as 7: 2 of 4", "rgb(139,192,157)"}, // half of them right
      {"7 a Perfect 5th as 8: 2 of 4", "rgb(228,148,148)"}, // half taken for a minor sixth
      {"7 a Perfect 5th as 5: 0 of 4", "rgb(255,255,255)"},
      {"2 a Major 2nd as 2: 2 of 2", "rgb(22,128,58)"},
      {"maj as maj: 2 of 2", "rgb(22,128,58)"},
      {"m as m: 1 of 2", "rgb(139,192,157)"},
      {"m as maj: 1 of 2", "rgb(228,148,148)"},
      {"maj as m: 0 of 2", "rgb(255,255,255)"},
  };
  // For a title the page lacks, operator[] gives an empty string, which equals no colour, so a
  // missing cell fails as well.
  for (const auto& [title, fill] : cases) EXPECT_EQ(fills[title], fill) << title;
  for (const char* title : {"Intervals: what each was answered as", "Chords: what each was answered as"})
    EXPECT_NE(page.find(std::string("<figcaption>") + title + "</figcaption>"), std::string::npos) << title;
}

TEST(StatsPage, ThePageIsSelfContainedAndEscapesWhatTheJournalHolds) {
  // The chord's name holds <, > and &, and it is both asked and answered, so it enters the chord
  // figures from both sides.
  std::string text = line(CHORD_NOTES, "d5:<b>&x e5:m +2", "<b>&x maj 3", "R W W", "1", "2", "chords") + "\n";
  host::JournalStats s = host::computeStats(host::readJournal(text), 0);
  std::string page = host::statsPage(s, "C:\\VANTOR\\JOURNAL.TXT");
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // Looking for the bare word also rules out an xmlns attribute, which SVG inside an HTML page can
  // do without.
  EXPECT_EQ(page.find("http"), std::string::npos) << "nothing to fetch";
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;&amp;x"), std::string::npos);
  // The journal here has a single line, so these sections are expected even where there is little
  // to show.
  for (const char* id : {"per-day", "interval-bars", "interval-confusion", "chord-bars", "chords", "chords-by-share",
                         "chord-confusion", "confusions", "device-bars", "register-bars"})
    EXPECT_NE(page.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

// x is in pixels of the chart's own SVG; the text is month and day, such as 11-05.
struct DateLabel {
  int x;
  std::string text;
};

// The day chart's date labels, left to right, and its width.
std::vector<DateLabel> dateLabels(const std::string& page, int& width) {
  // Cutting the chart's figure out of the page first keeps the widths and texts of other charts
  // out of the searches below.
  size_t from = page.find("id=\"per-day\""), to = page.find("</figure>", from);
  std::string chart = page.substr(from, to - from);
  std::smatch m;
  // 0 stands for a chart without an SVG and fails the caller's check of the width.
  width = std::regex_search(chart, m, std::regex("<svg width=\"([0-9]+)\"")) ? std::stoi(m[1]) : 0;
  std::vector<DateLabel> labels;
  static const std::regex label("<text x=\"([0-9]+)\"[^>]*class=\"date\">([0-9-]+)</text>");
  for (std::sregex_iterator at(chart.begin(), chart.end(), label), end; at != end; ++at)
    labels.push_back({std::stoi((*at)[1]), (*at)[2]});
  // The caller compares neighbours and counts from both ends, so it must not depend on the order
  // of the labels in the markup.
  std::sort(labels.begin(), labels.end(), [](const DateLabel& a, const DateLabel& b) { return a.x < b.x; });
  return labels;
}

TEST(StatsPage, TheDayChartSpansThePageAndLabelsEveryDateThatFitsTheLatestAlways) {
  const int64_t november1 = host::dayOf(1793491200); // 2026-11-01
  // 30 labels have 29 gaps, at 35 pixels each 1015, which fits in 1100. 90 labels would need 89 x
  // 35 = 3115, so they are thinned: 23 is what every fourth day gives, counted back from the last
  // (89, 85, down to 1), which keeps the latest date.
  const struct {
    const char* what;
    // 4 is 11-05, and 89 crosses the year's end to 01-29.
    std::vector<int> days; // after 2026-11-01
    // An empty list leaves that end of the chart unchecked.
    std::vector<std::string> first, last; // the first and last labels expected
    // Both bounds are inclusive; they are equal in these cases, so the number is exact.
    size_t least, most;                   // how many labels
  } cases[] = {
      {"one day", {4}, {"11-05"}, {"11-05"}, 1, 1},
      {"a month, every day", [] { std::vector<int> d; for (int i = 0; i < 30; ++i) d.push_back(i); return d; }(),
       {"11-01", "11-02"}, {"11-29", "11-30"}, 30, 30},
      {"three days far apart", {0, 1, 29}, {"11-01", "11-02"}, {"11-30"}, 3, 3},
      {"a season, every day", [] { std::vector<int> d; for (int i = 0; i < 90; ++i) d.push_back(i); return d; }(),
       {}, {"01-29"}, 23, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (int d : c.days) text += line("c5 e5 g5", "+4 +3", "4 esc", "R W", "1", "1", "intervals", host::dateText(november1 + d)) + "\n";
    // Today is given as 0, decades before these days, so the dates expected on the chart come from
    // the journal and not from today.
    std::string page = host::statsPage(host::computeStats(host::readJournal(text), 0), "JOURNAL.TXT");
    int width = 0;
    std::vector<DateLabel> labels = dateLabels(page, width);
    EXPECT_EQ(width, 1100) << "the page's width";
    // Too few labels end the test here, because the loops below index by the expected labels, of
    // which no case has more than its least.
    ASSERT_GE(labels.size(), c.least);
    EXPECT_LE(labels.size(), c.most);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(labels[i].text, c.first[i]);
    for (size_t i = 0; i < c.last.size(); ++i)
      EXPECT_EQ(labels[labels.size() - c.last.size() + i].text, c.last[i]);
    for (size_t i = 1; i < labels.size(); ++i)
      EXPECT_GE(labels[i].x - labels[i - 1].x, 35) << labels[i - 1].text << " and " << labels[i].text << " overlap";
  }
}

} // namespace

namespace {

// With focus=weak in PRACTICE.CFG, the summary and the page give each chosen item's weight and
// what it comes from; without it, nothing of the sort.
// A line of the summary's table of weights.
std::string weightRow(const char* item, unsigned last, unsigned wrong, const char* weight) {
  // The test looks for this row as plain text, so widths and blanks must match the summary's to
  // the character. The weight is passed as text, which fixes its two decimals as well.
  char text[120];
  std::snprintf(text, sizeof text, "  %-26s %7u %7u %8s", item, last, wrong, weight);
  return text;
}

TEST(StatsReport, WithFocusWeakEachChosenItemsWeightIsShown) {
  std::string text;
  // Twenty rounds just fill the window of the last 20 questions. 5 and m are wrong each time, 1 +
  // 4 x 20 / 20 = 5.00; 7 and maj are right each time, 1 + 4 x 0 / 20 = 1.00.
  for (int i = 0; i < 20; ++i)
    text += host_test::line("c5 f5 c6", "+5 +7", "4 7", "W R", "1", "1") + "\r\n" +
            host_test::line(host_test::CHORD_NOTES, "d5:maj e5:m", "maj maj", "R W", "1", "1", "chords") + "\r\n";
  struct Case {
    const char* practice;
    std::vector<std::string> rows; // in order, each a line of the summary
    std::vector<std::string> absent;
  };
  // The first configuration names its items, so maj and Unison stay out of the table. The second
  // names none, and both are listed, Unison with the 3.00 of an item not yet asked. The third has
  // no focus and so no table.
  const Case cases[] = {
      {"intervals=5,7\r\nchords=m\r\nfocus=weak\r\n",
       {"Weights of the draw (focus=weak): 1 + 4 x share wrong of the last 20 questions; never asked 3",
        weightRow("5 a Perfect 4th", 20, 20, "5.00"), weightRow("7 a Perfect 5th", 20, 0, "1.00"),
        weightRow("m", 20, 20, "5.00")},
       {weightRow("maj", 20, 0, "1.00"), weightRow("0 Unison", 0, 0, "3.00")}},
      {"focus=weak\r\n",
       {weightRow("0 Unison", 0, 0, "3.00"), weightRow("5 a Perfect 4th", 20, 20, "5.00"),
        weightRow("maj", 20, 0, "1.00")},
       {}},
      {"intervals=5,7\r\n", {}, {"Weights of the draw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.practice);
    host::JournalStats s = host::computeStats(host::readJournal(text), 0);
    // The weights are worked out from the raw journal text and added to finished statistics, which
    // has to happen before the summary or the page is made.
    host::addFocusWeights(s, text, c.practice);
    const std::string summary = host::statsSummary(s, "JOURNAL.TXT");
    size_t at = 0;
    for (const std::string& row : c.rows) {
      // Searching on from the last hit checks the order as well as the presence, and the line
      // break makes sure that nothing follows the row. A miss leaves the position alone, so later
      // rows are still checked.
      size_t found = summary.find(row + "\n", at);
      EXPECT_NE(found, std::string::npos) << row << "\n" << summary;
      if (found != std::string::npos) at = found;
    }
    for (const std::string& text : c.absent) EXPECT_EQ(summary.find(text), std::string::npos) << text;
    const std::string page = host::statsPage(s, "JOURNAL.TXT");
    // Only the configuration without focus expects no rows, so the page must hold the table
    // exactly when rows are expected.
    EXPECT_EQ(page.find("<table id=\"weights\">") != std::string::npos, !c.rows.empty());
    if (!c.rows.empty()) {
      EXPECT_NE(page.find("<tr><td>5 a Perfect 4th</td><td>20</td><td>20</td><td>5.00</td></tr>"), std::string::npos);
    }
  }
}

} // namespace
