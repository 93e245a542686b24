// SPDX-License-Identifier: GPL-2.0-or-later
// The lowest drawing layer: mode 12h with a split screen, the mapping between screen lines and
// display-memory rows, pixels, lines, rectangles, block copies and the software pointer's image.
//
// Every vertical coordinate here is a VRAM row (a row of display memory) unless it says screen
// line. Nothing clips: callers keep coordinates on the screen.
#pragma once
#include <cstdint>

// Bytes per plane in one display row of 640 pixels.
constexpr uint16_t ROW_BYTES = 80;
// The screen shows rows 40..479 on lines 0..439 and rows 0..39 on lines 440..479.
constexpr uint16_t DISPLAY_START_ROW = 40;
constexpr uint16_t SPLIT_LINE = 440;
// The last 60 bytes of every plane: 15 slots of 4 bytes, the display under the pointer image.
constexpr uint16_t CURSOR_SAVE_AREA = 0xFFC4;

// Mode 12h, display start row 40, split line 440; keeps the font (256 glyphs of 16 bytes) for
// the glyph writers.
void initGraphics(const uint8_t* font);
// Mode 03h, the 80x25 colour text mode.
void restoreTextMode();
// The font given to initGraphics.
const uint8_t* graphicsFont();

uint16_t screenToRow(uint16_t y);
uint16_t rowToScreen(uint16_t row);

// CRT start address = row x 80.
void setStartRow(uint16_t row);
// Line compare = line - 1, with its bits 8 and 9 in the overflow and maximum scan line registers.
void setSplitLine(uint16_t line);

// Busy-waits on the vertical retrace bit of input status 1.
void waitRetraceEnd();
void waitRetraceStart();

// Whether the shown pointer's saved background holds a byte of rows row1..row2 between the bytes
// of columns x1 and x2: drawing there goes through putPixel. Asked inside a DrawingUnit, the
// answer holds until the unit ends.
bool pointerTouches(uint16_t x1, uint16_t row1, uint16_t x2, uint16_t row2);
// One pixel; beneath the shown pointer it goes into the pointer's saved background.
void putPixel(uint16_t x, uint16_t row, uint8_t colour);
// The colour 0..15 of a pixel, as it is beneath the pointer image.
uint8_t getPixel(uint16_t x, uint16_t row);
// Every pixel of the line, both ends included; beneath the shown pointer through putPixel.
void drawLine(uint16_t x1, uint16_t row1, uint16_t x2, uint16_t row2, uint8_t colour);
// The inclusive rectangle; rows row1..row2 (at least row1).
void fillRect(uint16_t x1, uint16_t row1, uint16_t x2, uint16_t row2, uint8_t colour);

// 4 x width x height bytes: plane 0's rows top to bottom, then planes 1, 2 and 3. width is
// 1..255 bytes; height is 1..256 rows, 256 passed as 0. Neither looks at the pointer.
void saveImage(uint8_t* buffer, uint16_t x, uint16_t row, uint8_t widthBytes, uint8_t height);
void restoreImage(const uint8_t* buffer, uint16_t x, uint16_t row, uint8_t widthBytes, uint8_t height);

// The pointer image's primitives, called by the mouse code; x is a column, y a screen line.
void saveCursorBackground(uint16_t x, uint16_t y);
void restoreCursorBackground(uint16_t x, uint16_t y);
void drawCursorImage();
