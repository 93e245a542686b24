// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/spin_box.h"

#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

// A note-range box at (58, 100), 4 characters: box (58, 100)-(96, 121), up arrow
// (100, 100)-(110, 109), down arrow (100, 112)-(110, 121).
TEST_F(UiTest, SpinBoxDrawsItsValueBoxAndTwoArrows) {
  fillRect(50, 90, 120, 130, 7);
  SpinBox s;
  initSpinBox(s, 58, 100, 4, 60, 1, 12, 0, 127, "%s", "c5");
  EXPECT_EQ(s.box.rect.x2, 96);
  EXPECT_EQ(s.box.rect.y2, 121);
  EXPECT_EQ(s.box.hotkey, 0);
  EXPECT_TRUE(textAt("c5", 61, 103, 1, TRANSPARENT_BACKGROUND, 0));
  EXPECT_EQ(s.up.x1, 100);
  EXPECT_EQ(s.up.y1, 100);
  EXPECT_EQ(s.up.x2, 110);
  EXPECT_EQ(s.up.y2, 109);
  EXPECT_EQ(s.down.y1, 112);
  EXPECT_EQ(s.down.y2, 121);
  // Raised arrows with bevel 1; the glyph of each stands in its inner columns 101..108, drawn
  // from rows 97 (up) and 109 (down).
  EXPECT_EQ(pixel(100, 100), 15);
  EXPECT_EQ(pixel(110, 109), 8);
  EXPECT_EQ(pixel(100, 121), 8);
  for (int r = 4; r <= 11; ++r) {
    for (int j = 0; j < 8; ++j) {
      ASSERT_EQ(pixel(101 + j, 97 + r), ui_test::glyphBit(4, r, j) ? 0 : 7) << "up row " << r;
    }
  }
  for (int r = 4; r <= 11; ++r) {
    for (int j = 0; j < 8; ++j) {
      ASSERT_EQ(pixel(101 + j, 109 + r), ui_test::glyphBit(5, r, j) ? 0 : 7) << "down row " << r;
    }
  }
  // The owner shows a new value through the value box.
  setValueText(s.box, 1, 0, "%s", "c6");
  EXPECT_TRUE(textAt("c6", 61, 103, 1, 0));
}

TEST_F(UiTest, SpinBoxStepsWithinItsBounds) {
  struct SpinCase {
    const char* name;
    uint8_t value;
    int x, row, button;
    bool hit;
    uint8_t expected;
  };
  const SpinCase cases[] = {
      {"right on up, 132 is above the bound", 120, 105, 104, pc::MOUSE_RIGHT, true, 127},
      {"left on up", 120, 105, 104, pc::MOUSE_LEFT, true, 121},
      {"left on up at the bound", 127, 105, 104, pc::MOUSE_LEFT, true, 127},
      {"right on down, -7 is below the bound", 5, 105, 116, pc::MOUSE_RIGHT, true, 0},
      {"left on down", 5, 105, 116, pc::MOUSE_LEFT, true, 4},
      {"left on down at the bound", 0, 105, 116, pc::MOUSE_LEFT, true, 0},
      {"middle on up takes the small step", 60, 105, 104, pc::MOUSE_MIDDLE, true, 61},
      {"between the arrows", 60, 105, 110, pc::MOUSE_LEFT, false, 60},
      {"on an arrow's bevel", 60, 100, 104, pc::MOUSE_LEFT, false, 60},
      {"in the value box", 60, 70, 110, pc::MOUSE_RIGHT, false, 60},
  };
  for (const SpinCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpinBox s;
    initSpinBox(s, 58, 100, 4, c.value, 1, 12, 0, 127, "%u", c.value);
    click(c.x, c.row, c.button);
    EXPECT_EQ(spinClicked(s), c.hit);
    EXPECT_EQ(s.value, c.expected);
  }
}

TEST_F(UiTest, SpinBoxWithALowerBoundAboveZero) {
  SpinBox s;
  initSpinBox(s, 58, 100, 4, 30, 1, 12, 24, 67, "%u", 30u);
  click(105, 116, pc::MOUSE_RIGHT);
  EXPECT_TRUE(spinClicked(s));
  EXPECT_EQ(s.value, 24);
  click(105, 104, pc::MOUSE_RIGHT);
  spinClicked(s);
  click(105, 104, pc::MOUSE_RIGHT);
  spinClicked(s);
  click(105, 104, pc::MOUSE_RIGHT);
  spinClicked(s);
  click(105, 104, pc::MOUSE_RIGHT);
  spinClicked(s);
  EXPECT_EQ(s.value, 67); // 24 + 48 = 72 is above 67
}

} // namespace
