// SPDX-License-Identifier: GPL-2.0-or-later
// The program's colours and the DAC: loading, fading in from black, fading out to black.
#include "graphics/palette.h"

#include "graphics/drawing_unit.h"
#include "graphics/vga_draw.h"

const uint8_t PALETTE[PALETTE_BYTES] = {
    0,  0,  0,  36, 56, 60, 0,  52, 52, 0,  40, 60, 0,  28, 48, 0,  0,  60, 0,  0,  0,  42, 42, 42,
    21, 21, 21, 0,  63, 0,  0,  63, 0,  0,  63, 63, 63, 63, 0,  63, 0,  63, 63, 0,  0,  63, 63, 63,
};

namespace {

// Mode 12h's attribute palette sends colours 0..7 to DAC registers 0..7 (colour 6 to 20, which is
// left black) and colours 8..15 to 56..63.
constexpr uint8_t LOW_COLOURS_REGISTER = 0;
constexpr uint8_t HIGH_COLOURS_REGISTER = 56;
constexpr int HALF_BYTES = PALETTE_BYTES / 2;
constexpr int DAC_BYTES = 768;
constexpr int MAX_LEVEL = 63;
constexpr int FADE_LAST_LEVEL = 60;
constexpr int FADE_LEVEL_STEP = 5;

enum class Fade { None, In, Out };

uint8_t faded(uint8_t v, Fade fade, int level) {
  int out = v;
  if (fade == Fade::In) out = level - (MAX_LEVEL - v);
  if (fade == Fade::Out) out = v - level;
  return static_cast<uint8_t>(out < 0 ? 0 : out);
}

// The two runs of eight registers, each component through the fade.
void writeTable(const uint8_t* table, Fade fade, int level) {
  outPort8(DAC_WRITE_INDEX, LOW_COLOURS_REGISTER);
  for (int i = 0; i < HALF_BYTES; ++i) outPort8(DAC_DATA, faded(table[i], fade, level));
  outPort8(DAC_WRITE_INDEX, HIGH_COLOURS_REGISTER);
  for (int i = HALF_BYTES; i < PALETTE_BYTES; ++i) outPort8(DAC_DATA, faded(table[i], fade, level));
}

} // namespace

void setPalette(const uint8_t* table) { writeTable(table, Fade::None, 0); }

void fadeIn(const uint8_t* table) {
  for (int level = 0; level <= FADE_LAST_LEVEL; level += FADE_LEVEL_STEP) {
    writeTable(table, Fade::In, level);
    waitRetraceStart();
  }
  setPalette(table);
}

void fadeOut(const uint8_t* table) {
  for (int level = 0; level <= FADE_LAST_LEVEL; level += FADE_LEVEL_STEP) {
    writeTable(table, Fade::Out, level);
    waitRetraceStart();
  }
  blackPalette();
}

void blackPalette() {
  outPort8(DAC_WRITE_INDEX, 0);
  for (int i = 0; i < DAC_BYTES; ++i) outPort8(DAC_DATA, 0);
}
