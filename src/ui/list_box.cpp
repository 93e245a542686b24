// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/list_box.h"

#include <cmath>

#include "graphics/text.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"

namespace {

// The longest text a row takes from an item.
constexpr int ITEM_TEXT_MAX = 80;

float positionOf(const ListBox& l) {
  return l.count > 1 ? 1.0f - static_cast<float>(l.selected) / static_cast<float>(l.count - 1) : 1.0f;
}

void drawRow(const ListBox& l, int i) {
  uint16_t item = l.top + i;
  bool selected = item == l.selected;
  uint8_t fg = selected ? COLOUR_BLACK : COLOUR_LIGHT_BLUE;
  uint8_t bg = selected ? COLOUR_LIGHT_BLUE : COLOUR_BLACK;
  const char* text = l.items + static_cast<size_t>(item) * l.itemStride;
  // An item is read no further than its own stride, even when its terminator is missing.
  int limit = l.itemStride < ITEM_TEXT_MAX ? l.itemStride : ITEM_TEXT_MAX;
  uint8_t glyphs[UINT8_MAX];
  bool ended = false;
  for (int c = 0; c < l.cols; ++c) {
    ended = ended || c >= limit || text[c] == 0;
    glyphs[c] = ended ? 0 : static_cast<uint8_t>(text[c]);
  }
  drawGlyphsFast(glyphs, l.cols, (l.box.x1 + 3) / 8, l.box.y1 + 3 + 16 * i, fg, bg);
}

} // namespace

int toNearestInt(float f) {
  float c = std::ceil(f);
  return static_cast<int>(c - f > 0.5f ? std::floor(f) : c);
}

void initListBox(ListBox& l, uint16_t x, uint16_t y, uint8_t cols, uint8_t rows, const char* items,
                 uint16_t count, uint8_t stride, uint16_t selected) {
  l.cols = cols;
  l.rows = rows;
  uint16_t left = ((x + 7) & ~7) - 3;
  if (count == 0) return;
  sunkenBox(l.box, left, y, left + 8 * cols + 5, y + 16 * rows + 5, 2);
  l.count = count;
  uint8_t drawnRows = rows;
  if (l.rows > count) l.rows = static_cast<uint8_t>(count);
  // A selection past the last item would make the rows read beyond the caller's array.
  if (selected >= count) selected = count - 1;

  float position = 1.0f, small = 0.0f, large = 0.0f;
  if (count > 1) {
    float last = static_cast<float>(count - 1);
    position = 1.0f - static_cast<float>(selected) / last;
    small = 1.0f / last;
    large = static_cast<float>(l.rows) / last;
  }
  initScrollBar(l.bar, l.box.x2 + 5, l.box.y1 + 15, 15, 16 * drawnRows - 26, SCROLL_VERTICAL, 0.0f, position,
                small, large);

  l.items = items;
  l.itemStride = stride;
  l.selected = selected;
  l.top = l.rows > count - selected ? count - l.rows : selected;
  drawListItems(l);
}

void drawListItems(ListBox& l) {
  hideCursor();
  if (l.selected < l.top) l.top = l.selected;
  if (l.top + l.rows - 1 < l.selected) l.top = l.selected - l.rows + 1;
  setScrollPosition(l.bar, positionOf(l));
  for (int i = 0; i < l.rows; ++i) drawRow(l, i);
  showCursor();
}

uint8_t listKey(ListBox& l) {
  if (lastKeyChar == 13) return LIST_CHOSEN;
  if (!lastKeyExtended) return LIST_NOTHING;
  bool moved = false;
  int sel = l.selected;
  int count = l.count;
  int rows = l.rows;
  switch (lastKeyScan) {
  case SCAN_DOWN:
    if (sel < count - 1) ++sel, moved = true;
    break;
  case SCAN_UP:
    if (sel > 0) --sel, moved = true;
    break;
  case SCAN_END:
    sel = count - 1, moved = true;
    break;
  case SCAN_HOME:
    sel = 0, moved = true;
    break;
  case SCAN_PAGE_DOWN:
    sel = count - rows > sel ? sel + rows : count - 1, moved = true;
    break;
  case SCAN_PAGE_UP:
    sel = rows < sel ? sel - rows : 0, moved = true;
    break;
  default:
    break;
  }
  if (!moved) return LIST_NOTHING;
  l.selected = static_cast<uint16_t>(sel);
  drawListItems(l);
  return LIST_MOVED;
}

uint8_t listClicked(ListBox& l) {
  bool moved = false;
  if (widgetClicked(l.box)) {
    int row = (mouse.pressY - (l.box.y1 + l.box.bevel)) / 16;
    int n = l.top + row;
    // The last pixel rows of the box lie below the last shown row: they choose nothing.
    if (row < l.rows) {
      if (n == l.selected) return LIST_CHOSEN;
      if (n < l.count) {
        l.selected = static_cast<uint16_t>(n);
        moved = true;
      }
    }
  }
  if (scrollBarClicked(l.bar)) {
    l.selected = static_cast<uint16_t>(toNearestInt((l.count - 1) * (1.0f - l.bar.position)));
    moved = true;
  }
  if (!moved) return LIST_NOTHING;
  drawListItems(l);
  return LIST_MOVED;
}

void setListSelection(ListBox& l, uint16_t index) {
  l.selected = index < l.count ? index : static_cast<uint16_t>(l.count - 1);
  drawListItems(l);
}
