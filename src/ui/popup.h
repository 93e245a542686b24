// SPDX-License-Identifier: GPL-2.0-or-later
// Popup windows: raised panels over the screen that save what lies beneath them in a DOS memory
// block when they open and put it back when they close, so nothing below has to be redrawn.
#pragma once
#include <cstdint>

#include "pc/registers.h"

// The window itself is the empty panel; its owner draws the title and the widgets on it.
struct PopupWindow {
  FarPointer buffer; // the saved screen; null when nothing was saved
  uint16_t x1, y1;   // top-left corner: pixel column, VRAM row
  uint16_t x2, y2;   // bottom-right corner, inclusive
};

// The saved block: all rows of the window over whole bytes from byte column x1 div 8, one byte
// column more than x2 needs.
constexpr uint16_t POPUP_MAX_ROWS = 256;
constexpr uint16_t POPUP_MAX_BYTE_COLUMNS = 255;
uint16_t popupRows(const PopupWindow& window);
uint16_t popupByteColumns(const PopupWindow& window);
uint32_t popupBufferSize(const PopupWindow& window);

// Saves the screen under the rectangle and draws the empty window. When DOS has no block for the
// saved screen, or the window exceeds the limits of a saved block, nothing is saved or drawn.
void openPopup(PopupWindow& window, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
// Restores the saved screen and gives the block back. Windows close in the reverse order of
// opening; closing a window that saved nothing, or closing it twice, changes nothing.
void closePopup(PopupWindow& window);
