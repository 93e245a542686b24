// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing primitives on the VGA's planar memory. Index:
//   [MODE]     mode set, display start, split line, retrace waits, row mapping
//   [PIXELS]   putPixel and getPixel with the pointer's saved background
//   [SHAPES]   lines and rectangles
//   [BLOCKS]   saveImage and restoreImage
//   [POINTER]  the pointer's background copies and its image
#include "graphics/vga_draw.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "graphics/drawing_unit.h"
#include "machine/mouse.h"
#include "pc/pc.h"

GfxShadow g_gfxShadow = {-1, -1, -1};

namespace {

const uint8_t* g_font = nullptr;

constexpr uint8_t CRTC_OVERFLOW_INDEX = 0x07;
constexpr uint8_t CRTC_MAX_SCAN_LINE_INDEX = 0x09;
constexpr uint8_t CRTC_START_HIGH_INDEX = 0x0C;
constexpr uint8_t CRTC_START_LOW_INDEX = 0x0D;
constexpr uint8_t CRTC_LINE_COMPARE_INDEX = 0x18;
constexpr uint8_t RETRACE_BIT = 0x08;

constexpr uint8_t TRANSPARENT_PIXEL = 0xFF;
constexpr uint16_t LAST_COLUMN = 639;
constexpr uint16_t LAST_LINE = 479;
constexpr uint16_t SAVE_SLOT_BYTES = 4;

uint16_t rowOffset(uint16_t x, uint16_t row) { return static_cast<uint16_t>(row * ROW_BYTES + x / 8); }

void videoBiosSetMode(uint8_t mode) {
  Registers r;
  r.ax = mode; // AH = 00h: set mode
  callInterrupt(0x10, r);
}

void crtcWrite(uint8_t index, uint8_t value) { writeIndexed(CRTC_PORT, index, value); }

uint8_t crtcRead(uint8_t index) {
  outPort8(CRTC_PORT, index);
  return inPort8(CRTC_PORT + 1);
}

// One pixel at a known byte: bit mask for its column, write mode 2, latch read, colour write.
void writePixelByte(uint16_t offset, uint16_t x, uint8_t colour) {
  setBitMask(static_cast<uint8_t>(0x80 >> (x & 7)));
  setWriteMode(WRITE_MODE_2);
  videoRead(offset);
  videoWrite(offset, colour);
}

// Where pointer row k's 4 saved bytes start in display memory.
uint16_t saveSlotStart(int k) {
  uint16_t row = screenToRow(static_cast<uint16_t>(mouse.cursorScreenY + k));
  return static_cast<uint16_t>(row * ROW_BYTES + mouse.cursorScreenX / 8);
}

// Where a pixel's byte lies in the pointer's saved background, when the pointer is shown and its
// 15 rows of 4 bytes include that byte. The save copies move whole bytes, so near the right edge
// their last bytes are the first bytes of the next row; those are matched too, or a pixel drawn
// there would be undone when the background is copied back.
struct SaveSlot {
  bool found;
  uint16_t offset; // in the save area
  int line;        // pointer row k, 0..14
};

SaveSlot findSaveSlot(uint16_t x, uint16_t row) {
  if (mouse.cursorShowCount != 1) return {false, 0, 0};
  uint16_t target = rowOffset(x, row);
  for (int k = 0; k < CURSOR_HEIGHT; ++k) {
    uint16_t b = static_cast<uint16_t>(target - saveSlotStart(k));
    if (b < SAVE_SLOT_BYTES) return {true, static_cast<uint16_t>(CURSOR_SAVE_AREA + SAVE_SLOT_BYTES * k + b), k};
  }
  return {false, 0, 0};
}

// Pixels x1..x2 of one row, within one byte or over whole bytes (mask FFh), as a unit of its own.
// A whole byte needs no latch read: write mode 2 with the full bit mask replaces every pixel.
// A byte the shown pointer's saved background holds goes through putPixel.
void fillRowUnit(uint16_t x1, uint16_t x2, uint16_t row, uint8_t mask, uint8_t colour) {
  DrawingUnit unit;
  bool nearPointer = pointerTouches(x1, row, x2, row);
  uint16_t offset = rowOffset(x1, row);
  for (uint16_t b = x1 / 8; b <= x2 / 8; ++b, ++offset) {
    uint16_t left = std::max<uint16_t>(x1, 8 * b), right = std::min<uint16_t>(x2, 8 * b + 7);
    if (nearPointer && pointerTouches(left, row, right, row)) {
      for (uint32_t x = left; x <= right; ++x) putPixel(static_cast<uint16_t>(x), row, colour);
      continue;
    }
    setWriteMode(WRITE_MODE_2);
    setBitMask(mask);
    if (mask != 0xFF) videoRead(offset);
    videoWrite(offset, colour);
  }
}

// The rectangle in one colour a row at a time, down the left byte column, then the whole bytes
// between, then the right byte column: between the units nothing is left half-way, and unless
// something came in between the bit mask is written once for each of the three.
void fillSpans(uint16_t x1, uint16_t row1, uint16_t x2, uint16_t row2, uint8_t colour) {
  forgetGfxRegisters();
  auto down = [&](uint16_t from, uint16_t to, uint8_t mask) {
    for (uint32_t r = row1; r <= row2; ++r) fillRowUnit(from, to, static_cast<uint16_t>(r), mask, colour);
  };
  uint16_t first = x1 / 8, last = x2 / 8;
  uint8_t firstMask = static_cast<uint8_t>(0xFF >> (x1 & 7));
  uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - (x2 & 7)));
  if (first == last) {
    down(x1, x2, firstMask & lastMask);
    return;
  }
  down(x1, x1 | 7, firstMask);
  if (last - first > 1) down(static_cast<uint16_t>(8 * (first + 1)), static_cast<uint16_t>(8 * last - 1), 0xFF);
  down(x2 & ~7, x2, lastMask);
}

// Whether the pointer image, as drawCursorImage draws it, has an opaque pixel at (x, pointer row k).
bool pointerCovers(uint16_t x, int k) {
  int j = x - mouse.cursorScreenX;
  if (j < 0 || j >= CURSOR_WIDTH || !mouse.currentCursor) return false;
  if (mouse.cursorScreenY + k > LAST_LINE) return false; // those lines are not drawn
  return mouse.currentCursor[CURSOR_WIDTH * k + j] != TRANSPARENT_PIXEL;
}

} // namespace

bool pointerTouches(uint16_t x1, uint16_t row1, uint16_t x2, uint16_t row2) {
  if (mouse.cursorShowCount != 1) return false;
  for (int k = 0; k < CURSOR_HEIGHT; ++k) {
    uint16_t start = saveSlotStart(k);
    for (uint16_t b = 0; b < SAVE_SLOT_BYTES; ++b) {
      uint16_t offset = static_cast<uint16_t>(start + b);
      uint16_t row = offset / ROW_BYTES, byteColumn = offset % ROW_BYTES;
      if (row >= row1 && row <= row2 && byteColumn >= x1 / 8 && byteColumn <= x2 / 8) return true;
    }
  }
  return false;
}

// [MODE]

void initGraphics(const uint8_t* font) {
  g_font = font;
  videoBiosSetMode(0x12);
  setStartRow(DISPLAY_START_ROW);
  setSplitLine(SPLIT_LINE);
}

void restoreTextMode() { videoBiosSetMode(0x03); }

const uint8_t* graphicsFont() { return g_font; }

uint16_t screenToRow(uint16_t y) {
  return y < SPLIT_LINE ? static_cast<uint16_t>(y + DISPLAY_START_ROW) : static_cast<uint16_t>(y - SPLIT_LINE);
}

uint16_t rowToScreen(uint16_t row) {
  return row >= DISPLAY_START_ROW ? static_cast<uint16_t>(row - DISPLAY_START_ROW)
                                  : static_cast<uint16_t>(row + SPLIT_LINE);
}

void setStartRow(uint16_t row) {
  uint16_t address = static_cast<uint16_t>(row * ROW_BYTES);
  DrawingUnit unit;
  crtcWrite(CRTC_START_HIGH_INDEX, static_cast<uint8_t>(address >> 8));
  crtcWrite(CRTC_START_LOW_INDEX, static_cast<uint8_t>(address));
}

void setSplitLine(uint16_t line) {
  uint16_t v = static_cast<uint16_t>(line - 1);
  DrawingUnit unit;
  crtcWrite(CRTC_LINE_COMPARE_INDEX, static_cast<uint8_t>(v));
  // Bit 8 of the line compare is bit 4 of the overflow register, bit 9 is bit 6 of the maximum
  // scan line register; their other bits belong to the mode.
  uint8_t overflow = crtcRead(CRTC_OVERFLOW_INDEX);
  crtcWrite(CRTC_OVERFLOW_INDEX, static_cast<uint8_t>((overflow & ~0x10) | ((v >> 8) & 1) << 4));
  uint8_t maxScan = crtcRead(CRTC_MAX_SCAN_LINE_INDEX);
  crtcWrite(CRTC_MAX_SCAN_LINE_INDEX, static_cast<uint8_t>((maxScan & ~0x40) | ((v >> 9) & 1) << 6));
}

void waitRetraceEnd() {
  while (inPort8(INPUT_STATUS_1) & RETRACE_BIT) {
  }
}

void waitRetraceStart() {
  waitRetraceEnd();
  while (!(inPort8(INPUT_STATUS_1) & RETRACE_BIT)) {
  }
}

// [PIXELS]

namespace {

// putPixel inside a unit whose registers the shadow knows.
void plotPixel(uint16_t x, uint16_t row, uint8_t colour) {
  SaveSlot slot = findSaveSlot(x, row);
  if (slot.found) {
    writePixelByte(slot.offset, x, colour);
    // Beneath an opaque pointer pixel the colour waits in the save area until the pointer goes.
    if (pointerCovers(x, slot.line)) return;
  }
  writePixelByte(rowOffset(x, row), x, colour);
}

} // namespace

void putPixel(uint16_t x, uint16_t row, uint8_t colour) {
  DrawingUnit unit;
  forgetGfxRegisters();
  plotPixel(x, row, colour);
}

uint8_t getPixel(uint16_t x, uint16_t row) {
  DrawingUnit unit;
  SaveSlot slot = findSaveSlot(x, row);
  uint16_t offset = slot.found ? slot.offset : rowOffset(x, row);
  uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  uint8_t colour = 0;
  for (int p = 3; p >= 0; --p) {
    writeIndexed(GFX_PORT, GFX_READ_MAP_INDEX, static_cast<uint8_t>(p));
    if (videoRead(offset) & bit) colour |= static_cast<uint8_t>(1 << p);
  }
  return colour;
}

// [SHAPES]

void drawLine(uint16_t x1, uint16_t row1, uint16_t x2, uint16_t row2, uint8_t colour) {
  // A level or upright line is a rectangle one row or one column wide.
  if (row1 == row2 || x1 == x2) {
    fillSpans(std::min(x1, x2), std::min(row1, row2), std::max(x1, x2), std::max(row1, row2), colour);
    return;
  }
  DrawingUnit unit;
  forgetGfxRegisters();
  int dx = x2 - x1, dy = row2 - row1;
  bool alongX = std::abs(dx) > std::abs(dy);
  // s0 is the stepping coordinate, o0 the other; the end with the smaller s0 starts.
  int s0 = alongX ? x1 : row1, o0 = alongX ? row1 : x1;
  int s1 = alongX ? x2 : row2, o1 = alongX ? row2 : x2;
  if (s1 < s0) {
    std::swap(s0, s1);
    std::swap(o0, o1);
  }
  int step = o1 >= o0 ? 1 : -1;
  int big = s1 - s0, small = std::abs(o1 - o0);
  int e = 2 * small - big;
  auto plot = [&](int s, int o) {
    if (alongX) plotPixel(static_cast<uint16_t>(s), static_cast<uint16_t>(o), colour);
    else plotPixel(static_cast<uint16_t>(o), static_cast<uint16_t>(s), colour);
  };
  int o = o0;
  plot(s0, o);
  for (int s = s0 + 1; s <= s1; ++s) {
    if (e > 0) {
      o += step;
      e += 2 * (small - big);
    } else {
      e += 2 * small;
    }
    plot(s, o);
  }
}

void fillRect(uint16_t x1, uint16_t row1, uint16_t x2, uint16_t row2, uint8_t colour) {
  // A right edge left of the left one gives the left column alone, as a bottom row above the
  // top one gives the top row alone.
  if (x2 < x1) x2 = x1;
  if (row2 < row1) row2 = row1;
  // Beneath the pointer a narrow rectangle goes pixel by pixel; a wide one hides the pointer.
  bool hide;
  {
    DrawingUnit unit;
    hide = x2 - x1 > 8 && pointerTouches(x1, row1, x2, row2);
  }
  if (hide) hideCursor();
  fillSpans(x1, row1, x2, row2, colour);
  if (hide) showCursor();
}

// [BLOCKS]

void saveImage(uint8_t* buffer, uint16_t x, uint16_t row, uint8_t widthBytes, uint8_t height) {
  int rows = height == 0 ? 256 : height;
  DrawingUnit unit;
  for (int p = 0; p < 4; ++p) {
    writeIndexed(GFX_PORT, GFX_READ_MAP_INDEX, static_cast<uint8_t>(p));
    for (int i = 0; i < rows; ++i) {
      uint16_t offset = rowOffset(x, static_cast<uint16_t>(row + i));
      for (int b = 0; b < widthBytes; ++b) *buffer++ = videoRead(static_cast<uint16_t>(offset + b));
    }
  }
}

void restoreImage(const uint8_t* buffer, uint16_t x, uint16_t row, uint8_t widthBytes, uint8_t height) {
  int rows = height == 0 ? 256 : height;
  DrawingUnit unit;
  forgetGfxRegisters();
  setWriteMode(WRITE_MODE_0);
  setBitMask(0xFF);
  for (int p = 0; p < 4; ++p) {
    writeIndexed(SEQ_PORT, SEQ_MAP_MASK_INDEX, static_cast<uint8_t>(1 << p));
    for (int i = 0; i < rows; ++i) {
      uint16_t offset = rowOffset(x, static_cast<uint16_t>(row + i));
      for (int b = 0; b < widthBytes; ++b) videoWrite(static_cast<uint16_t>(offset + b), *buffer++);
    }
  }
  writeIndexed(SEQ_PORT, SEQ_MAP_MASK_INDEX, ALL_PLANES);
}

// [POINTER]

namespace {

// Write mode 1 stores the latches: one read and one write move a byte of all four planes.
void copyCursorBackground(uint16_t x, uint16_t y, bool toSaveArea) {
  DrawingUnit unit;
  forgetGfxRegisters();
  writeIndexed(SEQ_PORT, SEQ_MAP_MASK_INDEX, ALL_PLANES);
  setWriteMode(WRITE_MODE_1);
  for (int k = 0; k < CURSOR_HEIGHT; ++k) {
    uint16_t display = rowOffset(x, screenToRow(static_cast<uint16_t>(y + k)));
    uint16_t saved = static_cast<uint16_t>(CURSOR_SAVE_AREA + SAVE_SLOT_BYTES * k);
    for (uint16_t b = 0; b < SAVE_SLOT_BYTES; ++b) {
      uint16_t from = static_cast<uint16_t>((toSaveArea ? display : saved) + b);
      uint16_t to = static_cast<uint16_t>((toSaveArea ? saved : display) + b);
      videoRead(from);
      videoWrite(to, 0);
    }
  }
}

} // namespace

void saveCursorBackground(uint16_t x, uint16_t y) { copyCursorBackground(x, y, true); }

void restoreCursorBackground(uint16_t x, uint16_t y) { copyCursorBackground(x, y, false); }

void drawCursorImage() {
  const uint8_t* shape = mouse.currentCursor;
  if (!shape) return;
  uint16_t x = mouse.cursorScreenX, y = mouse.cursorScreenY;
  DrawingUnit unit;
  forgetGfxRegisters();
  setWriteMode(WRITE_MODE_2);
  for (int k = 0; k < CURSOR_HEIGHT; ++k) {
    if (y + k > LAST_LINE) break;
    uint16_t row = screenToRow(static_cast<uint16_t>(y + k));
    const uint8_t* pixels = shape + CURSOR_WIDTH * k;
    // Each byte of the row takes one write per colour it shows, its pixels of that colour masked.
    uint8_t done[SAVE_SLOT_BYTES] = {};
    for (int j = 0; j < CURSOR_WIDTH; ++j) {
      uint16_t column = static_cast<uint16_t>(x + j);
      int slot = (x % 8 + j) / 8;
      uint8_t bit = static_cast<uint8_t>(0x80 >> (column & 7));
      if (pixels[j] == TRANSPARENT_PIXEL || column > LAST_COLUMN || (done[slot] & bit)) continue;
      uint8_t mask = 0;
      for (int i = j; i < CURSOR_WIDTH && (x % 8 + i) / 8 == slot; ++i) {
        if (pixels[i] != pixels[j] || x + i > LAST_COLUMN) continue;
        mask = static_cast<uint8_t>(mask | 0x80 >> ((x + i) & 7));
      }
      done[slot] = static_cast<uint8_t>(done[slot] | mask);
      uint16_t offset = rowOffset(column, row);
      setBitMask(mask);
      videoRead(offset);
      videoWrite(offset, pixels[j]);
    }
  }
}
