// SPDX-License-Identifier: GPL-2.0-or-later
// The report as one HTML page that needs nothing else: tables, and charts as inline SVG.
// [parts] escaping, table rows, the share axis · [charts] bars, heat maps, the day line · [page]
#include <algorithm>
#include <cmath>

#include "host/journal/stats_report.h"

namespace host {

namespace {

// --- [parts] ---------------------------------------------------------------------------------------

std::string escape(const std::string& text) {
  std::string out;
  // Reads the source text and writes to a separate string, so the ampersands of the entities it
  // produces are not escaped again. Quotes are replaced too, which makes the result fit for
  // attribute values as well as element text. Other bytes pass through unchanged.
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Escapes the cells itself, so callers pass plain text; markup in a cell would show up as
// characters, and text escaped beforehand would be escaped twice. Cell text is joined on outside
// formatText, so that function's length limit does not touch it.
std::string tableRow(const std::vector<std::string>& cells, const char* tag = "td") {
  std::string out = "<tr>";
  for (const std::string& c : cells) out += formatText("<%s>", tag) + escape(c) + formatText("</%s>", tag);
  return out + "</tr>";
}

// The cell order has to match TALLY_HEADINGS, which tallyTable puts after the name's heading.
std::string tallyCells(const std::string& name, const Tally& t) {
  return tableRow({name, std::to_string(t.asked), std::to_string(t.right), percentText(t)});
}

struct Bar {
  std::string label;
  Tally tally;
};

// Channels from 0 to 255; shade blends them with white.
struct Rgb {
  int r, g, b;
};

constexpr const char* const BAR_COLOUR = "#2f6fc4";
constexpr const char* const LINE_COLOUR = "#d9730d";
// Heat-map cells: answered as itself, answered as another; a cell's shade runs from white to these.
constexpr Rgb RIGHT_COLOUR = {22, 128, 58};
constexpr Rgb WRONG_COLOUR = {200, 40, 40};
// The full height of a 100% share in the bar charts and the day chart alike. shareAxis draws its
// gridlines to the same scale, so 75% is 120 pixels above the base in each of them.
constexpr int PLOT_HEIGHT = 160;
// The page's width in CSS pixels; the day chart spans it.
constexpr int PAGE_WIDTH = 1100;
// A day label ("11-30" at 10 px) and the least gap beside it.
constexpr int DATE_LABEL_SPACING = 35;

// The share-right axis: gridlines every 25 %, from `top` down to `top` + PLOT_HEIGHT.
std::string shareAxis(int left, int right, int top) {
  std::string out;
  for (int p = 0; p <= 100; p += 25) {
    // SVG's y grows downwards, hence the subtraction. With `top` at 24, 0% lies at 184, 25% at 144
    // and 100% at 24.
    int y = top + PLOT_HEIGHT - PLOT_HEIGHT * p / 100;
    out += formatText("<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" class=\"grid\"/>", left, y, right, y);
    // Text is placed by its baseline; the 4 pixels down centre the figure on its gridline, and the
    // 4 to the left keep it off the line's start.
    out += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"end\">%d%%</text>", left - 4, y + 4, p);
  }
  return out;
}

// The view box equals the size in pixels, so the charts calculate in CSS pixels. Where the style
// sheet shrinks a wide chart, its contents scale along with it.
std::string svgOpen(int width, int height) {
  return formatText("<svg width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" role=\"img\">", width, height, width, height);
}

// Moves each channel from 255 towards the full colour in proportion to `share`, which must lie in
// 0..1 to stay a valid colour. RIGHT_COLOUR at 0.5 gives 139, 192, 157.
std::string shade(const Rgb& full, double share) {
  auto channel = [&](int c) { return static_cast<int>(std::lround(255 - (255 - c) * share)); };
  return formatText("rgb(%d,%d,%d)", channel(full.r), channel(full.g), channel(full.b));
}

// --- [charts] --------------------------------------------------------------------------------------

// Bars of the share right, their labels and question counts below. Bars that would run past the
// page's width come closer together, their labels then at a slant.
std::string barChart(const std::string& id, const std::string& title, const std::vector<Bar>& bars) {
  const int left = 44, top = 24;
  size_t longest = 0;
  for (const Bar& b : bars) longest = std::max(longest, b.label.size());
  // The spacing at which upright labels have room: about 7 pixels a character plus a gap, so 6
  // characters ask for 50.
  int natural = std::max(40, 7 * static_cast<int>(longest) + 8);
  // The spacing that still fits the page. The lower bound of 1 avoids a division by zero, as the
  // device and register charts are drawn even when they have no bars.
  int fit = (PAGE_WIDTH - left - 20) / std::max<int>(1, static_cast<int>(bars.size()));
  // 30 bars with labels of 6 characters want 50 but fit at 1036 / 30 = 34, so they are set at 34
  // and slanted. The floor of 24 keeps bars legible; from 44 bars on it outweighs the fit and the
  // chart grows wider than the page.
  int step = std::max(24, std::min(natural, fit));
  bool slanted = step < natural;
  // Leaves at least 6 pixels between neighbours: at the narrowest step of 24 a bar is 18 wide.
  int barWidth = std::min(24, step - 6);
  int width = std::max(320, left + step * static_cast<int>(bars.size()) + 20);
  // The two lines of text change places. Upright labels stand directly under the bars with the
  // counts below them; slanted ones reach far down, so the counts move up next to the axis.
  int labelY = top + PLOT_HEIGHT + (slanted ? 30 : 16), countY = top + PLOT_HEIGHT + (slanted ? 16 : 32);
  // A slanted label needs about 6 pixels of depth a character: with 6 characters it starts at 214
  // and the chart is 258 high, against 240 with upright labels.
  int height = slanted ? labelY + 6 * static_cast<int>(longest) + 8 : top + PLOT_HEIGHT + 56;
  // The id goes in unescaped, so it must be plain attribute text, as the literals passed by the
  // callers are; the title is escaped.
  std::string out = formatText("<figure class=\"chart\" id=\"%s\"><figcaption>", id.c_str()) + escape(title) +
                    "</figcaption>" + svgOpen(width, height) + shareAxis(left, width - 10, top);
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    int x = left + 10 + step * static_cast<int>(i), middle = x + barWidth / 2;
    // A share of 0 gives a bar of no height; its "0" is still written just above the base line, so
    // the item does not vanish from the chart.
    int h = static_cast<int>(std::lround(PLOT_HEIGHT * b.tally.share()));
    int y = top + PLOT_HEIGHT - h;
    out += formatText("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\"><title>", x, y, barWidth, h,
                      BAR_COLOUR) +
           escape(b.label) + formatText(": %u of %u right</title></rect>", b.tally.right, b.tally.asked);
    out += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">%.0f</text>", middle, y - 3,
                      100.0 * b.tally.share());
    // Anchored at its end and turned counter-clockwise, a slanted label finishes under its bar and
    // runs down to the left. Both branches leave the text element open for the label appended
    // after them.
    if (slanted)
      out += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"end\" transform=\"rotate(-50 %d %d)\" class=\"label\">",
                        middle + 4, labelY, middle + 4, labelY);
    else
      out += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"label\">", middle, labelY);
    out += escape(b.label) + "</text>";
    out += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"count\">%u</text>", middle, countY,
                      b.tally.asked);
  }
  out += formatText("<text x=\"%d\" y=\"%d\" class=\"count\">asked</text>", 4, countY);
  return out + "</svg></figure>\n";
}

// `counts` needs an entry for every column handed to heatMap, because heatRow indexes it by column
// number without a check.
struct HeatRow {
  std::string label;
  std::vector<unsigned> counts; // by column
  int own;                      // the column of the row's own item, -1 for none
};

// The column labels above the cells, at a slant when long.
std::string heatColumns(const std::vector<std::string>& columns, int left, int top, int cell, bool slanted) {
  std::string out;
  for (size_t c = 0; c < columns.size(); ++c) {
    int x = left + cell * static_cast<int>(c) + cell / 2;
    // The rotation centre is the text's own starting point, so the label begins above the middle
    // of its cell and climbs to the right. Without that centre SVG would turn it about the chart's
    // origin.
    if (slanted)
      out += formatText("<text x=\"%d\" y=\"%d\" transform=\"rotate(-60 %d %d)\" class=\"label\">", x, top - 6, x,
                        top - 6);
    else
      out += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"label\">", x, top - 8);
    out += escape(columns[c]) + "</text>";
  }
  return out;
}

// One row at `y`: its label, a cell per column, and the number of its questions at `right`.
std::string heatRow(const HeatRow& row, const std::vector<std::string>& columns, int left, int right, int y, int cell) {
  unsigned total = 0;
  // computeStats adds one answer for each question, so this sum is also the number of times the
  // item was asked.
  for (unsigned n : row.counts) total += n;
  std::string out = formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"end\" class=\"label\">", left - 6,
                               y + cell / 2 + 4) +
                    escape(row.label) + "</text>";
  for (size_t c = 0; c < columns.size(); ++c) {
    unsigned n = row.counts[c];
    // A row without answers gets share 0 and white cells instead of a division by zero.
    double share = total ? static_cast<double>(n) / total : 0.0;
    // An `own` of -1 matches no column, which leaves such a row entirely in the red scale.
    bool own = static_cast<int>(c) == row.own;
    int x = left + cell * static_cast<int>(c);
    out += formatText("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"%s\" class=\"cell\"><title>", x, y,
                      cell, cell, shade(own ? RIGHT_COLOUR : WRONG_COLOUR, share).c_str()) +
           escape(row.label) + " as " + escape(columns[c]) +
           formatText(": %u of %u (%.0f%%)</title></rect>", n, total, 100.0 * share);
    // Empty cells carry no figure, so the answers that did occur stand out; the tooltip still
    // gives the zero. Above half share the cell is dark enough to need white text, while exactly
    // half keeps the dark one.
    if (n)
      out += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"%s\">%u</text>", x + cell / 2,
                        y + cell / 2 + 4, share > 0.5 ? "light" : "dark", n);
  }
  return out + formatText("<text x=\"%d\" y=\"%d\" class=\"count\">%u</text>", right + 6, y + cell / 2 + 4, total);
}

// What each asked item was answered as: a cell green on the row's own column, red elsewhere,
// its shade the cell's share of the row's questions, whose number ends the row.
std::string heatMap(const std::string& id, const std::string& title, const std::vector<HeatRow>& rows,
                    const std::vector<std::string>& columns) {
  size_t longestColumn = 0, longestRow = 0;
  for (const std::string& c : columns) longestColumn = std::max(longestColumn, c.size());
  for (const HeatRow& r : rows) longestRow = std::max(longestRow, r.label.size());
  // Long column labels stand at a slant above their cells.
  bool slanted = longestColumn > 3;
  // The left margin grows with the longest row label, about 7 pixels a character: 10 characters
  // give 86.
  const int cell = 30, left = 16 + 7 * static_cast<int>(longestRow);
  // Makes room above the cells for slanted labels, so 6 characters give 66. The interval headings
  // are at most 3 characters long and stay upright with 40.
  const int top = slanted ? 30 + 6 * static_cast<int>(longestColumn) : 40;
  int right = left + cell * static_cast<int>(columns.size());
  // The extra 50 pixels hold the row totals that heatRow writes to the right of the last cell.
  int width = right + 50, height = top + cell * static_cast<int>(rows.size()) + 10;
  std::string out = formatText("<figure class=\"chart\" id=\"%s\"><figcaption>", id.c_str()) + escape(title) +
                    "</figcaption><p class=\"key\"><span class=\"swatch\" style=\"background:" + shade(RIGHT_COLOUR, 1) +
                    "\"></span>answered right <span class=\"swatch\" style=\"background:" + shade(WRONG_COLOUR, 1) +
                    "\"></span>taken for another; the deeper the shade, the larger the share of the row's "
                    "questions.</p>" + svgOpen(width, height);
  out += formatText("<text x=\"%d\" y=\"12\" class=\"label\">answered as</text>", left);
  out += formatText("<text x=\"%d\" y=\"%d\" class=\"count\">asked</text>", right + 6, top - 8);
  out += heatColumns(columns, left, top, cell, slanted);
  for (size_t r = 0; r < rows.size(); ++r)
    out += heatRow(rows[r], columns, left, right, top + cell * static_cast<int>(r), cell);
  return out + "</svg></figure>\n";
}

// The share right per day across the page. Dates are labelled from the latest back, each where
// it keeps clear of the one after it, so the latest always is and as many others as fit.
std::string dayChart(const JournalStats& s) {
  const int left = 40, top = 24, firstX = left + 20, lastX = PAGE_WIDTH - 24;
  std::string out = "<figure class=\"chart wide\" id=\"per-day\"><figcaption>Share right per day</figcaption>";
  // Has to come before the first and last day are read, as an empty map has neither.
  if (s.perDay.empty()) return out + "<p>No answers yet.</p></figure>\n";
  int64_t first = s.perDay.begin()->first, last = s.perDay.rbegin()->first;
  // Places days by the calendar, so a pause in practice shows as a gap. With days 100 to 110, day
  // 105 lies halfway at 60 + 508 = 568. A single day would divide by zero and goes to firstX
  // instead.
  auto xOf = [&](int64_t day) {
    if (last == first) return firstX;
    return firstX + static_cast<int>(std::lround(static_cast<double>(lastX - firstX) * static_cast<double>(day - first) /
                                                 static_cast<double>(last - first)));
  };
  int height = top + PLOT_HEIGHT + 44;
  out += svgOpen(PAGE_WIDTH, height) + shareAxis(left, PAGE_WIDTH - 8, top);
  std::string points, labels;
  // Pretends a label one spacing beyond the right edge, so the latest day, at lastX or further
  // left, passes the distance test below.
  int labelledX = lastX + DATE_LABEL_SPACING;
  for (auto at = s.perDay.rbegin(); at != s.perDay.rend(); ++at) {
    const auto& [day, t] = *at;
    int x = xOf(day);
    int y = top + PLOT_HEIGHT - static_cast<int>(std::lround(PLOT_HEIGHT * t.share()));
    points = formatText("%d,%d ", x, y) + points;
    out += formatText("<circle cx=\"%d\" cy=\"%d\" r=\"3.5\" fill=\"%s\"><title>%s: %u of %u right</title></circle>", x,
                      y, LINE_COLOUR, dateText(day).c_str(), t.right, t.asked);
    // Skips the labels only; the day's point and circle are already written. With days 20 pixels
    // apart, every second one is labelled, 40 pixels from the next.
    if (labelledX - x < DATE_LABEL_SPACING) continue;
    labelledX = x;
    // Cuts the year and its hyphen off the date text: "2026-01-31" becomes "01-31".
    labels += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"date\">%s</text>", x,
                         top + PLOT_HEIGHT + 16, dateText(day).substr(5).c_str());
    labels += formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"middle\" class=\"count\">%u</text>", x,
                         top + PLOT_HEIGHT + 30, t.asked);
  }
  out += labels + formatText("<text x=\"%d\" y=\"%d\" text-anchor=\"end\" class=\"count\">asked</text>", left - 4,
                             top + PLOT_HEIGHT + 30);
  out += formatText("<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"/>", points.c_str(),
                    LINE_COLOUR);
  return out + "</svg></figure>\n";
}

// --- [page] ----------------------------------------------------------------------------------------

const char* const PAGE_STYLE =
    "body{font-family:sans-serif;color:#222;background:#fff;margin:24px;max-width:1100px}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:8px 0}td,th{padding:2px 10px;text-align:right;border-bottom:1px solid #eee}"
    "td:first-child,th:first-child{text-align:left}#confusions td,#confusions th,#intervals td:nth-child(2),"
    "#intervals th:nth-child(2){text-align:left}#confusions td:last-child,#confusions th:last-child{text-align:right}"
    "caption{font-weight:bold;text-align:left}"
    ".chart{margin:12px 0;break-inside:avoid;page-break-inside:avoid}figcaption{font-weight:bold;margin-bottom:4px}"
    ".wide svg{max-width:100%;height:auto}.key{margin:2px 0 6px;font-size:13px;color:#444}"
    ".swatch{display:inline-block;width:12px;height:12px;margin:0 4px 0 8px;vertical-align:-1px}"
    "svg{font-size:11px;font-family:sans-serif}svg .grid{stroke:#ddd;stroke-width:1}svg .label{fill:#333}"
    "svg .date{fill:#333;font-size:10px}svg .count{fill:#777;font-size:10px}svg .cell{stroke:#eee}"
    "svg .light{fill:#fff}svg .dark{fill:#222}"
    ".row{display:flex;flex-wrap:wrap;gap:24px;align-items:flex-start}"
    "@media print{body{margin:0}*{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

// The order must follow tallyCells, which writes the figures under these headings.
const std::vector<std::string> TALLY_HEADINGS = {"asked", "right", "share"};

// `first` heads the name column, and the rows keep the order they come in. The id is written as it
// stands, and the style sheet refers to some table ids by name. An empty caption leaves the
// caption element out, as the table of periods does.
std::string tallyTable(const char* id, const std::string& caption, const std::string& first,
                       const std::vector<std::pair<std::string, Tally>>& rows) {
  std::vector<std::string> headings = {first};
  headings.insert(headings.end(), TALLY_HEADINGS.begin(), TALLY_HEADINGS.end());
  std::string out = formatText("<table id=\"%s\">", id);
  if (!caption.empty()) out += "<caption>" + escape(caption) + "</caption>";
  out += tableRow(headings, "th");
  for (const auto& [name, t] : rows) out += tallyCells(name, t);
  return out + "</table>";
}

// One loop fills the bars, the table and the heat-map rows, so the three show the same intervals
// in the same order and leave out those never asked.
std::string intervalSection(const JournalStats& s) {
  std::string out = "<h2>Intervals</h2>";
  std::vector<Bar> bars;
  std::string table = "<table id=\"intervals\">" +
                      tableRow({"semitones", "interval", "asked", "right", "share"}, "th");
  std::vector<HeatRow> rows;
  for (int i = 0; i < INTERVAL_ROWS; ++i) {
    const Tally& t = s.intervals[i];
    if (!t.asked) continue;
    bars.push_back({intervalColumn(i), t});
    table += tableRow({intervalColumn(i), intervalLabel(i), std::to_string(t.asked), std::to_string(t.right),
                       percentText(t)});
    // `own` can stay the interval's number although unasked rows are dropped, because the columns
    // below are listed in full: interval 7 has its right answers in column 7 whatever its place
    // among the rows.
    rows.push_back({intervalRowName(i), {s.intervalAnswers[i].begin(), s.intervalAnswers[i].end()}, i});
  }
  // The table begun above is simply abandoned here, so the section never shows headings without
  // rows.
  if (bars.empty()) return out + "<p>No interval questions yet.</p>\n";
  std::vector<std::string> columns;
  for (int c = 0; c < INTERVAL_COLUMNS; ++c) columns.push_back(intervalColumn(c));
  out += "<div class=\"row\">" + barChart("interval-bars", "Share right per interval (semitones)", bars) + table +
         "</table></div>\n";
  return out + heatMap("interval-confusion", "Intervals: what each was answered as", rows, columns);
}

std::string chordSection(const JournalStats& s) {
  std::string out = "<h2>Chords</h2>";
  if (s.chords.empty()) return out + "<p>No chord questions yet.</p>\n";
  std::vector<Bar> bars;
  std::vector<std::pair<std::string, Tally>> inOrder, byShare;
  // Looks up figures by the journal's spelling and uses chordName for display only; looking up by
  // the shown name could miss, or throw in at().
  for (const std::string& symbol : s.chordOrder) {
    bars.push_back({chordName(s, symbol), s.chords.at(symbol)});
    inOrder.push_back({chordName(s, symbol), s.chords.at(symbol)});
  }
  for (const std::string& symbol : chordsByShare(s)) byShare.push_back({chordName(s, symbol), s.chords.at(symbol)});
  out += "<div class=\"row\">" + barChart("chord-bars", "Share right per chord, in library order", bars) +
         tallyTable("chords", "In library order", "chord", inOrder) +
         tallyTable("chords-by-share", "Weakest first", "chord", byShare) + "</div>\n";
  // A chord chosen but never played gets a column of its own.
  std::vector<std::string> symbols = s.chordOrder;
  // Such symbols are appended after those of chordOrder, each once, so the first columns still run
  // parallel to the rows. The row number can then serve as `own` below.
  for (const auto& [asked, answers] : s.chordAnswers)
    for (const auto& [answered, n] : answers)
      if (std::find(symbols.begin(), symbols.end(), answered) == symbols.end()) symbols.push_back(answered);
  std::vector<std::string> columns;
  for (const std::string& symbol : symbols) columns.push_back(chordName(s, symbol));
  std::vector<HeatRow> rows;
  for (size_t r = 0; r < s.chordOrder.size(); ++r) {
    HeatRow row{chordName(s, s.chordOrder[r]), {}, static_cast<int>(r)};
    const auto& answers = s.chordAnswers.at(s.chordOrder[r]);
    // Fills one count for each column in column order, with 0 for a chord never chosen, as heatRow
    // requires.
    for (const std::string& other : symbols) row.counts.push_back(answers.count(other) ? answers.at(other) : 0);
    rows.push_back(row);
  }
  return out + heatMap("chord-confusion", "Chords: what each was answered as", rows, columns);
}

} // namespace

// Builds the whole page from the figures given, without reading a clock or a file, so equal input
// gives equal output. Weights appear only if addFocusWeights has already set focusWeak. The source
// name is escaped and joined on, not used as a format pattern, so a percent sign in it does no
// harm.
std::string statsPage(const JournalStats& s, const std::string& source) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<title>Vantor training report</title><style>";
  out += PAGE_STYLE;
  out += "</style></head><body>\n<h1>Vantor training report</h1>\n";
  out += "<p>" + escape(source) + formatText(": %zu exercises, %u answers", s.exercises, s.all.asked);
  if (!s.perDay.empty())
    out += ", " + dateText(s.perDay.begin()->first) + " to " + dateText(s.perDay.rbegin()->first);
  out += formatText("; %zu lines skipped. Report of %s.</p>\n", s.skippedLines, dateText(s.today).c_str());

  out += "<h2>Progress</h2>" +
         tallyTable("periods", "", "period", {{"Last 7 days", s.last7}, {"Last 30 days", s.last30}, {"All time", s.all}}) +
         "\n" + dayChart(s);
  out += intervalSection(s) + chordSection(s);

  if (s.focusWeak) {
    out += "<h2>Weights of the draw (focus=weak)</h2><p>Each item of the choice is drawn with the weight 1 + 4 &times; "
           "its share wrong over its last 20 questions; an item never asked weighs 3.</p><table id=\"weights\">" +
           tableRow({"item", "last questions", "wrong", "weight"}, "th");
    // Iterates over pointers, so neither list of rows is copied; intervals come first, then
    // chords, and items outside the choice are passed over because they are not drawn.
    for (const auto* rows : {&s.intervalWeights, &s.chordWeights})
      for (const FocusWeightRow& w : *rows)
        if (w.chosen)
          out += tableRow({w.name, std::to_string(w.seen), std::to_string(w.wrong), formatText("%.2f", w.weight)});
    out += "</table>\n";
  }
  out += "<h2>Most frequent confusions</h2><table id=\"confusions\">" +
         tableRow({"kind", "asked", "answered as", "times"}, "th");
  // Shows the default count of topConfusions, the same five at most as the text summary; with no
  // confusions only the headings remain.
  for (const Confusion& c : topConfusions(s)) out += tableRow({c.kind, c.asked, c.answered, std::to_string(c.count)});
  out += "</table>\n<h2>Devices and registers</h2><div class=\"row\">";
  std::vector<Bar> bars;
  for (const DeviceTally& d : s.perDevice) bars.push_back({d.name, d.tally});
  out += barChart("device-bars", "Share right per output device", bars);
  // The same vector serves both charts; without clearing it the devices would appear again among
  // the registers.
  bars.clear();
  // The map is sorted by octave, so the registers run from low to high.
  for (const auto& [octave, t] : s.perRegister) bars.push_back({registerName(octave), t});
  out += barChart("register-bars", "Share right per register (octave of the lower note or the root)", bars);
  return out + "</div>\n</body></html>\n";
}

} // namespace host
