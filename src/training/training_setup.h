// SPDX-License-Identifier: GPL-2.0-or-later
// The training setup dialog: edits the settings of interval or chord training and, with Ok, arms
// that training so that Enter or a right click on the main screen plays the next exercise.
#pragma once
#include <cstdint>

#include "training/training_settings.h"

// Runs the dialog for `kind` (TrainingKind) until Ok, Cancel or a request to close the program.
// Every edit is stored at once; only Ok arms the training.
void openTrainingSetup(TrainingSettings& settings, uint8_t kind);
