// SPDX-License-Identifier: GPL-2.0-or-later
// Chord training: chords of the library on random roots, each to be named from the library's
// list, with the interval between neighbouring roots asked as well.
#pragma once
#include <cstdint>

#include "training/training_settings.h"

// The most chords one exercise plays.
constexpr uint8_t MAX_EXERCISE_CHORDS = 5;

// Plays one exercise, asks its questions and returns right answers in the low byte and wrong
// answers in the high byte.
uint16_t playChordExercise(TrainingSettings& settings);

// Plays `count` chords of the library's `slots` on the drawn roots as an exercise does; false when
// the user asked the program to close meanwhile.
bool playExerciseChords(const TrainingSettings& settings, const uint8_t* slots, unsigned count);
