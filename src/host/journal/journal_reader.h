// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the training journal the program keeps in C:\VANTOR\JOURNAL.TXT: one exercise a line,
// tab-separated. A line that is damaged or not of the journal (the header, a note, a cut-off
// record) is counted and skipped, never fatal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One judged question of an exercise.
struct JournalQuestion {
  bool chord = false;
  int semitones = 0;      // interval questions: as judged, signed
  std::string chordAsked; // chord questions: the symbol played
  bool answerGiven = true;
  int answerSemitones = 0;   // interval questions: typed or clicked
  std::string chordAnswered; // chord questions: the symbol chosen
  bool right = false;
  int lowNote = -1; // the register: the lower note of an interval, a chord's root
};

struct JournalRecord {
  int64_t time_s = 0; // the PC's local calendar, seconds since 1970
  std::string session;
  uint16_t seed = 0;
  unsigned exercise = 0;
  bool chords = false;
  std::string device;
  int deviceNumber = -1; // the program's number of the device word, -1 for a word it has no device for
  std::string mode; // "keyboard", "mouse", or for chords chosen both ways "mixed"
  std::vector<JournalQuestion> questions;
};

struct Journal {
  std::vector<JournalRecord> records;
  size_t skippedLines = 0; // damaged or foreign lines, the header not counted
};

// False when the line is no journal record; `record` is then unspecified.
bool parseJournalLine(std::string_view line, JournalRecord& record);

Journal readJournal(std::string_view text);

// DIR/VANTOR/JOURNAL.TXT of drive C: mapped to DIR, its names matched as DOS matches them
// (case-insensitively); empty when there is none.
std::string findJournalFile(const std::string& driveC);

// The host file of a full DOS path on drive C: ("C:\\VANTOR\\STANDARD.CRD"), its names matched
// case-insensitively; empty when the path is on another drive, climbs out or names nothing.
std::string findOnDriveC(const std::string& driveC, const std::string& dosPath);

// The chord symbols, in library order, of the library the program trains with when it starts on
// drive C:: the CRD file VANTOR.CFG names, or else C:\\VANTOR\\STANDARD.CRD; empty when neither
// is a library the program takes.
std::vector<std::string> trainingLibrarySymbols(const std::string& driveC);

// A chord symbol as the journal writes it: a blank, tab, comma, quote or non-ASCII character
// becomes "_", an empty symbol is "_".
std::string journalSymbol(std::string_view symbol);

// Days since 1970 of a calendar time.
inline int64_t dayOf(int64_t time_s) { return time_s >= 0 ? time_s / 86400 : (time_s - 86399) / 86400; }
// "2026-01-31" for a day since 1970.
std::string dateText(int64_t day);

} // namespace host
