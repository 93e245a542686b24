// SPDX-License-Identifier: GPL-2.0-or-later
// VANTOR.DAT: the screen font, the six mouse cursor images and the program icon, read once at
// start-up into a DOS block that stays in place for the whole run.
#pragma once
#include <cstdint>

#include "pc/registers.h"

// The file is raw data, no header: the three pictures follow each other at fixed offsets.
constexpr uint16_t DATA_BLOCK_SIZE = 6796;

// 256 glyphs of 16 bytes, one byte per pixel row, top row first, bit 7 the leftmost pixel.
constexpr uint16_t FONT_OFFSET = 0;
constexpr uint16_t FONT_GLYPHS = 256;
constexpr uint16_t FONT_BYTES = FONT_GLYPHS * 16;

// Six shapes of 15 rows of 20 pixels, one colour index (or FFh, transparent) per pixel.
constexpr uint16_t CURSOR_OFFSET = 4096;
constexpr uint16_t CURSOR_SHAPES = 6;
constexpr uint16_t CURSOR_SHAPE_BYTES = 300;

// 30 rows of 30 pixels, one byte per pixel: 0 is drawn black, anything else is left alone.
constexpr uint16_t ICON_OFFSET = 5896;
constexpr uint16_t ICON_SIZE = 30;
constexpr uint16_t ICON_BYTES = ICON_SIZE * ICON_SIZE;

static_assert(FONT_OFFSET + FONT_BYTES == CURSOR_OFFSET);
static_assert(CURSOR_OFFSET + CURSOR_SHAPES * CURSOR_SHAPE_BYTES == ICON_OFFSET);
static_assert(ICON_OFFSET + ICON_BYTES == DATA_BLOCK_SIZE);

// The DOS block holding the file; null until loadDataFile has allocated it. Never freed.
extern FarPointer dataBlock;

// Allocates dataBlock and reads the first DATA_BLOCK_SIZE bytes of the file at `path` into
// it. A file result code: 0 when something was read, DATA_RESULT_NO_MEMORY when DOS has no block
// for it, else the code of the failed read. A file shorter than the block is accepted; the part it
// does not reach holds blank glyphs, transparent cursors and an icon that draws nothing.
constexpr int DATA_RESULT_NO_MEMORY = 8; // the DOS error "insufficient memory"
int loadDataFile(const char* path);

// Host addresses of the three pictures in dataBlock, for initGraphics and the tests.
const uint8_t* dataBlockFont();
const uint8_t* dataBlockIcon();
// The six cursor shapes as a far address, as mouseInit takes them.
FarPointer dataBlockCursors();

// The icon's silhouette with its top-left corner at column x and VRAM row `row`, through
// putPixel, so the pointer stays intact.
void drawIcon(uint16_t x, uint16_t row);
