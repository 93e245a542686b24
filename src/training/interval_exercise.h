// SPDX-License-Identifier: GPL-2.0-or-later
// Interval training: a sequence of random notes, and for each neighbouring pair the question how
// many semitones lie between them, answered by typing or with one of thirteen buttons.
#pragma once
#include <cstdint>

#include "training/training_settings.h"

// What askInterval asks about: two neighbouring drawn notes, or the roots of two chords.
constexpr uint8_t ASK_NOTES = 0;
constexpr uint8_t ASK_CHORD_ROOTS = 1;

// Plays one exercise, asks its questions and returns right answers in the low byte and wrong
// answers in the high byte.
uint16_t playIntervalExercise(TrainingSettings& settings);

// Plays the drawn notes of the exercise as it first played them; false when the user asked the
// program to close meanwhile.
bool playIntervalNotes(const TrainingSettings& settings);

// ASK_NOTES: the interval from drawn note `index` to `index` + 1; ASK_CHORD_ROOTS: from root
// `index` - 1 to `index` (index at least 1). Counts the answer and shows the verdict.
void askInterval(TrainingSettings& settings, uint8_t kind, uint8_t index);
