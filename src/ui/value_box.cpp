// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/value_box.h"

#include <cstring>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"

namespace {

using TextWriter = void (*)(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* text);

void showCutText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* text, TextWriter write) {
  const WidgetRect& r = box.rect;
  char cut[TEXT_BUFFER_SIZE];
  int shown = valueBoxCharacters(box);
  if (shown < 0) shown = 0;
  std::strncpy(cut, text, sizeof cut - 1);
  cut[sizeof cut - 1] = 0;
  if (shown < static_cast<int>(sizeof cut)) cut[shown] = 0;
  int length = static_cast<int>(std::strlen(cut));
  write(r.x1 + 3, r.y1 + 3, fg, bg, cut);
  fillTextLine(r.x1 + 3 + 8 * length, r.x2 - 3, r.y1 + 3, COLOUR_BLACK, 0, 0);
}

void showFastText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* text) {
  // The aligned writer does not look at the pointer.
  hideCursor();
  showCutText(box, fg, bg, text, drawTextFast);
  showCursor();
}

void placeValueBox(ValueBox& box, uint16_t x, uint16_t y, uint8_t n, uint8_t fg, const char* text) {
  box.hotkey = 0;
  sunkenBox(box.rect, x, y, x + 8 * n + 6, y + 21, 2);
  showValueText(box, fg, TRANSPARENT_BACKGROUND, text);
}

} // namespace

int valueBoxCharacters(const ValueBox& box) { return (box.rect.x2 - box.rect.x1 - 6) / 8; }

void showValueText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* text) {
  showCutText(box, fg, bg, text, drawText);
}

void initValueBox(ValueBox& box, uint16_t x, uint16_t y, uint8_t n, uint8_t fg, const char* format, ...) {
  FORMAT_ARGUMENTS(text, format);
  placeValueBox(box, x, y, n, fg, text);
}

void setValueText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* format, ...) {
  FORMAT_ARGUMENTS(text, format);
  showValueText(box, fg, bg, text);
}

void initLabeledValueBox(ValueBox& box, uint16_t x, uint16_t y, uint8_t n, uint8_t fg, uint8_t hotkeyIndex,
                         const char* label, const char* format, ...) {
  FORMAT_ARGUMENTS(text, format);

  int labelLength = static_cast<int>(std::strlen(label));
  drawText(x, y + 3, COLOUR_BLACK, TRANSPARENT_BACKGROUND, label);
  if (hotkeyIndex < labelLength) {
    drawLine(x + 8 * hotkeyIndex + 1, y + 17, x + 8 * hotkeyIndex + 6, y + 17, COLOUR_BLACK);
  }
  placeValueBox(box, x + 8 * labelLength + 3, y, n, fg, text);
  box.hotkey = hotkeyIndex < labelLength ? toLower(static_cast<uint8_t>(label[hotkeyIndex])) : 0;
}

void initFastValueBox(ValueBox& box, uint16_t x, uint16_t y, uint8_t n, uint8_t fg, const char* format, ...) {
  FORMAT_ARGUMENTS(text, format);

  uint16_t left = ((x + 7) & ~7) - 3;
  box.hotkey = 0;
  sunkenBox(box.rect, left, y, left + 8 * n + 6, y + 21, 2);
  showFastText(box, fg, COLOUR_BLACK, text);
}

void setFastValueText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* format, ...) {
  FORMAT_ARGUMENTS(text, format);
  showFastText(box, fg, bg, text);
}
