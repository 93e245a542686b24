// SPDX-License-Identifier: GPL-2.0-or-later
// Text from the one 8x16 font: glyph writers, string writers, printf-style output and the
// clearing of a text line, at once or as a wipe driven by the timer service.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr uint16_t FONT_GLYPH_BYTES = 16;
constexpr uint16_t GLYPH_WIDTH = 8;
constexpr uint16_t GLYPH_HEIGHT = 16;
// Arrow glyphs of the font: up, down, right, left.
constexpr uint8_t GLYPH_ARROW_UP = 4;
constexpr uint8_t GLYPH_ARROW_DOWN = 5;
constexpr uint8_t GLYPH_ARROW_RIGHT = 6;
constexpr uint8_t GLYPH_ARROW_LEFT = 7;
// The formatting buffer of printAt and printCentered; a text stays within 255 characters.
constexpr int TEXT_BUFFER_SIZE = 256;
// A background of this value leaves background pixels as they are (drawGlyph and its users).
constexpr uint8_t TRANSPARENT_BACKGROUND = 0xFF;

// Any column; safe while the pointer is shown (a cell beneath it goes through putPixel).
void drawGlyph(uint8_t glyph, uint16_t x, uint16_t row, uint8_t fg, uint8_t bg);
// An opaque glyph in the cell at pixel column 8 x column; the caller hides the pointer.
void drawGlyphFast(uint8_t glyph, uint16_t column, uint16_t row, uint8_t fg, uint8_t bg);
// count opaque glyphs in the cells from column on; the caller hides the pointer.
void drawGlyphsFast(const uint8_t* glyphs, size_t count, uint16_t column, uint16_t row, uint8_t fg, uint8_t bg);
// Strings end at a zero byte; every other byte is a glyph index.
void drawText(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* text);
void drawTextFast(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* text);
// The one formatting of the toolkit's printf-style calls: the text whole, cut at 255 characters,
// empty when the format cannot be carried out.
void formatText(char (&buffer)[TEXT_BUFFER_SIZE], const char* format, va_list args);
// In a printf-style function whose last named parameter is `format`: declares the char array
// `buffer` and formats the function's arguments into it.
#define FORMAT_ARGUMENTS(buffer, format)                                                         \
  char buffer[TEXT_BUFFER_SIZE];                                                                 \
  do {                                                                                           \
    va_list formatArguments;                                                                     \
    va_start(formatArguments, format);                                                           \
    formatText(buffer, format, formatArguments);                                                 \
    va_end(formatArguments);                                                                     \
  } while (0)
// Formatted into the 256-byte buffer, then drawn with drawText.
void printAt(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Centred between x1 and x2; nothing at all when wider than x2 - x1.
void printCentered(uint16_t x1, uint16_t x2, uint16_t row, uint8_t fg, uint8_t bg, const char* format,
                   ...) __attribute__((format(printf, 6, 7)));
// Immediate: rows row..row + 16 filled, ending a wipe of the same line. Animated: rows row..row + 15 in 8 timer steps of `period`
// ticks, from both edges to the middle; the call returns at once.
void fillTextLine(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour, uint8_t animated,
                  uint16_t period);
