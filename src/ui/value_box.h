// SPDX-License-Identifier: GPL-2.0-or-later
// Value boxes: sunken boxes one text line high that show a number or a short text, with a
// labelled variant that has a hotkey and a fast variant whose text column is aligned to 8 pixels.
// Editing them is the line editor's job (ui/text_edit.h).
#pragma once
#include <cstdint>

#include "ui/widget.h"

// A box made n characters wide spans (x, y)-(x + 8n + 6, y + 21) with bevel 2; its text starts at
// (x1 + 3, y1 + 3). hotkey as for Button: 0 when the box has none.
struct ValueBox {
  WidgetRect rect;
  uint8_t hotkey;
};

// The characters the box shows: (x2 - x1 - 6) div 8.
int valueBoxCharacters(const ValueBox& box);

// The sunken box drawn, the formatted text shown in fg over the black face.
void initValueBox(ValueBox& box, uint16_t x, uint16_t y, uint8_t n, uint8_t fg, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// The formatted text shown, cut to the box, the rest of the line blanked; redisplay with fg 1 on
// bg 0 so the old text is fully replaced.
void setValueText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same for a text shown as it stands: a percent sign in it is drawn, never read as a format.
void showValueText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* text);

// A black label with its character number hotkeyIndex underlined and made the hotkey, and the
// box 3 pixels right of the label.
void initLabeledValueBox(ValueBox& box, uint16_t x, uint16_t y, uint8_t n, uint8_t fg, uint8_t hotkeyIndex,
                         const char* label, const char* format, ...) __attribute__((format(printf, 8, 9)));

// A box whose text column is the next multiple of 8 at or after x, written with the aligned
// glyph writer in opaque cells.
void initFastValueBox(ValueBox& box, uint16_t x, uint16_t y, uint8_t n, uint8_t fg, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
void setFastValueText(const ValueBox& box, uint8_t fg, uint8_t bg, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
