// Glyphs from the 8x16 font, strings of them, formatted text and the clearing of a text line.
#include "graphics/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/drawing_unit.h"
#include "graphics/vga_draw.h"
#include "machine/timer.h"

namespace {

constexpr uint8_t WRITE_MODE_0 = 0x00;
constexpr uint8_t ALL_PLANES = 0x0F;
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

// A text is formatted whole into the buffer; a longer one is cut at 255 characters.
void formatText(char (&buffer)[TEXT_BUFFER_SIZE], const char* format, va_list args) {
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) buffer[0] = 0;
}

} // namespace

void drawGlyph(uint8_t glyph, uint16_t x, uint16_t row, uint8_t fg, uint8_t bg) {
  const uint8_t* font = graphicsFont();
  if (!font) return;
  const uint8_t* bits = font + FONT_GLYPH_BYTES * glyph;
  for (uint16_t i = 0; i < GLYPH_HEIGHT; ++i) {
    for (uint16_t j = 0; j < GLYPH_WIDTH; ++j) {
      bool set = (bits[i] >> (7 - j)) & 1;
      if (set) putPixel(static_cast<uint16_t>(x + j), static_cast<uint16_t>(row + i), fg);
      else if (bg != TRANSPARENT_BACKGROUND) putPixel(static_cast<uint16_t>(x + j), static_cast<uint16_t>(row + i), bg);
    }
  }
}

void drawGlyphFast(uint8_t glyph, uint16_t column, uint16_t row, uint8_t fg, uint8_t bg) {
  const uint8_t* font = graphicsFont();
  if (!font) return;
  const uint8_t* bits = font + FONT_GLYPH_BYTES * glyph;
  DrawingUnit unit;
  writeIndexed(GFX_PORT, GFX_MODE_INDEX, WRITE_MODE_0);
  writeIndexed(GFX_PORT, GFX_BIT_MASK_INDEX, 0xFF);
  for (uint16_t i = 0; i < GLYPH_HEIGHT; ++i) {
    uint16_t offset = static_cast<uint16_t>((row + i) * ROW_BYTES + column);
    for (int p = 3; p >= 0; --p) {
      uint8_t f = (fg >> p) & 1 ? 0xFF : 0x00;
      uint8_t b = (bg >> p) & 1 ? 0xFF : 0x00;
      writeIndexed(SEQ_PORT, SEQ_MAP_MASK_INDEX, static_cast<uint8_t>(1 << p));
      videoWrite(offset, static_cast<uint8_t>((bits[i] & f) | (~bits[i] & b)));
    }
  }
  writeIndexed(SEQ_PORT, SEQ_MAP_MASK_INDEX, ALL_PLANES);
}

void drawText(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    drawGlyph(*p, x, row, fg, bg);
    x = static_cast<uint16_t>(x + GLYPH_WIDTH);
  }
}

void drawTextFast(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* text) {
  uint16_t column = x / GLYPH_WIDTH;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    drawGlyphFast(*p, column, row, fg, bg);
    ++column;
  }
}

void printAt(uint16_t x, uint16_t row, uint8_t fg, uint8_t bg, const char* format, ...) {
  char buffer[TEXT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  formatText(buffer, format, args);
  va_end(args);
  drawText(x, row, fg, bg, buffer);
}

void printCentered(uint16_t x1, uint16_t x2, uint16_t row, uint8_t fg, uint8_t bg, const char* format, ...) {
  char buffer[TEXT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  formatText(buffer, format, args);
  va_end(args);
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
