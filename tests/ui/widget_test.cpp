// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/widget.h"

#include "machine/keyboard.h"
#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

struct RectCase {
  uint16_t x1, y1, x2, y2;
  uint8_t bevel;
  int innerWidth, innerHeight;
};

TEST(WidgetRectTest, SetRectComputesTheInnerExtents) {
  const RectCase cases[] = {
      {0, 86, 639, 125, 2, 635, 35},   // the main screen's banner
      {10, 50, 20, 60, 1, 8, 8},
      {5, 411, 47, 441, 2, 38, 26},    // a four-letter button
      {100, 200, 300, 260, 0, 200, 60},
  };
  for (const RectCase& c : cases) {
    WidgetRect r;
    setRect(r, c.x1, c.y1, c.x2, c.y2, c.bevel);
    EXPECT_EQ(r.innerWidth, c.innerWidth) << c.x1 << "," << c.y1;
    EXPECT_EQ(r.innerHeight, c.innerHeight) << c.x1 << "," << c.y1;
    EXPECT_EQ(r.x2, c.x2);
    EXPECT_EQ(r.bevel, c.bevel);
  }
}

// The panel described pixel by pixel: on ring i the bottom row is shadow, then the top row and
// the left column are light, the right column shadow; inside the rings the face.
uint8_t expectedPanel(const WidgetRect& r, int x, int y, bool raised) {
  uint8_t light = raised ? 15 : 8, shadow = raised ? 8 : 15, face = raised ? 7 : 0;
  int ring = std::min(std::min(x - r.x1, r.x2 - x), std::min(y - r.y1, r.y2 - y));
  if (ring >= r.bevel) return face;
  if (y == r.y2 - ring) return shadow;
  if (y == r.y1 + ring || x == r.x1 + ring) return light;
  return shadow;
}

TEST_F(UiTest, RaisedAndSunkenPanelsForEachBevel) {
  struct PanelCase {
    uint16_t x1, y1, x2, y2;
    uint8_t bevel;
    bool raised;
  };
  const PanelCase cases[] = {
      {10, 50, 20, 60, 0, true},    {10, 50, 20, 60, 1, true},    {10, 50, 20, 60, 2, true},
      {10, 50, 20, 60, 0, false},   {10, 50, 20, 60, 1, false},   {10, 50, 20, 60, 2, false},
      {101, 100, 150, 131, 2, true}, {101, 100, 150, 131, 2, false},
  };
  for (const PanelCase& c : cases) {
    // A coloured surround shows any pixel drawn outside the rectangle.
    fillRect(c.x1 - 3, c.y1 - 3, c.x2 + 3, c.y2 + 3, 5);
    WidgetRect r;
    if (c.raised) {
      raisedBox(r, c.x1, c.y1, c.x2, c.y2, c.bevel);
    } else {
      sunkenBox(r, c.x1, c.y1, c.x2, c.y2, c.bevel);
    }
    SCOPED_TRACE(::testing::Message() << "bevel " << int(c.bevel) << (c.raised ? " raised at " : " sunken at ")
                                      << c.x1);
    for (int y = c.y1 - 1; y <= c.y2 + 1; ++y) {
      for (int x = c.x1 - 1; x <= c.x2 + 1; ++x) {
        bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
        uint8_t want = inside ? expectedPanel(r, x, y, c.raised) : 5;
        ASSERT_EQ(pixel(x, y), want) << "(" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(UiTest, RaisedPanelWithBevelOneHasItsEdgesWhereTheyBelong) {
  WidgetRect r;
  raisedBox(r, 10, 50, 20, 60, 1);
  EXPECT_TRUE(areaIs(10, 50, 20, 50, 15));  // top row, the top-right corner included
  EXPECT_TRUE(areaIs(10, 50, 10, 59, 15));  // left column
  EXPECT_TRUE(areaIs(20, 51, 20, 60, 8));   // right column
  EXPECT_TRUE(areaIs(10, 60, 20, 60, 8));   // bottom row, the bottom-left corner included
  EXPECT_TRUE(areaIs(11, 51, 19, 59, 7));   // face
  clearRect(r);
  EXPECT_TRUE(areaIs(10, 50, 20, 60, 0));
}

TEST_F(UiTest, ButtonShowsItsCaptionUnderlinesItsHotkeyAndStoresIt) {
  Button exit;
  initButton(exit, 5, 411, 4, 1, "%s", "Exit");
  EXPECT_EQ(exit.rect.x1, 5);
  EXPECT_EQ(exit.rect.y1, 411);
  EXPECT_EQ(exit.rect.x2, 47);
  EXPECT_EQ(exit.rect.y2, 441);
  EXPECT_EQ(exit.rect.bevel, 2);
  EXPECT_EQ(exit.hotkey, 'x');

  // The same box without an underline, 100 rows higher: the two differ only on the underline.
  WidgetRect label;
  labelBox(label, 5, 311, 4, "Exit");
  EXPECT_TRUE(textAt("Exit", 10, 319, 0, TRANSPARENT_BACKGROUND, 7));
  for (int y = 411; y <= 441; ++y) {
    for (int x = 5; x <= 47; ++x) {
      bool underline = y == 433 && x >= 19 && x <= 24;
      ASSERT_EQ(pixel(x, y), underline ? 0 : pixel(x, y - 100)) << "(" << x << ", " << y << ")";
    }
  }
}

TEST_F(UiTest, SmallLabelBoxIsTwentyFiveRowsHigh) {
  WidgetRect r;
  smallLabelBox(r, 200, 100, 3, "%d", 42);
  EXPECT_EQ(r.x2, 200 + 24 + 10);
  EXPECT_EQ(r.y2, 125);
  // Caption row (100 + 125) div 2 - 7; two characters centred in the inner width 30.
  EXPECT_TRUE(textAt("42", 202 + 7, 105, 0, TRANSPARENT_BACKGROUND, 7));
}

TEST_F(UiTest, CaptionsAreFormattedOnceAndShownLiterally) {
  WidgetRect r;
  labelBox(r, 100, 200, 4, "%d%%", 99);
  EXPECT_TRUE(textAt("99%", 102 + (38 - 24) / 2, 208, 0, TRANSPARENT_BACKGROUND, 7));

  // A caption argument holding a format directive is drawn as it stands.
  WidgetRect wide;
  raisedBox(wide, 300, 200, 400, 230, 2);
  drawCaption(wide, 1, 0, "%s", "5%d");
  EXPECT_TRUE(textAt("5%d", 302 + (96 - 24) / 2, 208, 1, 0));
}

TEST_F(UiTest, CaptionTooWideForItsBoxIsNotDrawnAndLeavesNoUnderline) {
  Button b;
  // n = 2 makes a box for two characters; a caption of four does not fit.
  initButton(b, 100, 200, 2, 0, "Long");
  EXPECT_TRUE(areaIs(102, 202, b.rect.x2 - 2, b.rect.y2 - 2, 7));
  EXPECT_EQ(b.hotkey, 'l');
}

TEST_F(UiTest, PressesCountOnTheInnerBorderButNotOnTheBevel) {
  Button b;
  initButton(b, 5, 411, 4, 1, "Exit"); // inner area (7, 413)-(45, 439)
  struct PressCase {
    int x, row;
    bool inside;
  };
  const PressCase cases[] = {
      {7, 413, true},  {45, 439, true}, {26, 426, true}, {7, 439, true},
      {6, 413, false}, {7, 412, false}, {46, 439, false}, {45, 440, false}, {5, 411, false},
  };
  for (const PressCase& c : cases) {
    click(c.x, c.row);
    EXPECT_EQ(widgetClicked(b.rect), c.inside) << c.x << ", " << c.row;
  }
}

TEST_F(UiTest, IsActivatedAnswersTheHotkeyInEitherCaseOrAPressInside) {
  Button exit;
  initButton(exit, 5, 411, 4, 1, "Exit");
  Button plain{};
  raisedBox(plain.rect, 100, 100, 140, 130, 2); // no hotkey

  struct ActivationCase {
    const char* key; // the key read this pass, or null for none
    bool keyFlag;
    int pressRow;    // a press at column 26 on this row, or -1
    bool pressFlag;
    bool exitActive, plainActive;
  };
  const ActivationCase cases[] = {
      {"X", true, -1, false, true, false},
      {"x", true, -1, false, true, false},
      {"e", true, -1, false, false, false},
      {"x", false, -1, false, false, false},      // a key left over from an earlier pass
      {"x", false, 426, false, false, false},    // both flags clear, whatever happened
      {nullptr, false, 426, true, true, false},
      {nullptr, false, 300, true, false, false},
      {"Left", true, -1, false, false, false},   // no character: never a hotkey
  };
  for (const ActivationCase& c : cases) {
    if (c.key) {
      keys({c.key});
      ASSERT_EQ(keyAvailable(), 1);
      readKey();
    }
    if (c.pressRow >= 0) click(26, c.pressRow);
    SCOPED_TRACE(c.key ? c.key : "press");
    EXPECT_EQ(isActivated(exit, c.keyFlag, c.pressFlag), c.exitActive);
    EXPECT_EQ(isActivated(plain, c.keyFlag, c.pressFlag), c.plainActive);
  }
}

TEST_F(UiTest, PanelsDrawnBeneathThePointerLeaveItIntact) {
  // The pointer stands over the panel while it is drawn; its image stays on the screen and the
  // panel lies beneath it.
  movePointer(30, rowToScreen(60));
  WidgetRect r;
  raisedBox(r, 10, 50, 60, 90, 2);
  EXPECT_EQ(screenPixel(30, 60), ui_test::cursorPixel(CURSOR_ARROW, 0, 0));
  EXPECT_EQ(screenPixel(35, 62), ui_test::cursorPixel(CURSOR_ARROW, 5, 2));
  hideCursor();
  for (int y = 50; y <= 90; ++y) {
    for (int x = 10; x <= 60; ++x) ASSERT_EQ(screenPixel(x, y), expectedPanel(r, x, y, true)) << x << "," << y;
  }
  showCursor();
}

} // namespace
