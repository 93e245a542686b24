// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's draw: notes of a range joined only by the chosen intervals in the chosen
// direction, and chords only from the chosen ones of the library.
#pragma once
#include <cstdint>

#include "chords/chord_library.h"
#include "training/practice_settings.h"

// Whether a sequence of `intervals` steps of the choice fits in the range low..high (either way
// round).
bool practiceIntervalsFit(const PracticeSettings& settings, uint8_t low, uint8_t high, unsigned intervals);

// Draws `intervals` + 1 notes into `notes`: the first from the range, each next at a chosen
// distance and direction that stays in it; every chosen distance equally likely, and for `both`
// either direction. False, with nothing drawn, when nothing fits.
bool drawPracticeNotes(const PracticeSettings& settings, uint8_t low, uint8_t high, unsigned intervals,
                       uint8_t* notes);

// The library's slots that may be asked, in order; their count.
uint8_t practiceChordSlots(const PracticeSettings& settings, const ChordLibrary& library, uint8_t* slots);

// One of the `count` chosen slots: evenly, or by each chord's weight with focus=weak.
uint8_t drawPracticeChord(const PracticeSettings& settings, const ChordLibrary& library, const uint8_t* slots,
                          uint8_t count);
