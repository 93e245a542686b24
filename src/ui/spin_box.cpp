// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/spin_box.h"


#include "graphics/text.h"
#include "machine/mouse.h"

namespace {

// A right press takes the large step; a left or a middle press the small one.
uint8_t stepOfPress(const SpinBox& spin) {
  return (mouse.lastButtons & 0x02) ? spin.largeStep : spin.smallStep;
}

} // namespace

void initSpinBox(SpinBox& spin, uint16_t x, uint16_t y, uint8_t n, uint8_t value, uint8_t smallStep,
                 uint8_t largeStep, uint8_t min, uint8_t max, const char* format, ...) {
  spin.value = value;
  spin.smallStep = smallStep;
  spin.largeStep = largeStep;
  spin.max = max;
  spin.min = min;
  FORMAT_ARGUMENTS(text, format);

  spin.box.hotkey = 0;
  WidgetRect& r = spin.box.rect;
  sunkenBox(r, x, y, x + 8 * n + 6, y + 21, 2);
  showValueText(spin.box, COLOUR_LIGHT_BLUE, TRANSPARENT_BACKGROUND, text);
  int middle = (r.y2 - r.y1) / 2;
  arrowButton(spin.up, r.x2 + 4, r.y1, r.x2 + 14, r.y1 + middle - 1, GLYPH_ARROW_UP);
  arrowButton(spin.down, r.x2 + 4, r.y1 + middle + 2, r.x2 + 14, r.y2, GLYPH_ARROW_DOWN);
}

bool spinClicked(SpinBox& spin) {
  if (widgetClicked(spin.up)) {
    uint16_t next = spin.value + stepOfPress(spin);
    spin.value = next > spin.max ? spin.max : static_cast<uint8_t>(next);
    return true;
  }
  if (widgetClicked(spin.down)) {
    int next = spin.value - stepOfPress(spin);
    spin.value = next < spin.min ? spin.min : static_cast<uint8_t>(next);
    return true;
  }
  return false;
}
