// SPDX-License-Identifier: GPL-2.0-or-later
// The training journal: with the option word `journal`, every judged exercise adds one line to
// JOURNAL.TXT beside the program — when, which training, device and answer mode, the notes played,
// what was asked, what was answered, the verdicts and the seed of the training's random draw.
// Without the word the hooks below only collect, and nothing is written.
#pragma once
#include <cstdint>

#include "chords/chord_library.h"
#include "training/training_settings.h"

// The first line of a new journal; every other line is one exercise with these tab-separated
// fields.
extern const char* const JOURNAL_HEADER;

// The seed of a training armed now: the low 16 bits of the calendar time in seconds, or the seed
// given with the option word `seed`. Starts a new session of the journal.
uint16_t trainingSeed();

// An exercise begins: nothing of the last one is kept.
void journalExerciseStarted();
// An interval question judged: the semitones it was judged by, the answer (none for Esc in the
// "Mouse" window) and the verdict.
void journalInterval(int semitones, bool given, int answer, bool right, AnswerMode answeredBy);
// A chord question judged: the chord played on `root`, the one chosen, how it was chosen from the
// list (a key or a click) and the verdict.
void journalChord(uint8_t root, const Chord& played, const Chord& chosen, AnswerMode chosenBy, bool right);
// A chord question answered on a MIDI keyboard with keys that are no chord of the list: wrong, and
// the keys (`notes`, "c5+e5+g#5") stand as the answer.
void journalChordPlayed(uint8_t root, const Chord& played, const char* notes);
// The exercise is over: its line goes to the journal when the journal is on and anything was judged.
void journalExerciseEnded(const TrainingSettings& settings);

// A calendar time (seconds since 1970) as a date of the Gregorian calendar and a time of day.
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime civilTime(int64_t seconds);

// The journal's device words ("speaker", "mpu401", ...), by device number.
extern const char* const JOURNAL_DEVICE_NAMES[6];

// A chord's symbol as the journal writes it: characters that would split a field or an item
// become "_"; `out` holds CHORD_SYMBOL_SIZE + 1 bytes.
void journalSymbol(const Chord& chord, char* out);

// The journal's line of the exercise collected so far, without its line end; exposed for tests.
const char* journalLine(const TrainingSettings& settings);
