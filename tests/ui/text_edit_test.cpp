// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/text_edit.h"

#include <cfloat>
#include <cmath>

#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

struct EditCase {
  const char* name;
  const char* start;
  uint8_t maxLen;
  std::vector<std::string> keys;
  uint8_t ending;
  const char* result;
};

TEST_F(UiTest, LineEditorAnswersItsKeys) {
  const EditCase cases[] = {
      {"the first key replaces the text", "120", 10, {"7", "Enter"}, 13, "7"},
      {"Home first, then the key inserts", "120", 10, {"Home", "7", "Enter"}, 13, "7120"},
      {"Left first, then the key inserts", "120", 10, {"Left", "7", "Enter"}, 13, "1270"},
      {"Right at the end, then append", "120", 10, {"Right", "7", "Enter"}, 13, "1207"},
      {"a full field drops its last character", "123456789", 10, {"Home", "x", "Enter"}, 13, "x12345678"},
      {"the caret at the last position ignores keys", "123456789", 10, {"End", "x", "Enter"}, 13, "123456789"},
      {"a short field stops at its limit", "", 5, {"Home", "1", "2", "3", "4", "5", "Enter"}, 13, "1234"},
      {"Esc clears, Esc again cancels", "abc", 10, {"Esc", "Esc"}, 27, "abc"},
      {"Esc clears and typing goes on", "abc", 10, {"Esc", "z", "Enter"}, 13, "z"},
      {"Backspace at position 0", "abc", 10, {"Home", "Backspace", "Enter"}, 13, "abc"},
      {"Backspace at the end", "abc", 10, {"Backspace", "Enter"}, 13, "ab"},
      {"Delete at the end", "abc", 10, {"Delete", "Enter"}, 13, "abc"},
      {"Delete at the start", "abc", 10, {"Home", "Delete", "Enter"}, 13, "bc"},
      {"Left at the start is ignored", "ab", 10, {"Home", "Left", "c", "Enter"}, 13, "cab"},
      {"Tab ends the edit", "abc", 10, {"Tab"}, 9, "abc"},
      {"letters in a number field", "12", 10, {"End", "a", "Enter"}, 13, "12a"},
      {"a percent sign is a character", "", 10, {"%", "d", "Enter"}, 13, "%d"},
      {"code page 437 characters", "", 10, {"ä", "Enter"}, 13, "\x84"},
  };
  ValueBox box;
  initValueBox(box, 100, 100, 9, 1, "%s", "");
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    char text[64];
    std::strcpy(text, c.start);
    keys(c.keys);
    EXPECT_EQ(editText(box, text, c.maxLen), c.ending);
    EXPECT_STREQ(text, c.result);
    EXPECT_EQ(pc::keysBuffered(), 0);
    // Afterwards the text is shown from its beginning in light blue on black, and the arrow is back.
    EXPECT_TRUE(textAt(c.result, 103, 103, 1, 0));
    EXPECT_EQ(mouse.currentCursor, mouse.cursorTable[CURSOR_ARROW]);
  }
}

TEST_F(UiTest, LongTextInANarrowBoxScrollsToTheCaret) {
  ValueBox box;
  initValueBox(box, 100, 100, 5, 1, "%s", ""); // text cells at 103, 111, ..., 135
  char text[20] = "0123456789AB";
  KeySteps steps;
  steps.keys = {"Home", "Right", "Right", "Right", "Right", "Right", "Enter"};
  startKeySteps(steps);
  EXPECT_EQ(editText(box, text, sizeof text), 13);
  ASSERT_EQ(steps.shots.size(), 7u);

  // Opening: first = 8, the text looks selected, the caret in the fifth cell.
  const auto& opened = steps.shots[0];
  EXPECT_TRUE(shotTextAt(opened, "89AB", 103, 103, 0, 1));
  for (int x = 135; x < 143; ++x) {
    EXPECT_EQ(shotPixel(opened, x, 117), 1);
    EXPECT_EQ(shotPixel(opened, x, 118), 1);
    EXPECT_EQ(shotPixel(opened, x, 116), 0); // the cell itself is blank
  }
  // After Home: characters 0..4, the caret under the first one.
  const auto& home = steps.shots[1];
  EXPECT_TRUE(shotTextAt(home, "0", 103, 103, 1, 0, 14));
  EXPECT_TRUE(shotTextAt(home, "1234", 111, 103, 1, 0));
  EXPECT_EQ(shotPixel(home, 103, 117), 1);
  EXPECT_EQ(shotPixel(home, 110, 118), 1);
  // Four Rights bring the caret to the fifth cell; the fifth scrolls the text by one.
  EXPECT_TRUE(shotTextAt(steps.shots[5], "0123", 103, 103, 1, 0));
  EXPECT_EQ(shotPixel(steps.shots[5], 135, 117), 1);
  EXPECT_TRUE(shotTextAt(steps.shots[6], "1234", 103, 103, 1, 0));
  EXPECT_EQ(shotPixel(steps.shots[6], 135, 117), 1);
  EXPECT_EQ(shotPixel(steps.shots[6], 103, 117), ui_test::glyphBit('1', 14, 0) ? 1 : 0);
  // The end shows the text from its beginning, without a caret.
  EXPECT_TRUE(textAt("01234", 103, 103, 1, 0));
}

TEST_F(UiTest, TypingPastANarrowBoxScrollsAndLeftScrollsBack) {
  ValueBox box;
  initValueBox(box, 100, 100, 5, 1, "%s", "");
  char text[10] = "";
  KeySteps steps;
  steps.keys = {"a", "b", "c", "d", "e", "f", "g", "Left", "Left", "Left", "Left", "Left", "Enter"};
  startKeySteps(steps);
  editText(box, text, sizeof text);
  EXPECT_STREQ(text, "abcdefg");
  ASSERT_EQ(steps.shots.size(), 13u);
  // The fifth character fills the box: it scrolls by one and the caret stays in the fifth cell.
  EXPECT_TRUE(shotTextAt(steps.shots[5], "bcde", 103, 103, 1, 0));
  EXPECT_EQ(shotPixel(steps.shots[5], 135, 118), 1);
  EXPECT_TRUE(shotTextAt(steps.shots[7], "defg", 103, 103, 1, 0));
  // Four Lefts bring the caret to the first cell; the fifth scrolls back by one.
  EXPECT_TRUE(shotTextAt(steps.shots[11], "defg", 103, 103, 1, 0, 14));
  EXPECT_EQ(shotPixel(steps.shots[11], 103, 118), 1);
  EXPECT_TRUE(shotTextAt(steps.shots[12], "cdefg", 103, 103, 1, 0, 14));
  EXPECT_EQ(shotPixel(steps.shots[12], 103, 118), 1);
}

TEST_F(UiTest, TypedPercentSignIsShownLiterallyWhileEditing) {
  ValueBox box;
  initValueBox(box, 100, 100, 9, 1, "%s", "");
  char text[10] = "";
  KeySteps steps;
  steps.keys = {"%", "s", "%", "d", "Enter"};
  startKeySteps(steps);
  editText(box, text, sizeof text);
  ASSERT_EQ(steps.shots.size(), 5u);
  EXPECT_TRUE(shotTextAt(steps.shots[4], "%s%d", 103, 103, 1, 0));
  EXPECT_STREQ(text, "%s%d");
}

TEST_F(UiTest, CaretPutsBackThePixelsItCovered) {
  fillRect(200, 200, 240, 220, 9);
  drawLine(200, 214, 240, 215, 13);
  const std::vector<uint8_t> before = planes();
  drawCaret(208, 200, true);
  EXPECT_TRUE(areaIs(208, 214, 215, 215, 1));
  EXPECT_EQ(pixel(207, 215), 9);
  EXPECT_EQ(pixel(216, 214), 13);
  // Drawing it elsewhere removes it here first.
  drawCaret(224, 200, true);
  EXPECT_TRUE(areaIs(224, 214, 231, 215, 1));
  drawCaret(0, 0, false);
  EXPECT_TRUE(before == planes());
}

TEST_F(UiTest, NumberEditorsReadAndClampTheirText) {
  ValueBox box;
  initValueBox(box, 100, 100, 9, 1, "%s", "");
  struct NumberCase {
    const char* name;
    std::vector<std::string> keys;
    double (*edit)(const ValueBox&);
    double expected;
  };
  auto byte0 = [](const ValueBox& b) { return double(editByte(b, 0)); };
  auto byte200 = [](const ValueBox& b) { return double(editByte(b, 200)); };
  auto word0 = [](const ValueBox& b) { return double(editWord(b, 0)); };
  auto int0 = [](const ValueBox& b) { return double(editInt(b, 0)); };
  auto intMinus5 = [](const ValueBox& b) { return double(editInt(b, -5)); };
  auto unsigned0 = [](const ValueBox& b) { return double(editUnsigned(b, 0)); };
  auto long0 = [](const ValueBox& b) { return double(editLong(b, 0)); };
  auto float0 = [](const ValueBox& b) { return double(editFloat(b, 0.0f)); };
  auto floatQuarter = [](const ValueBox& b) { return double(editFloat(b, 0.25f)); };
  const NumberCase cases[] = {
      {"editByte 300", {"3", "0", "0", "Enter"}, byte0, 255},
      {"editByte -7", {"-", "7", "Enter"}, byte0, 7},
      {"editByte abc", {"a", "b", "c", "Enter"}, byte0, 0},
      {"editByte keeps its value on Enter", {"Enter"}, byte200, 200},
      {"editByte Esc Esc gives the value back", {"Esc", "Esc"}, byte200, 200},
      {"editByte Esc then Enter reads the empty field", {"Esc", "Enter"}, byte200, 0},
      {"editWord -5", {"-", "5", "Enter"}, word0, 5},
      {"editWord 70000", {"7", "0", "0", "0", "0", "Enter"}, word0, 65535},
      {"editInt 40000", {"4", "0", "0", "0", "0", "Enter"}, int0, 32767},
      {"editInt -40000", {"-", "4", "0", "0", "0", "0", "Enter"}, int0, -32768},
      {"editInt abc", {"a", "b", "c", "Enter"}, int0, 0},
      {"editInt shows a negative value", {"Tab"}, intMinus5, -5},
      {"editUnsigned blanks, digits, a stop", {" ", " ", "1", "2", "x", "9", "Enter"}, unsigned0, 12},
      {"editUnsigned -99999999: the ninth 9 finds the field full", {"-", "9", "9", "9", "9", "9", "9", "9", "9", "9", "Enter"}, unsigned0, 99999999},
      {"editLong -123", {"-", "1", "2", "3", "Enter"}, long0, -123},
      {"editFloat -1.5", {"-", "1", ".", "5", "Enter"}, float0, 1.5},
      {"editFloat 2.5e1", {"2", ".", "5", "e", "1", "Enter"}, float0, 25},
      {"editFloat 3e", {"3", "e", "Enter"}, float0, 3},
      {"editFloat keeps 0.25", {"Enter"}, floatQuarter, 0.25},
      {"editFloat inf is no number", {"i", "n", "f", "Enter"}, float0, 0},
      {"editFloat nan is no number", {"n", "a", "n", "Enter"}, float0, 0},
      {"editFloat 1e99 is the largest float", {"1", "e", "9", "9", "Enter"}, float0, FLT_MAX},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    keys(c.keys);
    EXPECT_EQ(c.edit(box), c.expected);
  }
}

TEST_F(UiTest, NumberEditorsStartFromTheValueText) {
  ValueBox box;
  initValueBox(box, 100, 100, 9, 1, "%s", "");
  struct ShownCase {
    float value;
    const char* text;
  };
  const ShownCase cases[] = {{1.0f, "1"}, {0.25f, "0.25"}, {12.5f, "12.5"}};
  for (const ShownCase& c : cases) {
    keys({"Enter"});
    EXPECT_EQ(editFloat(box, c.value), c.value);
    EXPECT_TRUE(textAt(c.text, 103, 103, 1, 0)) << c.text;
  }
  keys({"Enter"});
  editWord(box, 65535);
  EXPECT_TRUE(textAt("65535", 103, 103, 1, 0));
}

TEST(FloorToDecimalsTest, CutsDownwardToTheDecimals) {
  struct FloorCase {
    float value;
    uint8_t digits;
    float expected;
  };
  const FloorCase cases[] = {
      {1.239f, 2, 1.23f}, {-1.231f, 2, -1.24f}, {0.29f, 2, 0.29f}, {2.5f, 0, 2.0f},
      {-2.5f, 0, -3.0f},  {1.0f, 2, 1.0f},      {0.06f, 1, 0.0f},  {3.14159f, 4, 3.1415f},
  };
  for (const FloorCase& c : cases) {
    float v = c.value;
    floorToDecimals(v, c.digits);
    EXPECT_FLOAT_EQ(v, c.expected) << c.value << " to " << int(c.digits);
  }
}

TEST(StringEditTest, DeleteAndInsertMoveTheTailWithItsTerminator) {
  char s[16] = "abcd";
  deleteCharAt(s, 1);
  EXPECT_STREQ(s, "acd");
  deleteCharAt(s, 2);
  EXPECT_STREQ(s, "ac");
  deleteCharAt(s, 5); // beyond the text
  EXPECT_STREQ(s, "ac");
  insertCharAt('x', s, 0);
  EXPECT_STREQ(s, "xac");
  insertCharAt('y', s, 3);
  EXPECT_STREQ(s, "xacy");
  insertCharAt('z', s, 9); // beyond the text
  EXPECT_STREQ(s, "xacy");
}

TEST(ReadNumberTest, ReadsLikeTheCLibrary) {
  EXPECT_EQ(readLong("  -42abc"), -42);
  EXPECT_EQ(readLong("+7"), 7);
  EXPECT_EQ(readLong("- 7"), 0);
  EXPECT_EQ(readLong(""), 0);
  EXPECT_FLOAT_EQ(readFloat(" .5"), 0.5f);
  EXPECT_FLOAT_EQ(readFloat("-2."), -2.0f);
  EXPECT_FLOAT_EQ(readFloat("1e-2x"), 0.01f);
  EXPECT_FLOAT_EQ(readFloat("0x10"), 0.0f);
  EXPECT_FLOAT_EQ(readFloat("."), 0.0f);
}

void closeWindow(void*) { pc::requestClose(); }

// Closing the window while a field is being edited ends the edit as a cancel, so the dialog
// around it can notice the close and end too.
TEST_F(UiTest, ACloseRequestEndsTheEditWithTheOldText) {
  ValueBox box;
  initValueBox(box, 100, 100, 9, 1, "%s", "");
  char text[16] = "abc";
  keys({"x", "y"});
  pc::scheduleEvent(pc::machineTime() + 500 * pc::NS_PER_MS, closeWindow, nullptr);
  EXPECT_EQ(editText(box, text, 10), KEY_ESC);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(mouse.currentCursor, mouse.cursorTable[CURSOR_ARROW]);
}

} // namespace
