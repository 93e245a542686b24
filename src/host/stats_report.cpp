// SPDX-License-Identifier: GPL-2.0-or-later
// [figures] computeStats, topConfusions · [summary] the terminal text · [page] the HTML page and
// its SVG charts: bars, heat maps and the day line.
#include "host/stats_report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

constexpr const char* const INTERVAL_LABELS[INTERVAL_ROWS] = {
    "Unison",    "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "Perfect 4th", "Tritone",
    "Perfect 5th", "Minor 6th", "Major 6th", "Minor 7th", "Major 7th", "Octave", "Beyond an octave"};
constexpr const char* const INTERVAL_SHORT[INTERVAL_COLUMNS] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                                                "8", "9", "10", "11", "12", ">12", "Esc"};
constexpr const char* const NO_ANSWER = "no answer";

int intervalRow(int semitones) { return std::min(std::abs(semitones), INTERVAL_ROWS - 1); }

// printf into a std::string.
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

std::string percent(const Tally& t) { return t.asked ? format("%.1f%%", 100.0 * t.share()) : "-"; }

std::string registerLabel(int octave) { return format("c%d-b%d", octave, octave); }

} // namespace

const char* intervalLabel(int row) { return INTERVAL_LABELS[std::clamp(row, 0, INTERVAL_ROWS - 1)]; }

// --- [figures] -------------------------------------------------------------------------------------

JournalStats computeStats(const Journal& journal, int64_t now_s) {
  JournalStats s;
  s.exercises = journal.records.size();
  s.skippedLines = journal.skippedLines;
  s.today = dayOf(now_s);
  for (const JournalRecord& r : journal.records) {
    int64_t day = dayOf(r.time_s);
    int64_t age = s.today - day;
    Tally& perDay = s.perDay[day];
    Tally& perDevice = s.perDevice[r.device];
    for (const JournalQuestion& q : r.questions) {
      if (q.chord) {
        auto [at, added] = s.chords.try_emplace(q.chordAsked);
        if (added) s.chordOrder.push_back(q.chordAsked);
        at->second.add(q.right);
        if (!q.right) ++s.chordAnswers[q.chordAsked][q.chordAnswered];
      } else {
        int row = intervalRow(q.semitones);
        s.intervals[row].add(q.right);
        int column = q.answerGiven ? intervalRow(q.answerSemitones) : INTERVAL_COLUMNS - 1;
        ++s.intervalAnswers[row][column];
      }
      s.all.add(q.right);
      if (age >= 0 && age < 7) s.last7.add(q.right);
      if (age >= 0 && age < 30) s.last30.add(q.right);
      perDay.add(q.right);
      perDevice.add(q.right);
      if (q.lowNote >= 0) s.perRegister[q.lowNote / 12].add(q.right);
    }
  }
  return s;
}

std::vector<Confusion> topConfusions(const JournalStats& s, size_t count) {
  std::vector<Confusion> all;
  for (int row = 0; row < INTERVAL_ROWS; ++row)
    for (int column = 0; column < INTERVAL_COLUMNS; ++column) {
      unsigned n = s.intervalAnswers[row][column];
      // Right answers sit on the diagonal; so do wrong ones beyond an octave, which name no interval.
      if (n == 0 || column == row) continue;
      all.push_back({INTERVAL_LABELS[row], column == INTERVAL_COLUMNS - 1 ? NO_ANSWER : INTERVAL_LABELS[column], n});
    }
  for (const auto& [asked, answers] : s.chordAnswers)
    for (const auto& [answered, n] : answers)
      if (asked != answered) all.push_back({asked, answered, n});
  std::stable_sort(all.begin(), all.end(), [](const Confusion& a, const Confusion& b) { return a.count > b.count; });
  if (all.size() > count) all.resize(count);
  return all;
}

// --- [summary] -------------------------------------------------------------------------------------

std::string statsSummary(const JournalStats& s, const std::string& source) {
  std::string out = "Training journal " + source + "\n";
  out += format("%zu exercises, %u answers, %zu lines skipped", s.exercises, s.all.asked, s.skippedLines);
  if (!s.perDay.empty())
    out += ", " + dateText(s.perDay.begin()->first) + " to " + dateText(s.perDay.rbegin()->first);
  out += "\n\n";
  auto row = [&](const std::string& name, const Tally& t) {
    out += format("  %-18s %7u %7u %8s\n", name.c_str(), t.asked, t.right, percent(t).c_str());
  };
  out += format("  %-18s %7s %7s %8s\n", "Interval", "asked", "right", "share");
  for (int i = 0; i < INTERVAL_ROWS; ++i)
    if (s.intervals[i].asked) row(format("%s %s", INTERVAL_SHORT[i], INTERVAL_LABELS[i]), s.intervals[i]);
  if (!s.chords.empty()) {
    out += format("\n  %-18s %7s %7s %8s\n", "Chord", "asked", "right", "share");
    for (const std::string& symbol : s.chordOrder) row(symbol, s.chords.at(symbol));
  }
  out += "\nMost frequent confusions\n";
  std::vector<Confusion> top = topConfusions(s);
  if (top.empty()) out += "  none\n";
  for (const Confusion& c : top) out += format("  %-18s answered as %-18s %6u\n", c.asked.c_str(), c.answered.c_str(), c.count);
  out += format("\n  %-18s %7s %7s %8s\n", "Period", "asked", "right", "share");
  row("Last 7 days", s.last7);
  row("Last 30 days", s.last30);
  row("All time", s.all);
  return out;
}

// --- [page] ----------------------------------------------------------------------------------------

namespace {

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

struct Bar {
  std::string label;
  Tally tally;
};

constexpr const char* const BAR_COLOUR = "#2f6fc4";
constexpr const char* const LINE_COLOUR = "#d9730d";
constexpr int PLOT_HEIGHT = 160;

// The share-right axis: gridlines every 25 %, from `top` down to `top` + PLOT_HEIGHT.
std::string shareAxis(int left, int right, int top) {
  std::string out;
  for (int p = 0; p <= 100; p += 25) {
    int y = top + PLOT_HEIGHT - PLOT_HEIGHT * p / 100;
    out += format("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" class=\"grid\"/>", left, y, right, y);
    out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%d%%</text>", left - 4, y + 4, p);
  }
  return out;
}

std::string barChart(const std::string& id, const std::string& title, const std::vector<Bar>& bars) {
  const int left = 44, top = 24, barWidth = 24;
  size_t longest = 0;
  for (const Bar& b : bars) longest = std::max(longest, b.label.size());
  int step = std::max(40, 7 * static_cast<int>(longest) + 8);
  int width = std::max(320, left + step * static_cast<int>(bars.size()) + 20);
  int height = top + PLOT_HEIGHT + 56;
  std::string out = format("<figure class=\"chart\" id=\"%s\"><figcaption>%s</figcaption>", id.c_str(),
                           escape(title).c_str());
  out += format("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                "role=\"img\">", width, height, width, height);
  out += shareAxis(left, width - 10, top);
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    int x = left + 10 + step * static_cast<int>(i);
    int h = static_cast<int>(std::lround(PLOT_HEIGHT * b.tally.share()));
    int y = top + PLOT_HEIGHT - h;
    out += format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"><title>%s: %u of %u right</title>"
                  "</rect>", x, y, barWidth, h, BAR_COLOUR, escape(b.label).c_str(), b.tally.right, b.tally.asked);
    out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">%.0f</text>", x + barWidth / 2, y - 3,
                  100.0 * b.tally.share());
    out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"label\">%s</text>", x + barWidth / 2,
                  top + PLOT_HEIGHT + 16, escape(b.label).c_str());
    out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"count\">%u</text>", x + barWidth / 2,
                  top + PLOT_HEIGHT + 32, b.tally.asked);
  }
  out += format("<text x=\"%d\" y=\"%d\" class=\"count\">asked</text>", 4, top + PLOT_HEIGHT + 32);
  out += "</svg></figure>\n";
  return out;
}

// Cells shaded by their share of the row: what each asked item was answered as.
std::string heatMap(const std::string& id, const std::string& title, const std::vector<std::string>& rows,
                    const std::vector<std::string>& columns, const std::vector<std::vector<unsigned>>& counts) {
  size_t longest = 0;
  for (const std::string& c : columns) longest = std::max(longest, c.size());
  // Long column labels stand at a slant above their cells.
  bool slanted = longest > 3;
  const int cell = 30, left = 110, top = slanted ? 30 + 6 * static_cast<int>(longest) : 40;
  int width = left + cell * static_cast<int>(columns.size()) + 10;
  int height = top + cell * static_cast<int>(rows.size()) + 10;
  std::string out = format("<figure class=\"chart\" id=\"%s\"><figcaption>%s</figcaption>", id.c_str(),
                           escape(title).c_str());
  out += format("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                "role=\"img\">", width, height, width, height);
  out += format("<text x=\"%d\" y=\"12\" class=\"label\">answered as</text>", left);
  for (size_t c = 0; c < columns.size(); ++c) {
    int x = left + cell * static_cast<int>(c) + cell / 2;
    if (slanted)
      out += format("<text x=\"%d\" y=\"%d\" transform=\"rotate(-60 %d %d)\" class=\"label\">%s</text>", x,
                    top - 6, x, top - 6, escape(columns[c]).c_str());
    else
      out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"label\">%s</text>", x, top - 8,
                    escape(columns[c]).c_str());
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    int y = top + cell * static_cast<int>(r);
    unsigned total = 0;
    for (unsigned n : counts[r]) total += n;
    out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"end\" class=\"label\">%s</text>", left - 6, y + cell / 2 + 4,
                  escape(rows[r]).c_str());
    for (size_t c = 0; c < columns.size(); ++c) {
      unsigned n = counts[r][c];
      double share = total ? static_cast<double>(n) / total : 0.0;
      // White for none, deep red for all of the row's answers.
      int g = static_cast<int>(std::lround(255 - 200 * share)), b = static_cast<int>(std::lround(255 - 215 * share));
      int x = left + cell * static_cast<int>(c);
      out += format("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"rgb(%d,%d,%d)\" class=\"cell\">"
                    "<title>%s as %s: %u</title></rect>", x, y, cell, cell, n ? 200 + static_cast<int>(55 * (1 - share)) : 255,
                    n ? g : 255, n ? b : 255, escape(rows[r]).c_str(), escape(columns[c]).c_str(), n);
      if (n)
        out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"%s\">%u</text>", x + cell / 2,
                      y + cell / 2 + 4, share > 0.5 ? "light" : "dark", n);
    }
  }
  out += "</svg></figure>\n";
  return out;
}

std::string dayChart(const JournalStats& s) {
  const int left = 44, top = 24;
  std::string out = "<figure class=\"chart\" id=\"per-day\"><figcaption>Share right per day</figcaption>";
  if (s.perDay.empty()) return out + "<p>No answers yet.</p></figure>\n";
  int64_t first = s.perDay.begin()->first, last = s.perDay.rbegin()->first;
  int days = static_cast<int>(last - first) + 1;
  int step = std::clamp(700 / std::max(days, 1), 4, 24);
  int width = left + step * days + 30, height = top + PLOT_HEIGHT + 40;
  out += format("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
                "role=\"img\">", width, height, width, height);
  out += shareAxis(left, width - 10, top);
  std::string points;
  int labelEvery = std::max(1, 60 / step);
  for (const auto& [day, t] : s.perDay) {
    int x = left + 10 + step * static_cast<int>(day - first);
    int y = top + PLOT_HEIGHT - static_cast<int>(std::lround(PLOT_HEIGHT * t.share()));
    points += format("%d,%d ", x, y);
    out += format("<circle cx=\"%d\" cy=\"%d\" r=\"3.5\" fill=\"%s\"><title>%s: %u of %u right</title></circle>", x,
                  y, LINE_COLOUR, dateText(day).c_str(), t.right, t.asked);
    if ((day - first) % labelEvery == 0)
      out += format("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"label\">%s</text>", x,
                    top + PLOT_HEIGHT + 16, dateText(day).substr(5).c_str());
  }
  out += format("<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"/>", points.c_str(), LINE_COLOUR);
  out += "</svg></figure>\n";
  return out;
}

std::string tallyRow(const std::string& name, const Tally& t) {
  return format("<tr><td>%s</td><td>%u</td><td>%u</td><td>%s</td></tr>", escape(name).c_str(), t.asked, t.right,
                percent(t).c_str());
}

const char* const PAGE_STYLE =
    "body{font-family:sans-serif;color:#222;background:#fff;margin:24px;max-width:1100px}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:8px 0}td,th{padding:2px 10px;text-align:right;border-bottom:1px solid #eee}"
    "td:first-child,th:first-child{text-align:left}"
    ".chart{margin:12px 0;break-inside:avoid;page-break-inside:avoid}figcaption{font-weight:bold;margin-bottom:4px}"
    "svg{font-size:11px;font-family:sans-serif}svg .grid{stroke:#ddd;stroke-width:1}svg .label{fill:#333}"
    "svg .count{fill:#777}svg .cell{stroke:#eee}svg .light{fill:#fff}svg .dark{fill:#222}"
    ".row{display:flex;flex-wrap:wrap;gap:24px;align-items:flex-start}"
    "@media print{body{margin:0}*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

} // namespace

std::string statsPage(const JournalStats& s, const std::string& source) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<title>Vantor training report</title><style>";
  out += PAGE_STYLE;
  out += "</style></head><body>\n<h1>Vantor training report</h1>\n";
  out += format("<p>%s: %zu exercises, %u answers", escape(source).c_str(), s.exercises, s.all.asked);
  if (!s.perDay.empty())
    out += ", " + dateText(s.perDay.begin()->first) + " to " + dateText(s.perDay.rbegin()->first);
  out += format("; %zu lines skipped. Report of %s.</p>\n", s.skippedLines, dateText(s.today).c_str());

  out += "<h2>Progress</h2><table id=\"periods\"><tr><th>Period</th><th>asked</th><th>right</th><th>share</th></tr>";
  out += tallyRow("Last 7 days", s.last7) + tallyRow("Last 30 days", s.last30) + tallyRow("All time", s.all);
  out += "</table>\n" + dayChart(s);

  out += "<h2>Intervals</h2>";
  std::vector<Bar> bars;
  std::string table = "<table id=\"intervals\"><tr><th>Interval</th><th>asked</th><th>right</th><th>share</th></tr>";
  std::vector<std::string> rowLabels;
  std::vector<std::vector<unsigned>> counts;
  for (int i = 0; i < INTERVAL_ROWS; ++i) {
    if (!s.intervals[i].asked) continue;
    bars.push_back({INTERVAL_SHORT[i], s.intervals[i]});
    table += tallyRow(format("%s %s", INTERVAL_SHORT[i], INTERVAL_LABELS[i]), s.intervals[i]);
    rowLabels.push_back(format("%s %s", INTERVAL_SHORT[i], INTERVAL_LABELS[i]));
    counts.emplace_back(s.intervalAnswers[i].begin(), s.intervalAnswers[i].end());
  }
  if (bars.empty()) {
    out += "<p>No interval questions yet.</p>\n";
  } else {
    out += "<div class=\"row\">" + barChart("interval-bars", "Share right per interval (semitones)", bars) + table +
           "</table></div>\n";
    out += heatMap("interval-confusion", "Intervals: what each was answered as", rowLabels,
                   std::vector<std::string>(INTERVAL_SHORT, INTERVAL_SHORT + INTERVAL_COLUMNS), counts);
  }

  out += "<h2>Chords</h2>";
  if (s.chords.empty()) {
    out += "<p>No chord questions yet.</p>\n";
  } else {
    bars.clear();
    table = "<table id=\"chords\"><tr><th>Chord</th><th>asked</th><th>right</th><th>share</th></tr>";
    for (const std::string& symbol : s.chordOrder) {
      bars.push_back({symbol, s.chords.at(symbol)});
      table += tallyRow(symbol, s.chords.at(symbol));
    }
    out += "<div class=\"row\">" + barChart("chord-bars", "Share right per chord", bars) + table + "</table></div>\n";
    // Right answers are left out: they are the chord's own bar above.
    counts.clear();
    // A chord chosen but never played gets a column of its own.
    std::vector<std::string> columns = s.chordOrder;
    for (const auto& [asked, answers] : s.chordAnswers)
      for (const auto& [answered, n] : answers)
        if (!s.chords.count(answered) && std::find(columns.begin(), columns.end(), answered) == columns.end())
          columns.push_back(answered);
    for (const std::string& symbol : s.chordOrder) {
      std::vector<unsigned> line;
      auto answers = s.chordAnswers.find(symbol);
      for (const std::string& other : columns)
        line.push_back(answers == s.chordAnswers.end() || !answers->second.count(other) ? 0 : answers->second.at(other));
      counts.push_back(line);
    }
    out += heatMap("chord-confusion", "Chords: wrong answers, what each was taken for", s.chordOrder, columns, counts);
  }

  out += "<h2>Most frequent confusions</h2><table id=\"confusions\"><tr><th>Asked</th><th>answered as</th>"
         "<th>times</th></tr>";
  for (const Confusion& c : topConfusions(s))
    out += format("<tr><td>%s</td><td>%s</td><td>%u</td></tr>", escape(c.asked).c_str(), escape(c.answered).c_str(),
                  c.count);
  out += "</table>\n<h2>Devices and registers</h2><div class=\"row\">";
  bars.clear();
  for (const auto& [device, t] : s.perDevice) bars.push_back({device, t});
  out += barChart("device-bars", "Share right per output device", bars);
  bars.clear();
  for (const auto& [octave, t] : s.perRegister) bars.push_back({registerLabel(octave), t});
  out += barChart("register-bars", "Share right per register (octave of the lower note)", bars);
  out += "</div>\n</body></html>\n";
  return out;
}

} // namespace host
