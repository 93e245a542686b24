// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's choose dialogs, opened from the training setup dialog: the thirteen intervals
// with their direction and sound, or the library's chords, as check boxes. Ok keeps the choice and
// writes PRACTICE.CFG when it changed; Cancel leaves the choice as it was.
#pragma once
#include <cstdint>

#include "training/training_settings.h"

// Whether the choice of the training kind fits the setup's range and count: something can be
// drawn from it.
bool practiceChoiceFits(const TrainingSettings& settings, uint8_t kind);

void openIntervalChoice(const TrainingSettings& settings);
void openChordChoice(const TrainingSettings& settings);

// The text the dialogs show when the choice fits nothing.
extern const char* const NOTHING_FITS;
