// SPDX-License-Identifier: GPL-2.0-or-later
// Glyphs from the 8x16 font, strings of them, formatted text and the clearing of a text line.
#include "graphics/text.h"

#include <cstdio>
#include <cstring>

#include "graphics/drawing_unit.h"
#include "graphics/vga_draw.h"
#include "machine/timer.h"

namespace {

constexpr uint16_t WIPE_STEPS = 8;

// The animated clear under way; the timer's wipe step reads it at interrupt time.
struct WipeState {
  volatile uint16_t x1, x2, row;
  volatile uint8_t colour;
  volatile uint16_t step;
};
WipeState g_wipe;

// Each call draws the next pair of rows, from the top and bottom edges towards the middle.
void wipeStep(uint16_t) {
  uint16_t s = g_wipe.step;
  if (s >= WIPE_STEPS) return;
  drawLine(g_wipe.x1, static_cast<uint16_t>(g_wipe.row + s), g_wipe.x2, static_cast<uint16_t>(g_wipe.row + s),
           g_wipe.colour);
  uint16_t mirrored = static_cast<uint16_t>(g_wipe.row + GLYPH_HEIGHT - 1 - s);
  drawLine(g_wipe.x1, mirrored, g_wipe.x2, mirrored, g_wipe.colour);
  g_wipe.step = static_cast<uint16_t>(s + 1);
}

// In write mode 3 the byte written is the pixel mask and set/reset the colour: one latch read
// and one write put a glyph row's pixels into each byte its cell covers.
void writeMaskedBytes(uint8_t pattern, uint16_t x, uint16_t row) {
  unsigned shift = x & 7;
  uint16_t offset = static_cast<uint16_t>(row * ROW_BYTES + x / 8);
  uint8_t left = static_cast<uint8_t>(pattern >> shift);
  uint8_t right = static_cast<uint8_t>(pattern << (8 - shift));
  if (left) {
    videoRead(offset);
    videoWrite(offset, left);
  }
  if (shift && right) {
    videoRead(static_cast<uint16_t>(offset + 1));
    videoWrite(static_cast<uint16_t>(offset + 1), right);
  }
}

// The pixels of one glyph row that pattern sets, in one colour, as a unit of its own; where the
// shown pointer's saved background holds a byte of the cell they go through putPixel.
void glyphRowUnit(uint8_t pattern, uint16_t x, uint16_t row, uint8_t colour) {
  if (!pattern) return;
  DrawingUnit unit;
  if (pointerTouches(x, row, static_cast<uint16_t>(x + GLYPH_WIDTH - 1), row)) {
    for (uint16_t j = 0; j < GLYPH_WIDTH; ++j)
      if ((pattern >> (7 - j)) & 1) putPixel(static_cast<uint16_t>(x + j), row, colour);
    return;
  }
  setWriteMode(WRITE_MODE_3);
  setBitMask(0xFF);
  setSetReset(colour);
  writeMaskedBytes(pattern, x, row);
}

// count glyphs from pixel column x: the background pixels of every cell, then the foreground
// ones, so set/reset changes once between the two.
void drawGlyphRun(const uint8_t* glyphs, size_t count, uint16_t x, uint16_t row, uint8_t fg, uint8_t bg) {
  const uint8_t* font = graphicsFont();
  if (!font) return;
  forgetGfxRegisters();
  for (int pass = bg == TRANSPARENT_BACKGROUND ? 1 : 0; pass < 2; ++pass) {
    for (size_t n = 0; n < count; ++n) {
      const uint8_t* bits = font + FONT_GLYPH_BYTES * glyphs[n];
      uint16_t cellX = static_cast<uint16_t>(x + GLYPH_WIDTH * n);
      for (uint16_t i = 0; i < GLYPH_HEIGHT; ++i) {
        uint8_t pattern = pass == 0 ? static_cast<uint8_t>(~bits[i]) : bits[i];
        glyphRowUnit(pattern, cellX, static_cast<uint16_t>(row + i), pass == 0 ? bg : fg);
      }
    }
  }
}

} // namespace

void drawGlyph(uint8_t glyph, uint16_t x, uint16_t row, uint8_t fg, uint8_t bg) {
  drawGlyphRun(&glyph, 1, x, row, fg, bg);
}

void drawGlyphsFast(const uint8_t* glyphs, size_t count, uint16_t column, uint16_t row, uint8_t fg, uint8_t bg) {
  const uint8_t* font = graphicsFont();
  if (!font) return;
  forgetGfxRegisters();
  // The cells in the background colour, whole bytes that need no latch read, then the glyphs'
  // pixels over them in write mode 3; a unit per row.
  for (uint16_t i = 0; i < GLYPH_HEIGHT; ++i) {
    DrawingUnit unit;
    setWriteMode(WRITE_MODE_2);
    setBitMask(0xFF);
    uint16_t offset = static_cast<uint16_t>((row + i) * ROW_BYTES + column);
    for (size_t n = 0; n < count; ++n) videoWrite(static_cast<uint16_t>(offset + n), bg);
  }
  for (uint16_t i = 0; i < GLYPH_HEIGHT; ++i) {
    DrawingUnit unit;
    setWriteMode(WRITE_MODE_3);
    setBitMask(0xFF);
    setSetReset(fg);
    for (size_t n = 0; n < count; ++n)
      writeMaskedBytes(font[FONT_GLYPH_BYTES * glyphs[n] + i], static_cast<uint16_t>(GLYPH_WIDTH * (column + n)),
                       static_cast<uint16_t>(row + i));
  }
}

void drawGlyphFast(uint8_t glyph, uint16_t column, uint16_t row, uint8_t fg, uint8_t bg) {
  drawGlyphsFast(&glyph, 1, column, row, fg, bg);
}

void drawText(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* text) {
  drawGlyphRun(reinterpret_cast<const uint8_t*>(text), std::strlen(text), x, row, fg, bg);
}

void drawTextFast(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* text) {
  drawGlyphsFast(reinterpret_cast<const uint8_t*>(text), std::strlen(text), x / GLYPH_WIDTH, row, fg, bg);
}

void formatText(char (&buffer)[TEXT_BUFFER_SIZE], const char* format, va_list args) {
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = 0;
}

void printAt(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* format, ...) {
  FORMAT_ARGUMENTS(buffer, format);
  drawText(x, row, fg, bg, buffer);
}

void printCentered(uint16_t x1, uint16_t x2, uint16_t row, uint8_t fg, uint8_t bg, const char* format, ...) {
  FORMAT_ARGUMENTS(buffer, format);
  int width = GLYPH_WIDTH * static_cast<int>(std::strlen(buffer));
  int room = x2 - x1;
  if (width > room) return;
  drawText(static_cast<uint16_t>(x1 + (room - width) / 2), row, fg, bg, buffer);
}

void fillTextLine(uint16_t x1, uint16_t x2, uint16_t row, uint8_t colour, uint8_t animated, uint16_t period) {
  if (!animated) {
    // A line cleared at once over a wipe of it has nothing left for the wipe to do, and a step to
    // come would erase whatever is written on the line next.
    if (g_wipe.row == row && x1 <= g_wipe.x1 && x2 >= g_wipe.x2) removeTimer(wipeStep);
    fillRect(x1, row, x2, static_cast<uint16_t>(row + GLYPH_HEIGHT), colour);
    return;
  }
  // The old wipe is off the timer before its state is overwritten, so a last step of it cannot
  // run with half of the new line's coordinates.
  removeTimer(wipeStep);
  g_wipe.x1 = x1;
  g_wipe.x2 = x2;
  g_wipe.row = row;
  g_wipe.colour = colour;
  g_wipe.step = 0;
  addTimer(wipeStep, 0, period, WIPE_STEPS);
}
