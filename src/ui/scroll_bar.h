// SPDX-License-Identifier: GPL-2.0-or-later
// Scroll bars: a sunken track with a raised, draggable thumb and two raised arrow buttons, and a
// position held as a fraction 0.0..1.0.
#pragma once
#include <cstdint>

#include "ui/widget.h"

constexpr uint8_t SCROLL_VERTICAL = 0;
constexpr uint8_t SCROLL_HORIZONTAL = 1;

struct ScrollBar {
  WidgetRect track;   // sunken, bevel 2
  WidgetRect thumb;   // raised, bevel 1
  WidgetRect buttonA; // raises the position: above a vertical bar, right of a horizontal one
  WidgetRect buttonB; // lowers the position: below, or left
  uint8_t orientation;
  float largeStep;    // a right-button click on an arrow or the track
  float smallStep;    // a left-button click on an arrow
  float position;     // vertical: 0 thumb at the bottom, 1 at the top; horizontal: 0 left, 1 right
  uint16_t thumbOrigin; // the thumb's top row (vertical) or right column (horizontal) at position 0
  uint16_t trackLength; // the track's inner length: its extent minus 4
  uint16_t thumbLength; // the thumb's second corner minus its first, along the track
};

// The bar drawn at (x, y) with the given thickness and track length; thumbFraction 0 makes a
// square thumb, otherwise a thumb that long a part of the track.
void initScrollBar(ScrollBar& bar, uint16_t x, uint16_t y, uint16_t thickness, uint16_t length,
                   uint8_t orientation, float thumbFraction, float position, float smallStep,
                   float largeStep);
// The position clamped to 0..1 and the thumb moved there.
void setScrollPosition(ScrollBar& bar, float position);
// The position worked out from where the thumb stands.
void syncScrollPosition(ScrollBar& bar);
// Acts on the last mouse press; true when it hit the bar.
bool scrollBarClicked(ScrollBar& bar);
// The thumb follows the pointer, confined to the track, until both buttons are up.
void dragThumb(ScrollBar& bar);
