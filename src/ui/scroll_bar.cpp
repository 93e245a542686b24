// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/scroll_bar.h"

#include <cmath>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"

namespace {

// lastButtons bit 1: the right button; a left or middle press takes the small step.
bool rightButtonPress() { return (mouse.lastButtons & 0x02) != 0; }

void moveThumb(ScrollBar& bar, int shift) {
  WidgetRect& t = bar.thumb;
  if (bar.orientation == SCROLL_VERTICAL) {
    t.y1 = static_cast<uint16_t>(t.y1 + shift);
    t.y2 = static_cast<uint16_t>(t.y2 + shift);
  } else {
    t.x1 = static_cast<uint16_t>(t.x1 + shift);
    t.x2 = static_cast<uint16_t>(t.x2 + shift);
  }
}

// The smallest shift that makes the thumb cover the coordinate c: 0 when it covers it already.
int shiftToCover(int c, int thumbStart, int thumbEnd) {
  if (c < thumbStart) return c - thumbStart;
  if (c > thumbEnd) return c - thumbEnd;
  return 0;
}

} // namespace

void initScrollBar(ScrollBar& bar, uint16_t x, uint16_t y, uint16_t thickness, uint16_t length,
                   uint8_t orientation, float thumbFraction, float position, float smallStep,
                   float largeStep) {
  bar.orientation = orientation;
  bar.smallStep = smallStep;
  bar.largeStep = largeStep;
  bar.position = position;
  const WidgetRect& tr = bar.track;
  uint16_t t = thickness;
  if (orientation == SCROLL_VERTICAL) {
    sunkenBox(bar.track, x, y, x + t, y + length, 2);
    bar.trackLength = (tr.y2 - tr.y1) - 4;
    if (thumbFraction == 0.0f) {
      raisedBox(bar.thumb, tr.x1 + 2, tr.y2 - t + 2, tr.x2 - 2, tr.y2 - 2, 1);
    } else {
      auto top = static_cast<uint16_t>(std::trunc((tr.y2 - 2) - bar.trackLength * static_cast<double>(thumbFraction)));
      raisedBox(bar.thumb, tr.x1 + 2, top, tr.x2 - 2, tr.y2 - 2, 1);
    }
    bar.thumbOrigin = bar.thumb.y1;
    bar.thumbLength = bar.thumb.y2 - bar.thumb.y1;
    arrowButton(bar.buttonA, x, y - 15, x + t, y - 3, GLYPH_ARROW_UP);
    arrowButton(bar.buttonB, x, y + length + 3, x + t, y + length + 15, GLYPH_ARROW_DOWN);
  } else {
    sunkenBox(bar.track, x, y, x + length, y + t, 2);
    bar.trackLength = (tr.x2 - tr.x1) - 4;
    if (thumbFraction == 0.0f) {
      raisedBox(bar.thumb, tr.x1 + 2, tr.y1 + 2, tr.x1 + t - 2, tr.y2 - 2, 1);
    } else {
      auto right = static_cast<uint16_t>(std::trunc((tr.x1 + 2) + bar.trackLength * static_cast<double>(thumbFraction)));
      raisedBox(bar.thumb, tr.x1 + 2, tr.y1 + 2, right, tr.y2 - 2, 1);
    }
    bar.thumbOrigin = bar.thumb.x2;
    bar.thumbLength = bar.thumb.x2 - bar.thumb.x1;
    arrowButton(bar.buttonA, x + length + 3, y, x + length + 15, y + t, GLYPH_ARROW_RIGHT);
    arrowButton(bar.buttonB, x - 15, y, x - 3, y + t, GLYPH_ARROW_LEFT);
  }
  setScrollPosition(bar, position);
}

void setScrollPosition(ScrollBar& bar, float position) {
  // Written so that a NaN position lands at 0.
  if (!(position >= 0.0f)) position = 0.0f;
  if (position > 1.0f) position = 1.0f;
  bar.position = position;
  int travel = bar.trackLength - bar.thumbLength;
  auto off = static_cast<int>(std::trunc(travel * static_cast<double>(position)));
  clearRect(bar.thumb);
  WidgetRect& t = bar.thumb;
  if (bar.orientation == SCROLL_VERTICAL) {
    raisedBox(t, t.x1, bar.thumbOrigin - off, t.x2, bar.thumbOrigin - off + bar.thumbLength, 1);
  } else {
    raisedBox(t, bar.thumbOrigin + off - bar.thumbLength, t.y1, bar.thumbOrigin + off, t.y2, 1);
  }
}

void syncScrollPosition(ScrollBar& bar) {
  int travel = bar.trackLength - bar.thumbLength;
  // A thumb as long as the track cannot move: the position stays what it was.
  if (travel <= 0) return;
  int off = bar.orientation == SCROLL_VERTICAL ? bar.thumbOrigin - bar.thumb.y1 : bar.thumb.x2 - bar.thumbOrigin;
  bar.position = static_cast<float>(off) / static_cast<float>(travel);
}

bool scrollBarClicked(ScrollBar& bar) {
  bool hit = false;
  if (widgetClicked(bar.buttonA)) {
    hit = true;
    setScrollPosition(bar, bar.position + (rightButtonPress() ? bar.largeStep : bar.smallStep));
  } else if (widgetClicked(bar.buttonB)) {
    hit = true;
    setScrollPosition(bar, bar.position - (rightButtonPress() ? bar.largeStep : bar.smallStep));
  } else if (widgetClicked(bar.thumb)) {
    dragThumb(bar);
    return true;
  } else if (widgetClicked(bar.track)) {
    hit = true;
    const WidgetRect& t = bar.thumb;
    bool vertical = bar.orientation == SCROLL_VERTICAL;
    if (rightButtonPress()) {
      // A page toward the press.
      bool pageUp = vertical ? t.y1 > mouse.pressY : !(t.x1 > mouse.pressX);
      setScrollPosition(bar, bar.position + (pageUp ? bar.largeStep : -bar.largeStep));
    } else {
      hideCursor();
      clearRect(bar.thumb);
      moveThumb(bar, vertical ? shiftToCover(mouse.pressY, t.y1, t.y2) : shiftToCover(mouse.pressX, t.x1, t.x2));
      drawRaised(bar.thumb);
      showCursor();
      syncScrollPosition(bar);
    }
  }
  return hit;
}

void dragThumb(ScrollBar& bar) {
  WidgetRect& t = bar.thumb;
  const WidgetRect& tr = bar.track;
  bool vertical = bar.orientation == SCROLL_VERTICAL;
  hideCursor();
  // The pointer is held on the thumb's line and may move only as far as the thumb can.
  if (vertical) {
    uint16_t y = mouse.pointerY;
    setPointerRange(mouse.pointerX, rowToScreen(tr.y1 + 2 + (y - t.y1)), mouse.pointerX,
                    rowToScreen((tr.y2 - 2) - (t.y2 - y)));
  } else {
    uint16_t x = mouse.pointerX;
    uint16_t line = rowToScreen(mouse.pointerY);
    setPointerRange(tr.x1 + 2 + (x - t.x1), line, (tr.x2 - 2) - (t.x2 - x), line);
  }
  uint16_t remembered = vertical ? mouse.pointerY : mouse.pointerX;
  while (mouse.leftDown || mouse.rightDown) {
    uint16_t now = vertical ? mouse.pointerY : mouse.pointerX;
    if (now != remembered) {
      clearRect(t);
      moveThumb(bar, now - remembered);
      remembered = now;
      drawRaised(t);
    }
    // The button state changes only in the mouse handler, which runs at an interrupt.
    waitForInterrupt();
  }
  flushKeyboard();
  setPointerRange(0, 0, 639, 479);
  showCursor();
  syncScrollPosition(bar);
}
