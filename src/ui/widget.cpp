// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/widget.h"

#include <cstring>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"

void setRect(WidgetRect& rect, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel) {
  rect.x1 = x1;
  rect.y1 = y1;
  rect.x2 = x2;
  rect.y2 = y2;
  rect.bevel = bevel;
  rect.innerWidth = static_cast<int16_t>(x2 - x1 - 2 * bevel);
  rect.innerHeight = static_cast<int16_t>(y2 - y1 - 2 * bevel);
}

namespace {

// One ring after the other from the outside in; the top-right pixel of each ring belongs to the
// light edge and the bottom-left one to the shadow.
void drawPanel(const WidgetRect& r, uint8_t light, uint8_t shadow, uint8_t face) {
  for (int i = 0; i < r.bevel; ++i) {
    drawLine(r.x1 + i, r.y1 + i, r.x2 - i, r.y1 + i, light);
    drawLine(r.x1 + i, r.y1 + i, r.x1 + i, r.y2 - 1 - i, light);
    drawLine(r.x2 - i, r.y1 + i + 1, r.x2 - i, r.y2 - i, shadow);
    drawLine(r.x1 + i, r.y2 - i, r.x2 - i, r.y2 - i, shadow);
  }
  fillRect(r.x1 + r.bevel, r.y1 + r.bevel, r.x2 - r.bevel, r.y2 - r.bevel, face);
}

void formatBox(WidgetRect& rect, uint16_t x, uint16_t y, uint8_t n, uint16_t height, const char* caption) {
  raisedBox(rect, x, y, x + 8 * n + 10, y + height, 2);
  drawCaptionText(rect, COLOUR_BLACK, TRANSPARENT_BACKGROUND, caption);
}

} // namespace

void drawRaised(const WidgetRect& rect) {
  drawPanel(rect, COLOUR_WHITE, COLOUR_DARK_GREY, COLOUR_LIGHT_GREY);
}

void drawSunken(const WidgetRect& rect) {
  drawPanel(rect, COLOUR_DARK_GREY, COLOUR_WHITE, COLOUR_BLACK);
}

void raisedBox(WidgetRect& rect, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel) {
  setRect(rect, x1, y1, x2, y2, bevel);
  drawRaised(rect);
}

void sunkenBox(WidgetRect& rect, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t bevel) {
  setRect(rect, x1, y1, x2, y2, bevel);
  drawSunken(rect);
}

void clearRect(const WidgetRect& rect) { fillRect(rect.x1, rect.y1, rect.x2, rect.y2, COLOUR_BLACK); }

bool widgetClicked(const WidgetRect& rect) {
  return clickInside(rect.x1 + rect.bevel, rect.y1 + rect.bevel, rect.x2 - rect.bevel,
                     rect.y2 - rect.bevel) != 0;
}

void drawCaptionText(const WidgetRect& rect, uint8_t fg, uint8_t bg, const char* text) {
  // printCentered is handed the finished text as an argument, so a percent sign in it is drawn.
  printCentered(rect.x1 + rect.bevel, rect.x2 - rect.bevel, (rect.y1 + rect.y2) / 2 - 7, fg, bg, "%s",
                text);
}

void drawCaption(const WidgetRect& rect, uint8_t fg, uint8_t bg, const char* format, ...) {
  FORMAT_ARGUMENTS(text, format);
  drawCaptionText(rect, fg, bg, text);
}

void arrowButton(WidgetRect& button, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t glyph) {
  raisedBox(button, x1, y1, x2, y2, 1);
  const char caption[2] = {static_cast<char>(glyph), 0};
  drawCaptionText(button, COLOUR_BLACK, TRANSPARENT_BACKGROUND, caption);
}

void labelBox(WidgetRect& rect, uint16_t x, uint16_t y, uint8_t n, const char* format, ...) {
  FORMAT_ARGUMENTS(caption, format);
  formatBox(rect, x, y, n, 30, caption);
}

void smallLabelBox(WidgetRect& rect, uint16_t x, uint16_t y, uint8_t n, const char* format, ...) {
  FORMAT_ARGUMENTS(caption, format);
  formatBox(rect, x, y, n, 25, caption);
}

void initButton(Button& button, uint16_t x, uint16_t y, uint8_t n, uint8_t hotkeyIndex,
                const char* format, ...) {
  FORMAT_ARGUMENTS(caption, format);
  formatBox(button.rect, x, y, n, 30, caption);

  const WidgetRect& r = button.rect;
  int length = static_cast<int>(std::strlen(caption));
  button.hotkey = hotkeyIndex < length ? toLower(static_cast<uint8_t>(caption[hotkeyIndex])) : 0;
  // A caption too wide for its box is not drawn, so there is no letter to underline.
  bool captionShown = 8 * length <= r.x2 - r.x1 - 2 * r.bevel;
  if (hotkeyIndex < length && captionShown) {
    int xs = r.x1 + (r.x2 - r.x1 - 8 * length) / 2 + 8 * hotkeyIndex;
    int u = (r.y1 + r.y2) / 2 + 7;
    drawLine(xs + 1, u, xs + 6, u, COLOUR_BLACK);
  }
}

bool isActivated(const WidgetRect& rect, uint8_t hotkey, uint8_t keyFlag, uint16_t pressFlag) {
  // A widget without a hotkey must not answer the keys that carry no character (arrows, F-keys).
  if (keyFlag && hotkey != 0 && toLower(lastKeyChar) == hotkey) return true;
  return pressFlag && widgetClicked(rect);
}
