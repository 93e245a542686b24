// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor, its caret and the number editors.
//
// [caret]          drawCaret
// [string edits]   deleteCharAt, insertCharAt
// [line editor]    editText
// [numbers]        readLong, readFloat, the typed editors, floorToDecimals
#include "ui/text_edit.h"

#include "pc/pc.h"

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"

// [caret] ------------------------------------------------------------------------------------

namespace {

// One caret for the whole program: only the line editor that waits for a key shows it.
struct Caret {
  bool shown;
  uint16_t x, row;
  uint8_t covered[2][8]; // rows 14 and 15 of the cell
};

Caret g_caret;

} // namespace

void drawCaret(uint16_t x, uint16_t row, bool on) {
  if (g_caret.shown) {
    for (int r = 0; r < 2; ++r) {
      for (int i = 0; i < 8; ++i) putPixel(g_caret.x + i, g_caret.row + 14 + r, g_caret.covered[r][i]);
    }
    g_caret.shown = false;
  }
  if (!on) return;
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 8; ++i) g_caret.covered[r][i] = getPixel(x + i, row + 14 + r);
  }
  drawLine(x, row + 14, x + 7, row + 14, COLOUR_LIGHT_BLUE);
  drawLine(x, row + 15, x + 7, row + 15, COLOUR_LIGHT_BLUE);
  g_caret.shown = true;
  g_caret.x = x;
  g_caret.row = row;
}

// [string edits] -----------------------------------------------------------------------------

void deleteCharAt(char* text, uint8_t index) {
  uint8_t length = static_cast<uint8_t>(std::strlen(text));
  if (index >= length) return;
  for (uint8_t i = index; i < length; ++i) text[i] = text[i + 1];
}

void insertCharAt(char c, char* text, uint8_t index) {
  uint8_t length = static_cast<uint8_t>(std::strlen(text));
  if (index > length) return;
  for (int i = length; i >= index; --i) text[i + 1] = text[i];
  text[index] = c;
}

// [line editor] ------------------------------------------------------------------------------

namespace {

// The part of the text from index first that fits the box, the rest of the line blanked.
void showFrom(const ValueBox& box, uint8_t fg, uint8_t bg, const char* text, int first) {
  int length = static_cast<int>(std::strlen(text));
  showValueText(box, fg, bg, first <= length ? text + first : "");
}

struct LineEditor {
  char* text;
  uint8_t maxLen;
  int pos;
  int first;
  int visible;
  bool fresh;
  uint8_t ending;
  char backup[256];
};

int firstForEnd(int pos, int visible) { return pos - visible + 1 > 0 ? pos - visible + 1 : 0; }

void editorExtendedKey(LineEditor& e, uint8_t scan) {
  int length = static_cast<int>(std::strlen(e.text));
  switch (scan) {
  case SCAN_HOME:
    e.pos = 0;
    e.first = 0;
    break;
  case SCAN_LEFT:
    if (e.pos > 0) {
      --e.pos;
      if (e.pos < e.first) --e.first;
    }
    break;
  case SCAN_RIGHT:
    if (e.pos < length) {
      ++e.pos;
      if (e.first + e.visible == e.pos) ++e.first;
    }
    break;
  case SCAN_END:
    e.pos = length;
    e.first = firstForEnd(e.pos, e.visible);
    break;
  case SCAN_DELETE:
    if (e.pos < length) deleteCharAt(e.text, static_cast<uint8_t>(e.pos));
    break;
  default:
    break;
  }
}

void editorCharacter(LineEditor& e, uint8_t c) {
  int length = static_cast<int>(std::strlen(e.text));
  if (c > 31) {
    if (e.fresh) {
      // A one-byte buffer has no room for a character besides its terminator.
      if (e.maxLen < 2) return;
      e.text[0] = static_cast<char>(c);
      e.text[1] = 0;
      e.pos = 1;
      e.first = 0;
    } else if (e.pos != e.maxLen - 1) {
      if (length == e.maxLen - 1) deleteCharAt(e.text, static_cast<uint8_t>(e.maxLen - 2));
      insertCharAt(static_cast<char>(c), e.text, static_cast<uint8_t>(e.pos));
      if (e.pos < static_cast<int>(std::strlen(e.text))) {
        ++e.pos;
        if (e.first + e.visible == e.pos) ++e.first;
      }
    }
    return;
  }
  switch (c) {
  case KEY_BACKSPACE:
    if (e.pos > 0) {
      --e.pos;
      if (e.pos < e.first) --e.first;
      deleteCharAt(e.text, static_cast<uint8_t>(e.pos));
    }
    break;
  case KEY_ESC:
    // Esc once clears the field, Esc on an empty field cancels the edit.
    if (length == 0) {
      e.ending = KEY_ESC;
      std::strcpy(e.text, e.backup);
    } else {
      e.text[0] = 0;
      e.pos = 0;
      e.first = 0;
    }
    break;
  case KEY_TAB:
  case KEY_ENTER:
    e.ending = c;
    break;
  default:
    break;
  }
}

} // namespace

PassKey passKey() { return PassKey{lastKeyChar, lastKeyScan, lastKeyExtended}; }

void restoreKey(const PassKey& key) {
  lastKeyChar = key.character;
  lastKeyScan = key.scan;
  lastKeyExtended = key.extended;
}

uint8_t editText(const ValueBox& box, char* text, uint8_t maxLen) {
  // Without a byte for the terminator there is nothing to edit.
  if (maxLen == 0) return KEY_ESC;
  // A text longer than its buffer allows would let the insertions run past the buffer.
  text[maxLen - 1] = 0;

  setCursorShape(CURSOR_TEXT);
  LineEditor e;
  e.text = text;
  e.maxLen = maxLen;
  std::strcpy(e.backup, text);
  e.visible = valueBoxCharacters(box);
  e.pos = static_cast<int>(std::strlen(text));
  e.first = firstForEnd(e.pos, e.visible);
  e.fresh = true;
  e.ending = 0;
  // The whole text looks selected until the first key.
  showFrom(box, COLOUR_BLACK, COLOUR_LIGHT_BLUE, text, e.first);

  const WidgetRect& r = box.rect;
  while (e.ending == 0) {
    drawCaret(r.x1 + 3 + 8 * (e.pos - e.first), r.y1 + 3, true);
    // Closing the window ends the edit as a cancel, so the dialog around it can end too.
    while (!keyAvailable() && !closeRequested()) {
    }
    drawCaret(0, 0, false);
    if (closeRequested()) {
      std::strcpy(text, e.backup);
      e.ending = KEY_ESC;
      break;
    }
    readKey();
    if (lastKeyExtended) {
      editorExtendedKey(e, lastKeyScan);
    } else {
      editorCharacter(e, lastKeyChar);
    }
    e.fresh = false;
    showFrom(box, COLOUR_LIGHT_BLUE, COLOUR_BLACK, text, e.first);
  }
  showValueText(box, COLOUR_LIGHT_BLUE, COLOUR_BLACK, text);
  setCursorShape(CURSOR_ARROW);
  return e.ending;
}

// [numbers] ----------------------------------------------------------------------------------

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

int32_t readLong(const char* text) {
  while (isBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t value = 0;
  for (; isDigit(*text); ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

float readFloat(const char* text) {
  while (isBlank(*text)) ++text;
  const char* start = text;
  const char* end = text;
  if (*end == '+' || *end == '-') ++end;
  int digits = 0;
  for (; isDigit(*end); ++end) ++digits;
  if (*end == '.') {
    ++end;
    for (; isDigit(*end); ++end) ++digits;
  }
  if (digits == 0) return 0.0f;
  if (*end == 'e' || *end == 'E') {
    const char* exponent = end + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (isDigit(*exponent)) {
      end = exponent;
      while (isDigit(*end)) ++end;
    }
  }
  // Only the decimal number itself reaches strtod, which would also take "inf", "nan" and hex.
  char number[TEXT_BUFFER_SIZE];
  size_t length = static_cast<size_t>(end - start);
  if (length >= sizeof number) length = sizeof number - 1;
  std::memcpy(number, start, length);
  number[length] = 0;
  double value = std::strtod(number, nullptr);
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

namespace {

// The number editors' text: at most 9 characters, a longer form cut to its first nine.
void numberText(char (&text)[NUMBER_TEXT_BYTES], const char* format, ...) __attribute__((format(printf, 2, 3)));
void numberText(char (&text)[NUMBER_TEXT_BYTES], const char* format, ...) {
  FORMAT_ARGUMENTS(wide, format);
  int i = 0;
  for (; i < NUMBER_TEXT_BYTES - 1 && wide[i]; ++i) text[i] = wide[i];
  text[i] = 0;
}

} // namespace

int32_t editUnsigned(const ValueBox& box, uint32_t value) {
  char text[NUMBER_TEXT_BYTES];
  numberText(text, "%" PRIu32, value);
  editText(box, text, sizeof text);
  int32_t read = readLong(text);
  return read < 0 ? -read : read;
}

uint16_t editWord(const ValueBox& box, uint16_t value) {
  int32_t read = editUnsigned(box, value);
  return static_cast<uint16_t>(read > 65535 ? 65535 : read);
}

uint8_t editByte(const ValueBox& box, uint8_t value) {
  uint16_t read = editWord(box, value);
  return static_cast<uint8_t>(read > 255 ? 255 : read);
}

int32_t editLong(const ValueBox& box, int32_t value) {
  char text[NUMBER_TEXT_BYTES];
  numberText(text, "%" PRId32, value);
  editText(box, text, sizeof text);
  return readLong(text);
}

int16_t editInt(const ValueBox& box, int16_t value) {
  int32_t read = editLong(box, value);
  if (read > 32767) return 32767;
  if (read < -32768) return -32768;
  return static_cast<int16_t>(read);
}

float editFloat(const ValueBox& box, float value) {
  char text[NUMBER_TEXT_BYTES];
  numberText(text, "%g", static_cast<double>(value));
  editText(box, text, sizeof text);
  return std::fabs(readFloat(text));
}

void floorToDecimals(float& value, uint8_t digits) {
  // Ten to the ninth is the largest power of ten a 32-bit scale holds.
  uint32_t scale = 1;
  for (int i = 0; i < digits && i < 9; ++i) scale *= 10;
  // The product stays in single precision, so a typed 0.29 scales to 29 and not to 28.999999.
  float scaled = value * static_cast<float>(scale);
  value = std::floor(scaled) / static_cast<float>(scale);
}
