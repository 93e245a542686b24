// SPDX-License-Identifier: GPL-2.0-or-later
// Level meters: sunken bars that fill with a colour as their level grows from 0.0 to 1.0.
#pragma once
#include <cstdint>

#include "ui/widget.h"

constexpr uint8_t METER_VERTICAL = 0;   // fills upward from the bottom
constexpr uint8_t METER_HORIZONTAL = 1; // fills rightward from the left

struct LevelMeter {
  WidgetRect rect;
  float level; // the filled fraction
  uint8_t orientation;
};

// The sunken bar drawn empty.
void initMeter(LevelMeter& meter, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel,
               uint8_t orientation);
// Only the difference between the old and the new level is painted, in colour when the bar
// grows and in black when it shrinks. Levels outside 0..1 are taken as the nearer bound.
void setMeterLevel(LevelMeter& meter, float level, uint8_t colour);
// The bar grown by one pixel row (or column).
void stepMeter(LevelMeter& meter, uint8_t colour);
// True when the level is exactly 1.0.
bool meterFull(const LevelMeter& meter);
