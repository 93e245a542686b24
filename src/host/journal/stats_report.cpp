// SPDX-License-Identifier: GPL-2.0-or-later
// [names] the program's names for intervals, devices and chords · [figures] computeStats,
// topConfusions, chordsByShare · [summary] the terminal text.
#include "host/journal/stats_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "sound/note_interface.h"
#include "training/note_names.h"
#include "training/practice_focus.h"
#include "training/practice_settings.h"

namespace host {

// Counts the parsed journal and renders the counts as text. computeStats makes one pass over the
// records, then orders the chords and devices; topConfusions, chordsByShare and statsSummary only
// read what it left. Chord figures are keyed by the journal's spelling and walked through
// chordOrder, while chordName turns a key into the shown name at the last moment. addFocusWeights
// walks chordOrder too, so it has to run after computeStats and before any output that should show
// weights.
static_assert(INTERVAL_ROWS == INTERVAL_NAMES_COUNT, "a report row for every name the program has");

namespace {

constexpr const char* const INTERVAL_COLUMN_HEADINGS[INTERVAL_COLUMNS] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", ">12", "Esc"};
constexpr const char* const NO_ANSWER = "no answer";

// Drops the direction and folds wide intervals together: 7 and -7 both give 7, 13 and 19 both give
// 13. Used for answers as well, it never yields column 14, which stays free for "no answer".
int intervalRow(int semitones) { return std::min(std::abs(semitones), INTERVAL_ROWS - 1); }

// Plain ASCII from blank to tilde, and at least one character. A byte above 127 fails whether char
// is signed (below blank) or unsigned (above tilde).
bool printable(const std::string& text) {
  for (char c : text)
    if (c < ' ' || c > '~') return false;
  return !text.empty();
}

} // namespace

// --- [names] ---------------------------------------------------------------------------------------

std::string formatText(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// The dash keeps "nothing asked" apart from a real 0.0%, since share() returns 0 for both.
std::string percentText(const Tally& t) { return t.asked ? formatText("%.1f%%", 100.0 * t.share()) : "-"; }

// Out-of-range rows are clamped, so 14 would get the last interval's name; topConfusions therefore
// tests for the no-answer column before it calls this.
const char* intervalLabel(int row) { return INTERVAL_NAMES[std::clamp(row, 0, INTERVAL_ROWS - 1)]; }

const char* intervalColumn(int column) { return INTERVAL_COLUMN_HEADINGS[std::clamp(column, 0, INTERVAL_COLUMNS - 1)]; }

std::string intervalRowName(int row) { return formatText("%s %s", intervalColumn(row), intervalLabel(row)); }

std::string chordName(const JournalStats& s, const std::string& symbol) {
  auto at = s.chordNames.find(symbol);
  return at == s.chordNames.end() ? symbol : at->second;
}

// The octave is the note number divided by 12, so note 60 falls under 5 and reads "c5-b5".
std::string registerName(int octave) { return formatText("c%d-b%d", octave, octave); }

// --- [figures] -------------------------------------------------------------------------------------

namespace {

// Finds or adds the tally of the record's device. Records with a valid device number meet under
// the program's name whatever word they carry. The reference points into the vector and lasts only
// until the next device is added, so computeStats fetches it anew for each record.
Tally& deviceTally(std::vector<DeviceTally>& devices, const JournalRecord& r) {
  std::string name = r.deviceNumber >= 0 && r.deviceNumber < DEVICE_COUNT ? DEVICE_NAMES[r.deviceNumber] : r.device;
  for (DeviceTally& d : devices)
    if (d.name == name) return d.tally;
  return devices.emplace_back(DeviceTally{name, {}}).tally;
}

// Unknown devices share the rank DEVICE_COUNT, so the stable sort puts them last in the order they
// were first met.
int deviceRank(const std::string& name) {
  for (int d = 0; d < DEVICE_COUNT; ++d)
    if (name == DEVICE_NAMES[d]) return d;
  return DEVICE_COUNT;
}

// The library's symbols first, in its order; a journal symbol two library symbols share keeps
// its own spelling, since it cannot say which it was.
void orderChords(JournalStats& s, const std::vector<std::string>& library, const std::vector<std::string>& firstAsked) {
  for (const std::string& symbol : library) {
    std::string written = journalSymbol(symbol);
    auto [at, added] = s.chordNames.try_emplace(written, printable(symbol) ? symbol : written);
    // Two symbols written alike: "C 7" and "C,7" both become "C_7", so the second one resets the
    // shown name to "C_7". A symbol merely repeated in the library keeps its name.
    if (!added && at->second != symbol) at->second = written;
    // Only chords that were asked enter the order, and the search keeps a spelling shared by two
    // library symbols from entering twice.
    if (s.chords.count(written) && std::find(s.chordOrder.begin(), s.chordOrder.end(), written) == s.chordOrder.end())
      s.chordOrder.push_back(written);
  }
  // After this step chordOrder holds each key of s.chords once, which the later calls of chords.at
  // rely on.
  for (const std::string& symbol : firstAsked)
    if (std::find(s.chordOrder.begin(), s.chordOrder.end(), symbol) == s.chordOrder.end()) s.chordOrder.push_back(symbol);
}

} // namespace

JournalStats computeStats(const Journal& journal, int64_t now_s, const std::vector<std::string>& library) {
  JournalStats s;
  s.exercises = journal.records.size();
  s.skippedLines = journal.skippedLines;
  s.today = dayOf(now_s);
  std::vector<std::string> firstAsked;
  for (const JournalRecord& r : journal.records) {
    int64_t day = dayOf(r.time_s);
    // Zero for today and negative for a record dated after it; such a record misses both windows
    // but still counts in the totals and its own day.
    int64_t age = s.today - day;
    Tally& perDay = s.perDay[day];
    Tally& perDevice = deviceTally(s.perDevice, r);
    for (const JournalQuestion& q : r.questions) {
      if (q.chord) {
        auto [at, added] = s.chords.try_emplace(q.chordAsked);
        // Only the first question on a symbol reports it as added, so firstAsked has no
        // duplicates.
        if (added) firstAsked.push_back(q.chordAsked);
        at->second.add(q.right);
        ++s.chordAnswers[q.chordAsked][q.chordAnswered];
      } else {
        int row = intervalRow(q.semitones);
        s.intervals[row].add(q.right);
        int column = q.answerGiven ? intervalRow(q.answerSemitones) : INTERVAL_COLUMNS - 1;
        ++s.intervalAnswers[row][column];
      }
      s.all.add(q.right);
      // Ages 0 to 6 count: with today as day 100, the window is days 94 to 100.
      if (age >= 0 && age < 7) s.last7.add(q.right);
      if (age >= 0 && age < 30) s.last30.add(q.right);
      perDay.add(q.right);
      perDevice.add(q.right);
      // The test matters because -1 / 12 is 0 in integer division, which would count an unknown
      // note in octave 0.
      if (q.lowNote >= 0) s.perRegister[q.lowNote / 12].add(q.right);
    }
  }
  // Has to follow the loop, as it looks up in s.chords which library symbols were asked.
  orderChords(s, library, firstAsked);
  std::stable_sort(s.perDevice.begin(), s.perDevice.end(),
                   [](const DeviceTally& a, const DeviceTally& b) { return deviceRank(a.name) < deviceRank(b.name); });
  return s;
}

std::vector<Confusion> topConfusions(const JournalStats& s, size_t count) {
  std::vector<Confusion> all;
  for (int row = 0; row < INTERVAL_ROWS; ++row)
    for (int column = 0; column < INTERVAL_COLUMNS; ++column) {
      unsigned n = s.intervalAnswers[row][column];
      // Right answers sit on the diagonal; so do wrong ones beyond an octave, which name no interval.
      if (n == 0 || column == row) continue;
      all.push_back({"interval", intervalLabel(row), column == INTERVAL_COLUMNS - 1 ? NO_ANSWER : intervalLabel(column), n});
    }
  for (const std::string& asked : s.chordOrder) {
    auto answers = s.chordAnswers.find(asked);
    if (answers == s.chordAnswers.end()) continue;
    // Compares journal spellings, not shown names.
    for (const auto& [answered, n] : answers->second)
      if (asked != answered) all.push_back({"chord", chordName(s, asked), chordName(s, answered), n});
  }
  // Stable, so equal counts stay as collected: intervals by row first, then chords in chordOrder.
  std::stable_sort(all.begin(), all.end(), [](const Confusion& a, const Confusion& b) { return a.count > b.count; });
  if (all.size() > count) all.resize(count);
  return all;
}

// For 3 of 4 against 1 of 2 the products are 3 x 2 = 6 and 1 x 4 = 4, so the second chord comes
// first. 1 of 2 and 2 of 4 tie at 4, and the one asked four times leads. The 64-bit products
// cannot overflow, and the stable sort leaves full ties in chordOrder.
std::vector<std::string> chordsByShare(const JournalStats& s) {
  std::vector<std::string> out = s.chordOrder;
  std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
    const Tally &ta = s.chords.at(a), &tb = s.chords.at(b);
    // Compared as cross products, so equal shares are equal exactly.
    uint64_t left = uint64_t{ta.right} * tb.asked, right = uint64_t{tb.right} * ta.asked;
    return left != right ? left < right : ta.asked > tb.asked;
  });
  return out;
}

void addFocusWeights(JournalStats& s, const std::string& journalText, const std::string& practiceText) {
  PracticeSettings settings;
  readPracticeText(settings, practiceText.data(), practiceText.size(), [](const char*) {});
  s.focusWeak = settings.focus == FOCUS_WEAK;
  // Without focus=weak the weight lists stay as they were and the journal text is not parsed.
  if (!s.focusWeak) return;
  FocusRecord record;
  startFocusText(record);
  addFocusText(record, journalText.data(), journalText.size());
  finishFocusText(record);
  // focusWeight counts in hundredths: 300 is shown as 3.00.
  auto row = [](const std::string& name, bool chosen, const FocusItem& item) {
    return FocusWeightRow{name, chosen, focusWrong(item), item.seen, focusWeight(item) / 100.0};
  };
  s.intervalWeights.clear();
  // Bit d of settings.intervals says whether the interval of d semitones is chosen; the shift
  // binds tighter than the mask.
  for (int d = 0; d < PRACTICE_INTERVALS; ++d)
    s.intervalWeights.push_back(row(intervalRowName(d), settings.intervals >> d & 1, record.intervals[d]));
  s.chordWeights.clear();
  for (const std::string& symbol : s.chordOrder) {
    // Stays zeroed, thus with nothing seen, when the record does not hold the chord.
    FocusItem item{};
    for (uint8_t i = 0; i < record.chordCount; ++i)
      if (symbol == record.chordSymbols[i]) item = record.chords[i];
    bool chosen = settings.allChords;
    // The settings carry the symbol as typed there, so it is put into journal spelling before the
    // comparison.
    for (int i = 0; i < settings.chordCount && !chosen; ++i) chosen = journalSymbol(settings.chords[i]) == symbol;
    s.chordWeights.push_back(row(chordName(s, symbol), chosen, item));
  }
}

// --- [summary] -------------------------------------------------------------------------------------

std::string statsSummary(const JournalStats& s, const std::string& source) {
  std::string out = "Training journal " + source + "\n";
  out += formatText("%zu exercises, %u answers, %zu lines skipped", s.exercises, s.all.asked, s.skippedLines);
  // The map is sorted by day, so its ends are the earliest and latest days.
  if (!s.perDay.empty())
    out += ", " + dateText(s.perDay.begin()->first) + " to " + dateText(s.perDay.rbegin()->first);
  out += "\n";
  // The column widths here must match those in row below, or headings and figures drift apart.
  auto heading = [&](const char* name) { out += formatText("\n  %-26s %7s %7s %8s\n", name, "asked", "right", "share"); };
  auto row = [&](const std::string& name, const Tally& t) {
    out += formatText("  %-26s %7u %7u %8s\n", name.c_str(), t.asked, t.right, percentText(t).c_str());
  };
  heading("Interval");
  for (int i = 0; i < INTERVAL_ROWS; ++i)
    if (s.intervals[i].asked) row(intervalRowName(i), s.intervals[i]);
  if (!s.chords.empty()) {
    heading("Chord, in library order");
    for (const std::string& symbol : s.chordOrder) row(chordName(s, symbol), s.chords.at(symbol));
    heading("Chord, weakest first");
    for (const std::string& symbol : chordsByShare(s)) row(chordName(s, symbol), s.chords.at(symbol));
  }
  if (s.focusWeak) {
    out += "\nWeights of the draw (focus=weak): 1 + 4 x share wrong of the last 20 questions; never asked 3\n";
    out += formatText("  %-26s %7s %7s %8s\n", "Item", "last", "wrong", "weight");
    for (const auto* rows : {&s.intervalWeights, &s.chordWeights})
      for (const FocusWeightRow& w : *rows)
        if (w.chosen) out += formatText("  %-26s %7u %7u %8.2f\n", w.name.c_str(), w.seen, w.wrong, w.weight);
  }
  out += "\nMost frequent confusions\n";
  std::vector<Confusion> top = topConfusions(s);
  if (top.empty()) out += "  none\n";
  else out += formatText("  %-9s %-22s %-22s %6s\n", "Kind", "Asked", "answered as", "times");
  for (const Confusion& c : top)
    out += formatText("  %-9s %-22s %-22s %6u\n", c.kind, c.asked.c_str(), c.answered.c_str(), c.count);
  heading("Device");
  for (const DeviceTally& d : s.perDevice) row(d.name, d.tally);
  heading("Register (low note, root)");
  for (const auto& [octave, t] : s.perRegister) row(registerName(octave), t);
  heading("Period");
  row("Last 7 days", s.last7);
  row("Last 30 days", s.last30);
  row("All time", s.all);
  return out;
}

} // namespace host
