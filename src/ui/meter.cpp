// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/meter.h"

#include <cmath>

#include "graphics/vga_draw.h"

void initMeter(LevelMeter& meter, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel,
               uint8_t orientation) {
  sunkenBox(meter.rect, x1, y1, x2, y2, bevel);
  meter.level = 0.0f;
  meter.orientation = orientation;
}

void setMeterLevel(LevelMeter& meter, float level, uint8_t colour) {
  // Written so that a NaN level lands at 0.
  if (!(level >= 0.0f)) level = 0.0f;
  if (level > 1.0f) level = 1.0f;
  const WidgetRect& r = meter.rect;
  int b = r.bevel;
  if (meter.orientation == METER_VERTICAL) {
    int bottom = r.y2 - b;
    auto newRow = static_cast<int>(std::floor(bottom - r.innerHeight * static_cast<double>(level)));
    auto oldRow = static_cast<int>(std::floor(bottom - r.innerHeight * static_cast<double>(meter.level)));
    if (newRow != oldRow) {
      uint8_t c = newRow < oldRow ? colour : COLOUR_BLACK;
      for (int x = r.x1 + b; x <= r.x2 - b; ++x) drawLine(x, oldRow, x, newRow, c);
    }
  } else {
    int left = r.x1 + b;
    auto newColumn = static_cast<int>(std::floor(left + r.innerWidth * static_cast<double>(level)));
    auto oldColumn = static_cast<int>(std::floor(left + r.innerWidth * static_cast<double>(meter.level)));
    if (newColumn != oldColumn) {
      uint8_t c = newColumn > oldColumn ? colour : COLOUR_BLACK;
      for (int y = r.y1 + b; y <= r.y2 - b; ++y) drawLine(oldColumn, y, newColumn, y, c);
    }
  }
  meter.level = level;
}

void stepMeter(LevelMeter& meter, uint8_t colour) {
  double extent = meter.orientation == METER_VERTICAL ? meter.rect.innerHeight : meter.rect.innerWidth;
  if (extent <= 0) return;
  double steps = std::floor(extent * static_cast<double>(meter.level));
  // A level stored as the float of k / extent can multiply back to just under k; it still counts
  // as k steps, or the meter would never pass that step.
  if (static_cast<float>((steps + 1) / extent) == meter.level) steps += 1;
  auto next = static_cast<float>((steps + 1) / extent);
  if (next > 1.0f) next = 1.0f;
  setMeterLevel(meter, next, colour);
}

bool meterFull(const LevelMeter& meter) { return meter.level == 1.0f; }
