// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/training_settings.h"

// Filled from the configuration at start-up; nothing is armed until the setup dialog says Ok.
TrainingSettings trainingSettings;
