// SPDX-License-Identifier: GPL-2.0-or-later
// Check boxes: one 8 x 16 glyph cell that shows on or off. A dialog makes a one-of-many group of
// them by clearing the old choice and setting the new one.
#pragma once
#include <cstdint>

struct CheckBox {
  uint16_t x;
  uint16_t y; // VRAM row
  uint8_t state; // 0 or 1
};

void initCheckBox(CheckBox& box, uint16_t x, uint16_t y, uint8_t state);
// Glyph 2 (off) or 3 (on), black on a light grey cell.
void setChecked(CheckBox& box, uint8_t state);
void toggleChecked(CheckBox& box);
// The sensitive area is one column and one row larger than the glyph cell.
bool checkBoxClicked(const CheckBox& box);
