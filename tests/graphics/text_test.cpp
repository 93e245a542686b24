// SPDX-License-Identifier: GPL-2.0-or-later
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/vga_draw.h"
#include "graphics_fixture.h"
#include "machine/timer.h"
#include "pc/cpu/pit.h"

namespace {

using namespace testing_graphics;

class TextTest : public GraphicsTest {
protected:
  // Whether (x, row) shows glyph g's bit for cell (x0, row0) in fg, and bg elsewhere.
  bool glyphAt(uint8_t g, uint16_t x0, uint16_t row0, uint8_t fg, uint8_t bg) const {
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 8; ++j) {
        bool set = (font[16 * g + i] >> (7 - j)) & 1;
        if (memoryPixel(static_cast<uint16_t>(x0 + j), static_cast<uint16_t>(row0 + i)) != (set ? fg : bg)) return false;
      }
    return true;
  }
  // The leftmost and rightmost columns of a row that are not colour 0, or -1.
  static std::pair<int, int> inkSpan(uint16_t row) {
    int first = -1, last = -1;
    for (uint16_t x = 0; x < 640; ++x)
      if (memoryPixel(x, row)) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
};

TEST_F(TextTest, PrintCenteredDrawsWithinTheWidthOrNotAtAll) {
  struct Case {
    uint16_t x1, x2;
    int length;
    int x; // where the text starts, -1 for nothing drawn
  };
  const Case cases[] = {
      {0, 639, 80, -1}, {0, 639, 79, 3}, {100, 108, 1, 100}, {100, 108, 2, -1},
      {100, 300, 5, 180}, {100, 301, 5, 180}, {100, 100, 0, -1},
  };
  for (const Case& c : cases) {
    fillRect(0, 300, 639, 316, 0);
    std::string text(static_cast<size_t>(c.length), 'W');
    printCentered(c.x1, c.x2, 300, 15, CLEAR, "%s", text.c_str());
    // Every test glyph has its leftmost and rightmost pixel set in each row.
    auto [first, last] = inkSpan(300);
    EXPECT_EQ(first, c.x) << c.x1 << ".." << c.x2 << ", " << c.length << " characters";
    if (c.x >= 0) {
      EXPECT_EQ(last, c.x + 8 * c.length - 1);
    }
  }
}

TEST_F(TextTest, FormattedTextIsDrawnGlyphByGlyph) {
  fillRect(0, 40, 639, 60, 4);
  printAt(21, 40, 14, 1, "%d-%s", 42, "ab");
  const char* expected = "42-ab";
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(glyphAt(static_cast<uint8_t>(expected[i]), static_cast<uint16_t>(21 + 8 * i), 40, 14, 1)) << i;
  EXPECT_EQ(memoryPixel(20, 40), 4);
  EXPECT_EQ(memoryPixel(61, 40), 4);
}

TEST_F(TextTest, TransparentBackgroundChangesOnlyTheForeground) {
  for (uint16_t x = 0; x < 64; ++x) fillRect(x, 100, x, 115, static_cast<uint8_t>(x % 16));
  drawText(8, 100, 15, CLEAR, "\x01\xFE");
  int wrong = 0;
  for (int c = 0; c < 2; ++c) {
    uint8_t g = c == 0 ? 0x01 : 0xFE;
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 8; ++j) {
        uint16_t x = static_cast<uint16_t>(8 + 8 * c + j);
        bool set = (font[16 * g + i] >> (7 - j)) & 1;
        if (memoryPixel(x, static_cast<uint16_t>(100 + i)) != (set ? 15 : x % 16)) ++wrong;
      }
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(TextTest, FastTextStartsAtTheByteColumnBelowX) {
  const std::pair<uint16_t, uint16_t> cases[] = {{13, 8}, {16, 16}, {7, 0}, {631, 624}};
  for (auto [x, drawnAt] : cases) {
    fillRect(0, 200, 639, 215, 3);
    hideCursor();
    drawTextFast(x, 200, 9, 6, "AZ");
    showCursor();
    EXPECT_TRUE(glyphAt('A', drawnAt, 200, 9, 6)) << "x " << x;
    EXPECT_TRUE(glyphAt('Z', static_cast<uint16_t>(drawnAt + 8), 200, 9, 6)) << "x " << x;
    if (drawnAt > 0) {
      EXPECT_EQ(memoryPixel(static_cast<uint16_t>(drawnAt - 1), 200), 3) << "x " << x;
    }
  }
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
  fillRect(0, 0, 639, 479, 0);
  std::vector<uint8_t> before = planesSnapshot();
  drawText(10, 100, 15, 1, "");
  drawTextFast(10, 100, 15, 1, "");
  printAt(10, 100, 15, 1, "%s", "");
  printCentered(0, 639, 100, 15, 1, "%s", "");
  EXPECT_EQ(planesSnapshot(), before);
}

TEST_F(TextTest, OverlongFormattedTextIsCutAtTwoHundredFiftyFiveCharacters) {
  std::string text(300, 'W');
  // Nothing clips: drawn from x 0, character k lands k / 80 rows further down at column k % 80,
  // so only characters 240..254 reach row 300 + 15 + 3.
  printAt(0, 300, 15, CLEAR, "%s", text.c_str());
  EXPECT_EQ(inkSpan(300 + 15 + 3), std::make_pair(0, 8 * 15 - 1));
  EXPECT_EQ(inkSpan(300 + 15 + 4), std::make_pair(-1, -1));
}

// The filled rows of column 50 in rows row..row + 17 as a string of 0 and 1.
std::string filledRows(uint16_t row, uint8_t colour) {
  std::string s;
  for (uint16_t r = row; r < row + 18; ++r) s += memoryPixel(50, r) == colour ? '1' : '0';
  return s;
}

class WipeTest : public TextTest {
protected:
  void SetUp() override {
    TextTest::SetUp();
    installTimerService();
    fillRect(0, 0, 639, 479, 0);
  }
  void TearDown() override {
    removeTimerService();
    TextTest::TearDown();
  }
  static void passTick() {
    uint64_t tick = pc::ticksSinceStart();
    while (pc::ticksSinceStart() == tick) waitForInterrupt();
    deliver();
  }
};

TEST_F(WipeTest, ImmediateClearFillsSeventeenRows) {
  fillTextLine(40, 600, 100, 7, 0, 3);
  EXPECT_EQ(filledRows(99, 7), "011111111111111111");
  EXPECT_EQ(memoryPixel(39, 100), 0);
  EXPECT_EQ(memoryPixel(600, 116), 7);
  EXPECT_EQ(memoryPixel(601, 116), 0);
}

TEST_F(WipeTest, AnimatedClearMeetsInTheMiddleInEightTimerSteps) {
  fillTextLine(40, 600, 100, 7, 1, 2);
  // Right after the call nothing is drawn; then each step adds a row from each edge.
  std::vector<std::string> seen = {filledRows(100, 7)};
  std::vector<uint64_t> stepTicks;
  for (int tick = 0; tick < 40; ++tick) {
    passTick();
    std::string now = filledRows(100, 7);
    if (now != seen.back()) {
      seen.push_back(now);
      stepTicks.push_back(pc::ticksSinceStart());
    }
  }
  const std::vector<std::string> expected = {
      "000000000000000000", "100000000000000100", "110000000000001100", "111000000000011100",
      "111100000000111100", "111110000001111100", "111111000011111100", "111111100111111100",
      "111111111111111100",
  };
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(stepTicks.size(), 8u);
  for (size_t i = 1; i < stepTicks.size(); ++i) EXPECT_EQ(stepTicks[i] - stepTicks[i - 1], 2u) << "step " << i;
  EXPECT_EQ(memoryPixel(40, 108), 7);
  EXPECT_EQ(memoryPixel(600, 108), 7);
  EXPECT_EQ(memoryPixel(601, 108), 0);
}

TEST_F(WipeTest, ANewWipeCancelsTheRestOfTheOldOne) {
  fillTextLine(40, 600, 100, 7, 1, 1);
  for (int tick = 0; tick < 10 && filledRows(100, 7) != "110000000000001100"; ++tick) passTick();
  ASSERT_EQ(filledRows(100, 7), "110000000000001100");
  fillTextLine(40, 600, 200, 9, 1, 1);
  for (int tick = 0; tick < 30; ++tick) passTick();
  EXPECT_EQ(filledRows(100, 7), "110000000000001100");
  EXPECT_EQ(filledRows(200, 9), "111111111111111100");
}

void idle(uint16_t) {}

TEST_F(WipeTest, AFullTimerTableMeansNoClearAtAll) {
  while (addTimer(idle, 0, 1000, 1)) {
  }
  fillTextLine(40, 600, 100, 7, 1, 1);
  for (int tick = 0; tick < 20; ++tick) passTick();
  EXPECT_EQ(filledRows(100, 7), "000000000000000000");
}

} // namespace
