// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen: panels, icons, meters, menu buttons and MIDI fields, and the menu loop.
#pragma once
#include "ui/meter.h"

// The two meters of the ear training, kept by the main screen for the whole run.
extern LevelMeter wrongMeter; // left, grows in colour 14
extern LevelMeter rightMeter; // right, grows in colour 10

constexpr uint8_t WRONG_METER_COLOUR = 14;
constexpr uint8_t RIGHT_METER_COLOUR = 10;

// The two lines of program information, shown at start-up and in the information panel.
extern const char* const PROGRAM_INFORMATION[2];

// Builds the screen and runs the menu loop; does not return (the program ends through shutDown).
[[noreturn]] void runMainScreen();
