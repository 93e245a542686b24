// SPDX-License-Identifier: GPL-2.0-or-later
// The program's 16 colours and the operations on the DAC: load, fade in, fade out, black.
#pragma once
#include <cstdint>

constexpr int PALETTE_COLOURS = 16;
// Red, green, blue of each colour, 6-bit DAC values, in colour order.
constexpr int PALETTE_BYTES = 3 * PALETTE_COLOURS;
extern const uint8_t PALETTE[PALETTE_BYTES];

// The 16 colours at once: entries 0..7 into DAC registers 0..7, entries 8..15 into 56..63.
void setPalette(const uint8_t* table);
// From black to the table in 13 steps, one per vertical retrace.
void fadeIn(const uint8_t* table);
// From the table to black in 13 steps, then every DAC register black.
void fadeOut(const uint8_t* table);
// All 256 DAC registers black.
void blackPalette();
