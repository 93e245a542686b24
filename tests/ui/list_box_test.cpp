// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/list_box.h"

#include <cstdio>

#include "machine/keyboard.h"
#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

constexpr uint8_t STRIDE = 16;

// The list of the tests stands at (100, 100), 10 characters by 10 rows: its box is
// (101, 100)-(186, 265), the rows of text start at column 104 and row 103, the scroll bar's track
// is (191, 115)-(206, 249) with its inner rows 117..247, the up arrow (191, 100)-(206, 112) and the
// down arrow (191, 252)-(206, 264).
class ListBoxTest : public UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    for (int i = 0; i < 25; ++i) std::snprintf(items[i], STRIDE, "item %02d", i);
  }

  void makeList(uint16_t count, uint16_t selected = 0, uint8_t rows = 10) {
    initListBox(list, 100, 100, 10, rows, items[0], count, STRIDE, selected);
  }

  // One key through the BIOS as the dialog reads it, then the list's answer.
  uint8_t key(const char* name) {
    keys({name});
    EXPECT_EQ(keyAvailable(), 1);
    readKey();
    return listKey(list);
  }

  uint8_t clickList(int x, int row, int button = pc::MOUSE_LEFT) {
    click(x, row, button);
    EXPECT_TRUE(takePressed());
    return listClicked(list);
  }

  // Row i shows its item's text, padded with blanks to the full width; the selected one inverted.
  ::testing::AssertionResult rowShows(int i, int item) {
    bool selected = item == list.selected;
    uint8_t fg = selected ? 0 : 1, bg = selected ? 1 : 0;
    auto text = textAt(items[item], 104, 103 + 16 * i, fg, bg);
    if (!text) return text;
    return areaIs(104 + 8 * 7, 103 + 16 * i, 104 + 79, 118 + 16 * i, bg);
  }

  char items[25][STRIDE];
  ListBox list;
};

TEST_F(ListBoxTest, ScrollBarGeometryAndThumbPositions) {
  ScrollBar bar;
  initScrollBar(bar, 300, 100, 15, 134, SCROLL_VERTICAL, 0.0f, 1.0f, 0.1f, 0.5f);
  EXPECT_EQ(bar.track.x2, 315);
  EXPECT_EQ(bar.track.y2, 234);
  EXPECT_EQ(bar.trackLength, 130);
  EXPECT_EQ(bar.thumbLength, 11);
  EXPECT_EQ(bar.thumb.x2 - bar.thumb.x1, 11);
  EXPECT_EQ(bar.buttonA.y1, 85);
  EXPECT_EQ(bar.buttonA.y2, 97);
  EXPECT_EQ(bar.buttonB.y1, 237);
  EXPECT_EQ(bar.buttonB.y2, 249);
  EXPECT_EQ(bar.thumbOrigin, 221);

  struct PositionCase {
    float position, stored;
    int top;
  };
  // Position 1.0 puts the thumb on the inner top row, 0.0 its bottom on the inner bottom row.
  const PositionCase cases[] = {{1.0f, 1.0f, 102}, {0.0f, 0.0f, 221}, {0.5f, 0.5f, 221 - 59},
                                {1.5f, 1.0f, 102}, {-0.5f, 0.0f, 221}};
  for (const PositionCase& c : cases) {
    setScrollPosition(bar, c.position);
    EXPECT_EQ(bar.position, c.stored);
    EXPECT_EQ(bar.thumb.y1, c.top);
    EXPECT_EQ(bar.thumb.y2, c.top + 11);
    // The thumb is redrawn raised where it stands; the rest of the track's inside is black.
    for (int y = 102; y <= 232; ++y) {
      bool onThumb = y >= c.top && y <= c.top + 11;
      uint8_t want = !onThumb ? 0 : y == c.top ? 15 : y == c.top + 11 ? 8 : 7;
      ASSERT_EQ(pixel(303, y), want) << "position " << c.position << " row " << y;
    }
  }
}

TEST_F(ListBoxTest, HorizontalBarAndLongThumb) {
  ScrollBar h;
  initScrollBar(h, 100, 300, 15, 200, SCROLL_HORIZONTAL, 0.0f, 0.0f, 0.1f, 0.5f);
  EXPECT_EQ(h.trackLength, 196);
  EXPECT_EQ(h.thumb.x1, 102);
  EXPECT_EQ(h.thumbOrigin, 113);
  EXPECT_EQ(h.buttonA.x1, 303);
  EXPECT_EQ(h.buttonB.x2, 97);
  setScrollPosition(h, 1.0f);
  EXPECT_EQ(h.thumb.x2, 298); // the inner right column
  EXPECT_EQ(h.thumb.y1, 302);

  ScrollBar v;
  initScrollBar(v, 400, 100, 15, 134, SCROLL_VERTICAL, 0.5f, 0.0f, 0.1f, 0.5f);
  EXPECT_EQ(v.thumb.y1, 232 - 65);
  EXPECT_EQ(v.thumbLength, 65);
  // A thumb the whole track long has nowhere to go: its position stays what it was.
  ScrollBar full;
  initScrollBar(full, 500, 100, 15, 134, SCROLL_VERTICAL, 1.0f, 0.25f, 0.1f, 0.5f);
  syncScrollPosition(full);
  EXPECT_EQ(full.position, 0.25f);
}

TEST_F(ListBoxTest, TwentyFiveItemsInTenRowsPageAndJump) {
  movePointer(150, rowToScreen(150)); // the pointer stands over the list while it redraws
  makeList(25);
  EXPECT_EQ(list.top, 0);
  EXPECT_EQ(list.rows, 10);
  EXPECT_FLOAT_EQ(list.bar.position, 1.0f);
  EXPECT_FLOAT_EQ(list.bar.smallStep, 1.0f / 24);
  EXPECT_FLOAT_EQ(list.bar.largeStep, 10.0f / 24);

  struct KeyCase {
    const char* key;
    uint8_t answer;
    int selected, top;
  };
  const KeyCase cases[] = {
      {"PgDn", 2, 10, 1}, {"PgDn", 2, 20, 11}, {"PgDn", 2, 24, 15}, {"Up", 2, 23, 15},
      {"Home", 2, 0, 0},  {"End", 2, 24, 15},  {"Down", 0, 24, 15}, {"PgUp", 2, 14, 14},
      {"PgUp", 2, 4, 4},  {"PgUp", 2, 0, 0},   {"Enter", 1, 0, 0},  {"a", 0, 0, 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(key(c.key), c.answer);
    EXPECT_EQ(list.selected, c.selected);
    EXPECT_EQ(list.top, c.top);
  }

  // From 15 a page down would pass the end: count - rows = 15 is not greater than 15.
  setListSelection(list, 15);
  EXPECT_EQ(key("PgDn"), 2);
  EXPECT_EQ(list.selected, 24);

  EXPECT_EQ(key("End"), 2);
  hideCursor();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(rowShows(i, 15 + i)) << "row " << i;
  // The thumb snapped to the selection: position 0, its bottom on the track's inner bottom row.
  EXPECT_EQ(list.bar.thumb.y2, 247);
  showCursor();
  EXPECT_EQ(screenPixel(150, 150), ui_test::cursorPixel(CURSOR_ARROW, 0, 0));
}

TEST_F(ListBoxTest, UpAtTheTopDrawsNothingAndHomeRedraws) {
  makeList(25);
  const std::vector<uint8_t> before = planes();
  EXPECT_EQ(key("Up"), 0);
  EXPECT_TRUE(before == planes());
  EXPECT_EQ(key("Home"), 2);
  EXPECT_EQ(list.selected, 0);
}

TEST_F(ListBoxTest, FewerItemsThanRowsKeepTheBoxAndBarAtTheirSize) {
  fillRect(90, 90, 260, 280, 7);
  makeList(3);
  EXPECT_EQ(list.rows, 3);
  EXPECT_EQ(list.box.y2, 265);
  EXPECT_EQ(list.bar.track.y2, 249);
  EXPECT_EQ(list.bar.buttonB.y2, 264);
  EXPECT_FLOAT_EQ(list.bar.largeStep, 3.0f / 2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(rowShows(i, i));
  EXPECT_TRUE(areaIs(104, 151, 183, 263, 0)); // below the last item the box stays empty
  EXPECT_EQ(clickList(120, 200), 0);           // and answers no press there
  EXPECT_EQ(key("End"), 2);
  EXPECT_EQ(list.selected, 2);
  EXPECT_EQ(list.top, 0);
}

TEST_F(ListBoxTest, OneItemShowsTheThumbAtTheTopAndItsArrowsChangeNothing) {
  makeList(1);
  EXPECT_FLOAT_EQ(list.bar.position, 1.0f);
  EXPECT_EQ(list.bar.thumb.y1, 117);
  EXPECT_FLOAT_EQ(list.bar.smallStep, 0.0f);
  EXPECT_EQ(clickList(198, 258), 2); // left on the down arrow
  EXPECT_EQ(clickList(198, 106, pc::MOUSE_RIGHT), 2);
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(list.bar.thumb.y1, 117);
  EXPECT_EQ(key("Down"), 0);
}

TEST_F(ListBoxTest, PressesOnTheRows) {
  makeList(25);
  struct PressCase {
    int row;
    uint8_t answer;
    int selected;
  };
  // Row i answers the rows 102 + 16i .. 117 + 16i, one above the text it shows.
  const PressCase cases[] = {
      {102, 1, 0}, {117, 1, 0}, {118, 2, 1}, {118, 1, 1}, {245, 2, 8},
      {261, 2, 9}, {263, 0, 9}, // below the last shown row: nothing
  };
  for (const PressCase& c : cases) {
    EXPECT_EQ(clickList(120, c.row), c.answer) << "row " << c.row;
    EXPECT_EQ(list.selected, c.selected) << "row " << c.row;
  }
  EXPECT_TRUE(rowShows(9, 9));
  EXPECT_TRUE(rowShows(0, 0));
}

TEST_F(ListBoxTest, ArrowAndTrackPressesWithEitherButton) {
  struct BarCase {
    const char* name;
    int x, row, button;
    int selected;
  };
  const BarCase cases[] = {
      {"left on the down arrow: one item", 198, 258, pc::MOUSE_LEFT, 1},
      {"right on the down arrow: a page", 198, 258, pc::MOUSE_RIGHT, 10},
      {"left on the up arrow at the top", 198, 106, pc::MOUSE_LEFT, 0},
      {"left in the track: the thumb jumps to the press", 198, 200, pc::MOUSE_LEFT, 15},
      {"right in the track below the thumb: a page down", 198, 200, pc::MOUSE_RIGHT, 10},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    makeList(25);
    EXPECT_EQ(clickList(c.x, c.row, c.button), 2);
    EXPECT_EQ(list.selected, c.selected);
    // The thumb snaps to the selected item.
    EXPECT_EQ(list.bar.thumb.y1, 236 - static_cast<int>(119 * (1.0f - c.selected / 24.0f)));
  }
  // From the middle: a left press on the up arrow moves one item up.
  makeList(25, 12);
  EXPECT_EQ(clickList(198, 106), 2);
  EXPECT_EQ(list.selected, 11);
}

struct DragCase {
  int line;      // where the hand takes the pointer while the button is held
  int thumbTop;  // where the thumb ends
  int selected;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << "to line " << c.line; }

class ThumbDragTest : public ListBoxTest, public ::testing::WithParamInterface<DragCase> {
protected:
  struct DragScript {
    int line;
    std::vector<uint8_t> during;
    uint16_t pointerXDuring = 0;
  };

  static void moveDown(void* data) {
    auto* s = static_cast<DragScript*>(data);
    pc::mouseHostMoveTo(198, s->line);
  }
  static void moveSideways(void* data) {
    auto* s = static_cast<DragScript*>(data);
    pc::mouseHostMoveTo(400, s->line);
  }
  static void look(void* data) {
    auto* s = static_cast<DragScript*>(data);
    s->during = planes();
    s->pointerXDuring = mouse.pointerX;
    pc::KeyCode k;
    pc::keyCodeForName("x", k);
    pc::pushKey(k); // typed while dragging: thrown away afterwards
  }
  static void release(void*) { pc::mouseHostButton(pc::MOUSE_LEFT, false); }
};

TEST_P(ThumbDragTest, ThumbFollowsThePointerConfinedToTheTrack) {
  const DragCase& c = GetParam();
  makeList(25);
  // Press on the thumb (rows 117..128) and hold the button.
  movePointer(198, rowToScreen(120));
  pc::mouseHostButton(pc::MOUSE_LEFT, true);
  settle();
  ASSERT_TRUE(takePressed());

  DragScript script{c.line};
  pc::TimeNs now = pc::machineTime();
  pc::scheduleEvent(now + 100 * pc::NS_PER_MS, moveDown, &script);
  pc::scheduleEvent(now + 200 * pc::NS_PER_MS, moveSideways, &script);
  pc::scheduleEvent(now + 300 * pc::NS_PER_MS, look, &script);
  pc::scheduleEvent(now + 400 * pc::NS_PER_MS, release, &script);
  EXPECT_EQ(listClicked(list), 2);

  // While held, the pointer kept its column and the thumb stood raised where the pointer took it.
  EXPECT_EQ(script.pointerXDuring, 198);
  ASSERT_FALSE(script.during.empty());
  EXPECT_EQ(shotPixel(script.during, 198, c.thumbTop), 15);
  EXPECT_EQ(shotPixel(script.during, 198, c.thumbTop + 11), 8);
  EXPECT_EQ(shotPixel(script.during, 198, c.thumbTop + 5), 7);
  if (c.thumbTop != 117) {
    EXPECT_EQ(shotPixel(script.during, 198, 117), 0);
  }

  // Released: position synced, selection taken from it, thumb snapped to the selection.
  EXPECT_EQ(list.selected, c.selected);
  EXPECT_EQ(list.bar.thumb.y1, 236 - static_cast<int>(119 * (1.0f - c.selected / 24.0f)));
  EXPECT_EQ(pc::keysBuffered(), 0);
  EXPECT_EQ(mouse.cursorShowCount, 1);
  // The pointer is free again.
  movePointer(630, 470);
  EXPECT_EQ(mouse.pointerX, 630);
  EXPECT_EQ(mouse.pointerY, screenToRow(470));
}

// A hand that moves the pointer one line every 5 ms, as a host's mouse reports: after each move
// the thumb has followed by the next one, long before a timer tick could have woken the drag.
struct FollowScript {
  const WidgetRect* thumb = nullptr;
  int line = 80;
  int steps = 0;
  int lagging = 0; // moves that found the thumb not yet where the previous one took it
  int thumbTopWanted = 117;
};

void followStep(void* data) {
  auto* s = static_cast<FollowScript*>(data);
  if (s->steps > 0 && s->thumb->y1 != s->thumbTopWanted) ++s->lagging;
  if (s->steps == 40) {
    pc::mouseHostButton(pc::MOUSE_LEFT, false);
    return;
  }
  ++s->steps;
  pc::mouseHostMoveTo(198, ++s->line);
  s->thumbTopWanted = 117 + s->steps;
  pc::scheduleEvent(pc::machineTime() + 5 * pc::NS_PER_MS, followStep, s);
}

TEST_F(ListBoxTest, DraggedThumbFollowsEveryPointerEventWithinOne) {
  makeList(25);
  movePointer(198, rowToScreen(120));
  pc::mouseHostButton(pc::MOUSE_LEFT, true);
  settle();
  ASSERT_TRUE(takePressed());
  FollowScript script;
  script.thumb = &list.bar.thumb;
  pc::scheduleEvent(pc::machineTime() + 5 * pc::NS_PER_MS, followStep, &script);
  EXPECT_EQ(listClicked(list), 2);
  EXPECT_EQ(script.steps, 40);
  EXPECT_EQ(script.lagging, 0);
}

// The pointer starts on row 120 (line 80); the thumb may go from its top at 117 down to 236.
INSTANTIATE_TEST_SUITE_P(Drags, ThumbDragTest,
                         ::testing::Values(DragCase{140, 177, 12},   // 60 rows down
                                           DragCase{400, 236, 24},   // far below: stops at the bottom
                                           DragCase{10, 117, 0}));   // above: cannot rise further

TEST(ToNearestIntTest, HalvesGoUpward) {
  const std::pair<float, int> cases[] = {{2.5f, 3}, {2.4f, 2}, {2.6f, 3}, {0.0f, 0},
                                         {-0.5f, 0}, {-0.6f, -1}, {24.0f, 24}, {12.1f, 12}};
  for (const auto& [f, n] : cases) EXPECT_EQ(toNearestInt(f), n) << f;
}

} // namespace
