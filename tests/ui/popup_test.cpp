// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/popup.h"

#include "machine/dos_memory.h"
#include "machine/keyboard.h"
#include "pc/cpu/memory.h"
#include "ui/widget.h"
#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

// A screen of every colour in stripes that do not line up with bytes, so a block copy that is
// off by a byte column, a row or a plane shows.
void paintBackground() {
  hideCursor();
  for (int y = 40; y < 480; y += 3) fillRect(0, y, 639, y + 2, static_cast<uint8_t>((y / 3) % 16));
  for (int x = 5; x < 640; x += 13) drawLine(x, 40, x, 479, static_cast<uint8_t>(x % 16));
  showCursor();
}

TEST(PopupGeometryTest, RowsByteColumnsAndBufferSize) {
  struct GeometryCase {
    uint16_t x1, y1, x2, y2;
    int rows, columns;
    uint32_t bytes;
  };
  const GeometryCase cases[] = {
      {220, 208, 420, 320, 113, 27, 12204},
      {160, 135, 480, 390, 256, 42, 43008},
      // x1 a multiple of 8: still one byte column beyond the byte of x2.
      {224, 100, 231, 100, 1, 2, 8},
  };
  for (const GeometryCase& c : cases) {
    PopupWindow w{FarPointer{}, c.x1, c.y1, c.x2, c.y2};
    EXPECT_EQ(popupRows(w), c.rows);
    EXPECT_EQ(popupByteColumns(w), c.columns);
    EXPECT_EQ(popupBufferSize(w), c.bytes);
  }
}

TEST_F(UiTest, PopupSavesItsAreaDrawsAnEmptyPanelAndFreesTheBlockOnClose) {
  paintBackground();
  uint32_t freeBefore = pc::freeParagraphs();
  PopupWindow w;
  openPopup(w, 220, 208, 420, 320);
  ASSERT_FALSE(w.buffer.isNull());
  // The block holds the 12204 bytes, one paragraph more as dosAllocate asks.
  EXPECT_EQ(freeBefore - pc::freeParagraphs(), 12204u / 16 + 1);
  EXPECT_TRUE(areaIs(220, 208, 420, 208, 15));
  EXPECT_TRUE(areaIs(221, 319, 420, 320, 8));
  EXPECT_TRUE(areaIs(222, 210, 418, 318, 7));
  closePopup(w);
  EXPECT_TRUE(w.buffer.isNull());
  EXPECT_EQ(pc::freeParagraphs(), freeBefore);
}

TEST_F(UiTest, StackedPopupsClosedInReverseOrderLeaveTheScreenAsItWas) {
  paintBackground();
  // The pointer stands where both windows cover it.
  movePointer(300, rowToScreen(250));
  const std::vector<uint8_t> before = planes();
  const std::vector<uint32_t> shownBefore = frame();

  PopupWindow dialog, message;
  openPopup(dialog, 160, 135, 480, 390); // 256 rows
  Button ok;
  initButton(ok, 200, 300, 2, 0, "Ok");
  openPopup(message, 224, 200, 431, 300);
  EXPECT_EQ(pixel(300, 250), 7);
  closePopup(message);
  closePopup(dialog);

  EXPECT_TRUE(before == planes());
  EXPECT_TRUE(shownBefore == frame());
  EXPECT_EQ(mouse.cursorShowCount, 1);
}

TEST_F(UiTest, PopupWithoutDosMemoryNeitherSavesNorDrawsAndItsDialogStillRuns) {
  paintBackground();
  // Take every paragraph DOS has left.
  while (!dosAllocate(4096).isNull()) {
  }
  while (!dosAllocate(16).isNull()) {
  }
  const std::vector<uint8_t> before = planes();

  PopupWindow w;
  openPopup(w, 220, 208, 420, 320);
  EXPECT_TRUE(w.buffer.isNull());
  EXPECT_TRUE(before == planes());

  // The dialog draws its widgets onto the screen below and answers its keys.
  Button ok;
  initButton(ok, 260, 280, 2, 0, "Ok");
  keys({"o"});
  uint8_t key = keyAvailable();
  readKey();
  EXPECT_TRUE(isActivated(ok, key, 0));

  const std::vector<uint8_t> withDialog = planes();
  closePopup(w);
  EXPECT_TRUE(withDialog == planes());
}

TEST_F(UiTest, PopupBeyondTheLimitsOfASavedBlockIsNotOpened) {
  paintBackground();
  const std::vector<uint8_t> before = planes();
  uint32_t freeBefore = pc::freeParagraphs();
  PopupWindow tall;
  openPopup(tall, 100, 40, 200, 400); // 361 rows
  EXPECT_TRUE(tall.buffer.isNull());
  EXPECT_EQ(pc::freeParagraphs(), freeBefore);
  EXPECT_TRUE(before == planes());
  closePopup(tall);
  EXPECT_TRUE(before == planes());
}

TEST_F(UiTest, ClosingAPopupTwiceDoesNotPutBackWhatTheFreedBlockNowHolds) {
  paintBackground();
  PopupWindow w;
  openPopup(w, 220, 208, 420, 320);
  closePopup(w);
  const std::vector<uint8_t> closed = planes();
  // Another owner takes the same block and fills it.
  FarPointer other = dosAllocate(12204);
  ASSERT_FALSE(other.isNull());
  std::memset(farToHost(other), 0x5A, 12204);
  closePopup(w);
  EXPECT_TRUE(closed == planes());
}

} // namespace
