// SPDX-License-Identifier: GPL-2.0-or-later
// The progress report over a training journal: the figures, a plain-text summary for the
// terminal, and one self-contained HTML page with its charts as inline SVG (stats_report_page.cpp).
// Devices, intervals and chords carry the names the program shows for them.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/journal/journal_reader.h"

namespace host {

struct Tally {
  unsigned asked = 0, right = 0;
  void add(bool isRight) { ++asked, right += isRight; }
  double share() const { return asked ? static_cast<double>(right) / asked : 0.0; }
};

// Interval rows and columns: 0..12 semitones, 13 beyond an octave; the answer column 14 is "no
// answer" (Esc in the "Mouse" window).
constexpr int INTERVAL_ROWS = 14;
constexpr int INTERVAL_COLUMNS = 15;

struct Confusion {
  const char* kind; // "interval" or "chord"
  std::string asked, answered;
  unsigned count;
};

struct DeviceTally {
  std::string name; // the program's name, or the journal's word for a device it has none for
  Tally tally;
};

// An item's weight in the draw with focus=weak, and what it comes from.
struct FocusWeightRow {
  std::string name;
  bool chosen = true; // within PRACTICE.CFG's choice
  unsigned wrong = 0, seen = 0; // of its last 20 questions
  double weight = 0;
};

struct JournalStats {
  size_t exercises = 0, skippedLines = 0;
  int64_t today = 0; // the day the report looks back from
  std::array<Tally, INTERVAL_ROWS> intervals{};
  std::array<std::array<unsigned, INTERVAL_COLUMNS>, INTERVAL_ROWS> intervalAnswers{};
  // Chords by their symbol as the journal writes it: in library order, then those the library
  // lacks in the order first asked.
  std::vector<std::string> chordOrder;
  std::map<std::string, std::string> chordNames; // the symbol as the library spells it, where known
  std::map<std::string, Tally> chords;
  std::map<std::string, std::map<std::string, unsigned>> chordAnswers; // asked, chosen: times
  std::map<int64_t, Tally> perDay;
  std::vector<DeviceTally> perDevice; // in the program's device order, unknown words after
  std::map<int, Tally> perRegister;   // by octave of the lower note
  Tally all, last7, last30;
  // With focus=weak in PRACTICE.CFG: the intervals 0..12 and the chords of chordOrder.
  bool focusWeak = false;
  std::vector<FocusWeightRow> intervalWeights, chordWeights;
};

// `now_s` is the PC's calendar: the last 7 and 30 days end on its day. `library` is the symbols
// of the chord library, in its order (trainingLibrarySymbols).
JournalStats computeStats(const Journal& journal, int64_t now_s, const std::vector<std::string>& library = {});

// The weights practice mode draws by with focus=weak, from the journal's text as the program reads
// it and PRACTICE.CFG's text (nothing is added unless it says focus=weak).
void addFocusWeights(JournalStats& stats, const std::string& journalText, const std::string& practiceText);

// The five most frequent wrong answers, intervals and chords together, most frequent first.
std::vector<Confusion> topConfusions(const JournalStats& stats, size_t count = 5);

// The chords of chordOrder by share right, weakest first; ties by more questions, then library order.
std::vector<std::string> chordsByShare(const JournalStats& stats);

std::string statsSummary(const JournalStats& stats, const std::string& source);
std::string statsPage(const JournalStats& stats, const std::string& source);

// The interval's name as the program's answer windows show it, by row: "Unison", "a Semitone/Minor
// 2nd", ..., "Out Of Range"; and its column heading, "0".."12", ">12", "Esc".
const char* intervalLabel(int row);
const char* intervalColumn(int column);
// The row's semitones and name: "6 an Aug.4th/Dim.5th".
std::string intervalRowName(int row);
// A chord symbol of the journal as the library spells it.
std::string chordName(const JournalStats& stats, const std::string& symbol);
// The register's name: "c5-b5".
std::string registerName(int octave);
// "75.0%", or "-" for nothing asked.
std::string percentText(const Tally& t);
// printf into a std::string (at most 511 characters).
std::string formatText(const char* pattern, ...);

} // namespace host
