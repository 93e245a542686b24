// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor with its caret, and the typed number editors built on it. They are modal: they
// read keys until Enter, Tab or Esc and ignore the mouse meanwhile, with the text pointer shown.
#pragma once
#include <cstdint>

#include "ui/value_box.h"

constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_BACKSPACE = 8;

// The number editors' buffer: at most 9 characters.
constexpr uint8_t NUMBER_TEXT_BYTES = 10;

// The key a dialog's pass read, kept over an edit: the editors read keys of their own, and the
// widgets after an edit must still see the key that started it.
struct PassKey {
  uint8_t character, scan, extended;
};
PassKey passKey();
void restoreKey(const PassKey& key);

// Edits the zero-terminated text (a buffer of maxLen bytes, at most maxLen - 1 characters) in
// place and returns the key that ended the edit: 13 Enter, 9 Tab or 27 Esc. After Esc the buffer
// holds the text it started with. The first printable key replaces the whole text.
uint8_t editText(const ValueBox& box, char* text, uint8_t maxLen);

// Each shows the value, edits it and returns the number read from the text, whatever key ended
// the edit.
int32_t editUnsigned(const ValueBox& box, uint32_t value); // magnitude of the text
uint16_t editWord(const ValueBox& box, uint16_t value);    // magnitude, at most 65535
uint8_t editByte(const ValueBox& box, uint8_t value);      // magnitude, at most 255
int32_t editLong(const ValueBox& box, int32_t value);
int16_t editInt(const ValueBox& box, int16_t value);       // clamped to -32768..32767
float editFloat(const ValueBox& box, float value);          // magnitude

// How a C library reads a signed long: leading blanks, an optional sign, digits up to the first
// other character; no digits give 0.
int32_t readLong(const char* text);
// A decimal fraction read the same way: digits, an optional point and fraction and an optional
// exponent; nothing else is taken as a number, and a value beyond the float range is the largest
// float.
float readFloat(const char* text);

// Strings of at most 254 characters, with 8-bit indexes; an index beyond the text changes nothing.
void deleteCharAt(char* text, uint8_t index);
void insertCharAt(char c, char* text, uint8_t index);

// The caret is a 2-row underline in colour 1 at the bottom of the 8 x 16 cell at (x, row); the
// pixels it covers are put back when it is removed or drawn elsewhere.
void drawCaret(uint16_t x, uint16_t row, bool on);

// The variable cut down to that many decimals (toward minus infinity).
void floorToDecimals(float& value, uint8_t digits);
