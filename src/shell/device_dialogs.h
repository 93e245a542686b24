// SPDX-License-Identifier: GPL-2.0-or-later
// The output-device and input-mode dialogs: columns of check boxes used as one-of-many choices.
#pragma once

// Changes trainingSettings.outputDevice at the moment a box is clicked; Ok, Enter or Esc closes.
void runOutputDeviceDialog();
// Changes trainingSettings.answerMode the same way.
void runInputModeDialog();
