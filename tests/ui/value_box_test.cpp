// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/value_box.h"

#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

TEST_F(UiTest, ValueBoxSpansItsCharactersAndCutsItsText) {
  struct CutCase {
    uint8_t n;
    const char* text;
    const char* shown;
  };
  const CutCase cases[] = {
      {3, "1234", "123"},
      {5, "ab", "ab"},
      {3, "", ""},
      {1, "%%", "%"}, // the text is formatted once: "%%" becomes one percent sign, shown as such
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.text);
    fillRect(100, 80, 200, 130, 7);
    ValueBox b;
    initValueBox(b, 125, 95, c.n, 1, c.text[0] == '%' ? c.text : "%s", c.text);
    EXPECT_EQ(b.rect.x1, 125);
    EXPECT_EQ(b.rect.y1, 95);
    EXPECT_EQ(b.rect.x2, 125 + 8 * c.n + 6);
    EXPECT_EQ(b.rect.y2, 116);
    EXPECT_EQ(b.rect.bevel, 2);
    EXPECT_EQ(b.hotkey, 0);
    EXPECT_EQ(valueBoxCharacters(b), c.n);
    int length = static_cast<int>(std::strlen(c.shown));
    EXPECT_TRUE(textAt(c.shown, 128, 98, 1, TRANSPARENT_BACKGROUND, 0));
    // Beside the text up to the inner edge everything is the black face.
    EXPECT_TRUE(areaIs(128 + 8 * length, 97, b.rect.x2 - 2, 114, 0));
    EXPECT_TRUE(areaIs(127, 97, 127, 114, 0));
  }
}

TEST_F(UiTest, SetValueTextReplacesTheOldTextAndBlanksTheRestOfTheLine) {
  ValueBox b;
  initValueBox(b, 125, 95, 3, 1, "%d", 888);
  setValueText(b, 1, 0, "%d", 7);
  EXPECT_TRUE(textAt("7", 128, 98, 1, 0));
  // fillTextLine blanks 17 rows: 98 .. 114, from after the text to x2 - 3.
  EXPECT_TRUE(areaIs(136, 98, 152, 114, 0));
  // The bevel is untouched.
  EXPECT_EQ(pixel(125, 95), 8);
  EXPECT_EQ(pixel(155, 116), 15);
}

TEST_F(UiTest, LabeledValueBoxDrawsItsLabelWithTheHotkeyUnderlined) {
  fillRect(40, 190, 200, 230, 7);
  ValueBox b;
  initLabeledValueBox(b, 50, 200, 4, 1, 1, "Bank", "%4u", 12u);
  EXPECT_EQ(b.hotkey, 'a');
  EXPECT_TRUE(textAt("B", 50, 203, 0, TRANSPARENT_BACKGROUND, 7));
  EXPECT_TRUE(textAt("nk", 66, 203, 0, TRANSPARENT_BACKGROUND, 7));
  EXPECT_TRUE(areaIs(59, 217, 64, 217, 0));
  // The box stands 3 pixels right of the label.
  EXPECT_EQ(b.rect.x1, 50 + 32 + 3);
  EXPECT_EQ(b.rect.x2, 85 + 38);
  EXPECT_TRUE(textAt("  12", 88, 203, 1, TRANSPARENT_BACKGROUND, 0));
}

TEST_F(UiTest, FastValueBoxAlignsItsTextColumnToEightPixels) {
  struct AlignCase {
    uint16_t x;
    uint16_t left;
  };
  const AlignCase cases[] = {{10, 13}, {16, 13}, {17, 21}, {203, 205}};
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.x);
    fillRect(0, 140, 300, 180, 7);
    ValueBox b;
    initFastValueBox(b, c.x, 150, 4, 1, "%s", "ab%");
    EXPECT_EQ(b.rect.x1, c.left);
    EXPECT_EQ(b.rect.x2, c.left + 38);
    EXPECT_EQ((b.rect.x1 + 3) % 8, 0);
    EXPECT_TRUE(textAt("ab%", c.left + 3, 153, 1, 0));
    EXPECT_TRUE(areaIs(c.left + 27, 153, c.left + 35, 169, 0));
  }
}

TEST_F(UiTest, FastValueTextBeneathThePointerKeepsThePointerOnTop) {
  ValueBox b;
  initFastValueBox(b, 100, 150, 6, 1, "%s", "");
  movePointer(110, rowToScreen(155));
  setFastValueText(b, 0, 1, "%s", "hello");
  EXPECT_EQ(mouse.cursorShowCount, 1);
  EXPECT_EQ(screenPixel(110, 155), ui_test::cursorPixel(CURSOR_ARROW, 0, 0));
  hideCursor();
  EXPECT_TRUE(textAt("hello", 104, 153, 0, 1));
  showCursor();
}

} // namespace
