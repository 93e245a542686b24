// SPDX-License-Identifier: GPL-2.0-or-later
#include "graphics/vga_draw.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "graphics/text.h"
#include "graphics_fixture.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"

namespace {

using namespace testing_graphics;

TEST(RowMapping, ScreenLinesAndRowsConvertBothWays) {
  const std::pair<uint16_t, uint16_t> lineToRow[] = {{0, 40}, {1, 41}, {439, 479}, {440, 0}, {441, 1}, {479, 39}};
  for (auto [line, row] : lineToRow) {
    EXPECT_EQ(screenToRow(line), row) << "line " << line;
    EXPECT_EQ(rowToScreen(row), line) << "row " << row;
  }
  for (uint16_t line = 0; line < 480; ++line) EXPECT_EQ(rowToScreen(screenToRow(line)), line);
}

TEST_F(GraphicsTest, ScreenShowsRowsFortyOnFromTheTopAndRowsZeroToThirtyNineAtTheBottom) {
  // Row r carries its number in its first 9 pixels: colour 15 for a set bit.
  for (uint16_t row = 0; row < SCREEN_ROWS; ++row)
    for (uint16_t bit = 0; bit < 9; ++bit)
      putPixel(bit, row, (row >> (8 - bit)) & 1 ? 15 : 0);
  std::vector<uint32_t> frame = composedScreen();
  int wrong = 0;
  for (int line = 0; line < 480; ++line) {
    int row = 0;
    for (int x = 0; x < 9; ++x) row = row << 1 | (frame[line * 640 + x] != 0xFF000000u ? 1 : 0);
    int expected = line < 440 ? line + 40 : line - 440;
    if (row != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(pc::vgaVideoMode(), 0x12);
}

std::set<std::pair<int, int>> litPixels(uint16_t x0, uint16_t row0, int size) {
  std::set<std::pair<int, int>> lit;
  for (int r = 0; r < size; ++r)
    for (int x = 0; x < size; ++x)
      if (memoryPixel(static_cast<uint16_t>(x0 + x), static_cast<uint16_t>(row0 + r))) lit.insert({x, r});
  return lit;
}

TEST_F(GraphicsTest, LinesStepAlongTheLongerAxisAndAdvanceOnlyWhenTheErrorIsPositive) {
  struct Case {
    const char* what;
    int x1, r1, x2, r2;
    std::set<std::pair<int, int>> pixels; // relative to (100, 200)
  };
  const Case cases[] = {
      {"ends coincide", 10, 10, 10, 10, {{10, 10}}},
      {"45 degrees, one pixel per row", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"shallow, ends swapped", 5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"error exactly zero does not advance", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"steep, going left", 3, 0, 0, 6, {{3, 0}, {3, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {0, 6}}},
      {"vertical upwards", 7, 5, 7, 0, {{7, 0}, {7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 5}}},
      {"horizontal", 2, 3, 9, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}}},
  };
  for (const Case& c : cases) {
    fillRect(100, 200, 131, 231, 0);
    drawLine(static_cast<uint16_t>(100 + c.x1), static_cast<uint16_t>(200 + c.r1), static_cast<uint16_t>(100 + c.x2),
             static_cast<uint16_t>(200 + c.r2), 13);
    EXPECT_EQ(litPixels(100, 200, 32), c.pixels) << c.what;
    EXPECT_EQ(memoryPixel(static_cast<uint16_t>(100 + c.x1), static_cast<uint16_t>(200 + c.r1)), 13) << c.what;
  }
}

TEST_F(GraphicsTest, FillRectCoversExactlyItsColumnsAndRows) {
  struct Case {
    uint16_t x1, r1, x2, r2;
    uint16_t lastRow; // the rows filled are r1..lastRow
    uint16_t lastColumn;
  };
  const Case cases[] = {
      {5, 100, 14, 100, 100, 14},   // two part bytes, masks 07h and FEh
      {0, 100, 15, 100, 100, 15},   // two whole bytes
      {0, 100, 16, 100, 100, 16},   // FFh, FFh, 80h
      {3, 100, 11, 102, 102, 11},   // nine pixels: the pixel path
      {3, 100, 12, 102, 102, 12},   // ten pixels: the byte path
      {9, 100, 630, 103, 103, 630}, // many whole bytes
      {600, 100, 639, 100, 100, 639},
      {20, 105, 40, 100, 105, 40},  // bottom above top: the top row only
      {50, 100, 45, 101, 101, 50},  // right of left: the left column only
  };
  for (const Case& c : cases) {
    fillRect(0, 96, 639, 110, 5);
    fillRect(c.x1, c.r1, c.x2, c.r2, 10);
    int wrong = 0;
    for (uint16_t row = 96; row <= 110; ++row)
      for (uint16_t x = 0; x < 640; ++x) {
        bool inside = row >= c.r1 && row <= c.lastRow && x >= c.x1 && x <= c.lastColumn;
        if (memoryPixel(x, row) != (inside ? 10 : 5)) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << c.x1 << "," << c.r1 << " - " << c.x2 << "," << c.r2;
  }
}

TEST_F(GraphicsTest, PrimitivesLeaveAllPlanesEnabledAndWriteModeTwo) {
  auto readGfx = [](uint8_t index) {
    outPort8(0x3CE, index);
    return inPort8(0x3CF);
  };
  auto readMapMask = [] {
    outPort8(0x3C4, 0x02);
    return inPort8(0x3C5);
  };
  uint8_t buffer[4 * 4 * 4];
  saveImage(buffer, 0, 0, 4, 4);
  restoreImage(buffer, 0, 0, 4, 4);
  EXPECT_EQ(readMapMask(), 0x0F);
  putPixel(3, 3, 7);
  EXPECT_EQ(readGfx(0x05) & 0x03, 2);
  getPixel(3, 3);
  EXPECT_EQ(readGfx(0x04), 0);
  fillRect(0, 0, 100, 3, 1);
  EXPECT_EQ(readGfx(0x05) & 0x03, 2);
}

// What the drawing code knows of the graphics controller holds within one primitive only: after
// any writes to it in between, every primitive draws as it does on a fresh mode set.
TEST_F(GraphicsTest, PrimitivesDrawTheSameWhateverWasWrittenToTheGraphicsControllerBefore) {
  struct Case {
    const char* name;
    void (*draw)();
  };
  const Case cases[] = {
      {"wide rectangle", [] { fillRect(13, 20, 200, 40, 9); }},
      {"narrow rectangle", [] { fillRect(21, 50, 26, 60, 6); }},
      {"level line", [] { drawLine(5, 70, 300, 70, 12); }},
      {"upright line", [] { drawLine(77, 80, 77, 120, 3); }},
      {"sloping line", [] { drawLine(5, 130, 300, 160, 14); }},
      {"opaque text", [] { drawText(3, 170, 15, 4, "Ab%"); }},
      {"transparent text", [] { drawText(3, 190, 11, TRANSPARENT_BACKGROUND, "xyz"); }},
      {"fast text", [] { drawTextFast(40, 210, 10, 1, "fast"); }},
      {"pixel", [] { putPixel(9, 230, 13); }},
  };
  for (const Case& c : cases) {
    fillRect(0, 0, 639, 479, 5);
    c.draw();
    std::vector<uint8_t> expected = planesSnapshot();
    fillRect(0, 0, 639, 479, 5);
    // Write mode 1, an empty bit mask and white set/reset: a primitive that trusted what it wrote
    // last would draw nothing or the wrong colour.
    outPort16(0x3CE, 0x0105);
    outPort16(0x3CE, 0x0008);
    outPort16(0x3CE, 0x0F00);
    c.draw();
    EXPECT_TRUE(planesSnapshot() == expected) << c.name;
  }
}

class PointerTest : public GraphicsTest {
protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    fillRect(0, 0, 639, 479, 2);
    showPointerAt(POINTER_X, POINTER_LINE);
  }
  static constexpr uint16_t POINTER_X = 101; // not on a byte boundary
  static constexpr uint16_t POINTER_LINE = 200;
  static uint16_t pointerRow(int k) { return screenToRow(static_cast<uint16_t>(POINTER_LINE + k)); }
};

TEST_F(PointerTest, PixelsBeneathThePointerWaitInItsSavedBackground) {
  struct Case {
    const char* what;
    uint16_t x;
    int k;             // pointer row
    bool showsAtOnce;  // in display memory while the pointer stands there
  };
  const Case cases[] = {
      {"under an opaque pointer pixel", POINTER_X + 2, 5, false},
      {"under the pointer's hot spot", POINTER_X, 0, false},
      {"under a transparent pointer pixel", POINTER_X + 9, 5, true},
      {"in the saved bytes left of the image", POINTER_X - 5, 7, true},
      {"in the saved bytes right of the image", POINTER_X + 25, 7, true},
      {"beside the saved bytes", POINTER_X + 27, 7, true},
      {"below the pointer", POINTER_X, 15, true},
  };
  for (const Case& c : cases) {
    uint16_t row = pointerRow(c.k);
    uint8_t before = memoryPixel(c.x, row);
    putPixel(c.x, row, 11);
    EXPECT_EQ(getPixel(c.x, row), 11) << c.what;
    EXPECT_EQ(memoryPixel(c.x, row), c.showsAtOnce ? 11 : before) << c.what;
  }
  hideCursor();
  for (const Case& c : cases) EXPECT_EQ(memoryPixel(c.x, pointerRow(c.k)), 11) << c.what << ", pointer hidden";
}

TEST_F(PointerTest, WideFillsHideThePointerAndDrawItAgainOnTop) {
  fillRect(80, pointerRow(0), 200, pointerRow(14), 9);
  EXPECT_EQ(memoryPixel(POINTER_X, pointerRow(3)), POINTER_EDGE);
  EXPECT_EQ(memoryPixel(POINTER_X + 1, pointerRow(3)), POINTER_INSIDE);
  EXPECT_EQ(getPixel(POINTER_X + 1, pointerRow(3)), 9);
  movePointerTo(400, 300);
  EXPECT_EQ(memoryPixel(POINTER_X + 1, pointerRow(3)), 9);
}

TEST_F(PointerTest, PixelsInTheSavedBytesThatReachIntoTheNextRowSurviveAMove) {
  // At column 630 the four saved bytes of each pointer row are bytes 78..81: bytes 80 and 81 are
  // the first 16 pixels of the next row.
  movePointerTo(630, 100);
  uint16_t nextRow = static_cast<uint16_t>(screenToRow(100 + 4) + 1);
  putPixel(3, nextRow, 14);
  EXPECT_EQ(getPixel(3, nextRow), 14);
  movePointerTo(300, 300);
  EXPECT_EQ(memoryPixel(3, nextRow), 14);
}

TEST_F(PointerTest, PixelsUnderPointerRowsBelowTheLastLineShowAtOnce) {
  // Lines 480 and on are not drawn; their saved rows are rows 40 and on, the top of the screen.
  movePointerTo(50, 470);
  uint16_t row = screenToRow(470 + 12); // row 42, screen line 2
  putPixel(52, row, 14);
  EXPECT_EQ(memoryPixel(52, row), 14);
  movePointerTo(300, 300);
  EXPECT_EQ(memoryPixel(52, row), 14);
}

TEST_F(GraphicsTest, SavedImagesComeBackWithAllSixteenColours) {
  constexpr uint16_t X = 96, ROW = 150;
  constexpr uint8_t W = 5, H = 20;
  for (uint16_t r = 0; r < H; ++r)
    for (uint16_t x = 0; x < 8 * W; ++x) putPixel(X + x, ROW + r, static_cast<uint8_t>((x + 3 * r) % 16));
  std::vector<uint8_t> buffer(4 * W * H);
  saveImage(buffer.data(), X + 3, ROW, W, H); // a column inside the first byte means that byte
  // Plane 0's rows first: row 0's first byte holds bit 0 of colours 0..7.
  EXPECT_EQ(buffer[0], 0x55);
  EXPECT_EQ(buffer[W * H], 0x33) << "plane 1 starts after plane 0's rows";
  fillRect(0, ROW, 639, ROW + H - 1, 0);
  restoreImage(buffer.data(), X, ROW, W, H);
  int wrong = 0;
  for (uint16_t r = 0; r < H; ++r)
    for (uint16_t x = 0; x < 8 * W; ++x)
      if (memoryPixel(X + x, ROW + r) != (x + 3 * r) % 16) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(memoryPixel(X - 1, ROW), 0);
  EXPECT_EQ(memoryPixel(X + 8 * W, ROW), 0);
}

TEST_F(GraphicsTest, HeightZeroMeansTwoHundredFiftySixRows) {
  fillRect(0, 0, 639, 479, 0);
  fillRect(0, 10 + 255, 7, 10 + 255, 15);
  fillRect(0, 10 + 256, 7, 10 + 256, 15);
  std::vector<uint8_t> buffer(4 * 1 * 256 + 1, 0xAA);
  saveImage(buffer.data(), 0, 10, 1, 0);
  EXPECT_EQ(buffer[255], 0xFF) << "row 255 of plane 0";
  EXPECT_EQ(buffer[4 * 256 - 1], 0xFF) << "row 255 of plane 3";
  EXPECT_EQ(buffer[4 * 256], 0xAA) << "nothing beyond 4 x 256 bytes";
}

} // namespace
