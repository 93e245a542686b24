// SPDX-License-Identifier: GPL-2.0-or-later
// List boxes: a window of rows over the caller's array of fixed-size text records, one item
// selected, with a vertical scroll bar beside it that shows and moves the selection.
#pragma once
#include <cstdint>

#include "ui/scroll_bar.h"
#include "ui/widget.h"

struct ListBox {
  uint8_t cols;       // characters per row
  uint8_t rows;       // rows shown; after set-up at most the item count
  uint16_t count;
  uint16_t top;       // the item in the first row
  uint8_t itemStride; // bytes from one item to the next
  const char* items;  // each a zero-terminated text within its stride; the caller's, kept in place
  WidgetRect box;     // sunken, bevel 2
  ScrollBar bar;
  uint16_t selected;
};

// What listKey and listClicked report.
constexpr uint8_t LIST_NOTHING = 0;
constexpr uint8_t LIST_CHOSEN = 1;
constexpr uint8_t LIST_MOVED = 2;

// Rows of text start at the next multiple of 8 at or after x. An empty list is not drawn and
// its fields other than cols and rows stay as they were.
void initListBox(ListBox& list, uint16_t x, uint16_t y, uint8_t cols, uint8_t rows, const char* items,
                 uint16_t count, uint8_t stride, uint16_t selected);
// Scrolls the selection into view, moves the thumb to it and redraws every shown row.
void drawListItems(ListBox& list);
// On the key just read: LIST_CHOSEN for Enter, LIST_MOVED when the selection moved (redrawn).
uint8_t listKey(ListBox& list);
// On the last press: LIST_CHOSEN for the selected row, LIST_MOVED when another row or the scroll
// bar moved the selection (redrawn).
uint8_t listClicked(ListBox& list);
void setListSelection(ListBox& list, uint16_t index);

// The nearest integer, halves upward.
int toNearestInt(float f);
