// SPDX-License-Identifier: GPL-2.0-or-later
// The progress report over a training journal: the figures, a plain-text summary for the
// terminal, and one self-contained HTML page with its charts as inline SVG.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/journal_reader.h"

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
  std::string asked, answered;
  unsigned count;
};

struct JournalStats {
  size_t exercises = 0, skippedLines = 0;
  int64_t today = 0; // the day the report looks back from
  std::array<Tally, INTERVAL_ROWS> intervals{};
  std::array<std::array<unsigned, INTERVAL_COLUMNS>, INTERVAL_ROWS> intervalAnswers{};
  std::vector<std::string> chordOrder; // symbols in the order they were first asked
  std::map<std::string, Tally> chords;
  std::map<std::string, std::map<std::string, unsigned>> chordAnswers;
  std::map<int64_t, Tally> perDay;
  std::map<std::string, Tally> perDevice;
  std::map<int, Tally> perRegister; // by octave of the lower note
  Tally all, last7, last30;
};

// `now_s` is the PC's calendar: the last 7 and 30 days end on its day.
JournalStats computeStats(const Journal& journal, int64_t now_s);

// The five most frequent wrong answers, intervals and chords together, most frequent first.
std::vector<Confusion> topConfusions(const JournalStats& stats, size_t count = 5);

std::string statsSummary(const JournalStats& stats, const std::string& source);
std::string statsPage(const JournalStats& stats, const std::string& source);

// The interval's name in the report, by row: "Unison", "Minor 3rd", ..., "Beyond an octave".
const char* intervalLabel(int row);

} // namespace host
