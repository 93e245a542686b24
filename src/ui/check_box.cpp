// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/check_box.h"

#include "graphics/text.h"
#include "machine/mouse.h"
#include "ui/widget.h"

namespace {

constexpr uint8_t GLYPH_UNCHECKED = 2;
constexpr uint8_t GLYPH_CHECKED = 3;

} // namespace

void initCheckBox(CheckBox& box, uint16_t x, uint16_t y, uint8_t state) {
  box.x = x;
  box.y = y;
  setChecked(box, state);
}

void setChecked(CheckBox& box, uint8_t state) {
  box.state = state ? 1 : 0;
  drawGlyph(box.state ? GLYPH_CHECKED : GLYPH_UNCHECKED, box.x, box.y, COLOUR_BLACK, COLOUR_LIGHT_GREY);
}

void toggleChecked(CheckBox& box) { setChecked(box, box.state == 0 ? 1 : 0); }

bool checkBoxClicked(const CheckBox& box) {
  return clickInside(box.x, box.y, box.x + 8, box.y + 16) != 0;
}
