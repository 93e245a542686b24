// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's settings: which intervals may be asked, their direction and sound, and which
// chords of the library. They live in PRACTICE.CFG beside the program, key=value lines with DOS
// line ends, read at start and written when the choose dialogs change them; without the option
// word `practice` nothing of them is read or written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "chords/chord_library.h"

enum PracticeDirection : uint8_t { DIRECTION_BOTH = 0, DIRECTION_UP = 1, DIRECTION_DOWN = 2 };
enum PracticeSound : uint8_t { SOUND_MELODIC = 0, SOUND_HARMONIC = 1 };
enum PracticeFocus : uint8_t { FOCUS_EVEN = 0, FOCUS_WEAK = 1 };

// Distances 0..12 semitones; bit d set when d may be asked.
constexpr uint16_t ALL_INTERVALS = 0x1FFF;
constexpr int PRACTICE_INTERVALS = 13;

struct PracticeSettings {
  uint16_t intervals;
  uint8_t direction; // PracticeDirection
  uint8_t sound;     // PracticeSound
  bool allChords;    // every chord of the library, whatever it holds
  uint8_t chordCount;
  char chords[MAX_CHORDS][CHORD_SYMBOL_SIZE]; // the symbols chosen when not allChords
  uint8_t focus;                              // PracticeFocus: how the journal weighs the draw
  uint8_t thru;                               // 1: keys played on a MIDI keyboard sound while held
};

extern PracticeSettings practiceSettings;

PracticeSettings defaultPracticeSettings();

// What one line did.
enum PracticeLineResult : uint8_t {
  PRACTICE_LINE_TAKEN,       // a known key with a good value
  PRACTICE_LINE_EMPTY,       // blank or a comment (#): nothing to say
  PRACTICE_LINE_UNKNOWN_KEY, // ignored
  PRACTICE_LINE_BAD_VALUE,   // ignored: the key keeps its default
};

// One line without its line end; a bad value leaves the setting as it was.
PracticeLineResult readPracticeLine(PracticeSettings& settings, const char* line, size_t length);

// A whole file's text into settings that start from the defaults; `say` is called once for each
// ignored line with a text for the user that names it.
void readPracticeText(PracticeSettings& settings, const char* text, size_t length,
                      void (*say)(const char* complaint));

// The file's text; the length written, 0 when it does not fit.
size_t writePracticeText(const PracticeSettings& settings, char* out, size_t size);

// PRACTICE.CFG read through DOS into practiceSettings (defaults when it is missing); each ignored
// line said once on stderr.
void loadPracticeSettings();
// practiceSettings written to PRACTICE.CFG through DOS; a file result code.
int savePracticeSettings();

// Whether a chord of the library may be asked.
bool practiceChordChosen(const PracticeSettings& settings, const Chord& chord);
