// SPDX-License-Identifier: GPL-2.0-or-later
// Spin boxes: a value box holding a byte value, with two small arrow buttons that step it by a
// small amount with the left mouse button and a large one with the right button, within bounds.
#pragma once
#include <cstdint>

#include "ui/value_box.h"
#include "ui/widget.h"

// The value box has no hotkey (it stays 0); its owner shows the value with setValueText.
struct SpinBox {
  ValueBox box;
  uint8_t value;
  uint8_t smallStep;
  uint8_t largeStep;
  uint8_t max;
  uint8_t min;
  WidgetRect up;   // raised, bevel 1
  WidgetRect down; // raised, bevel 1
};

void initSpinBox(SpinBox& spin, uint16_t x, uint16_t y, uint8_t n, uint8_t value, uint8_t smallStep,
                 uint8_t largeStep, uint8_t min, uint8_t max, const char* format, ...)
    __attribute__((format(printf, 10, 11)));
// Steps the value by a press on an arrow, within min..max; true when an arrow was hit. The text
// is left for the owner to redraw.
bool spinClicked(SpinBox& spin);
