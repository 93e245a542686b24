// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/popup.h"

#include "graphics/vga_draw.h"
#include "machine/dos_memory.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "ui/widget.h"

uint16_t popupRows(const PopupWindow& window) { return window.y2 - window.y1 + 1; }

uint16_t popupByteColumns(const PopupWindow& window) { return (window.x2 - window.x1) / 8 + 2; }

uint32_t popupBufferSize(const PopupWindow& window) {
  return 4u * popupRows(window) * popupByteColumns(window);
}

namespace {

// saveImage and restoreImage take the height as a byte, 256 rows passed as 0.
uint8_t heightArgument(uint16_t rows) { return static_cast<uint8_t>(rows); }

bool fitsSavedBlock(const PopupWindow& w) {
  return w.x2 >= w.x1 && w.y2 >= w.y1 && popupRows(w) <= POPUP_MAX_ROWS &&
         popupByteColumns(w) <= POPUP_MAX_BYTE_COLUMNS && popupBufferSize(w) < 65536;
}

} // namespace

void openPopup(PopupWindow& window, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  window.x1 = x1;
  window.y1 = y1;
  window.x2 = x2;
  window.y2 = y2;
  window.buffer = FarPointer{};
  // A window the saved block cannot hold would be restored wrongly; it opens like one without
  // memory.
  if (!fitsSavedBlock(window)) return;
  window.buffer = dosAllocate(popupBufferSize(window));
  if (window.buffer.isNull()) return;

  hideCursor();
  saveImage(farToHost(window.buffer), x1, y1, static_cast<uint8_t>(popupByteColumns(window)),
            heightArgument(popupRows(window)));
  WidgetRect panel;
  raisedBox(panel, x1, y1, x2, y2, 2);
  showCursor();
}

void closePopup(PopupWindow& window) {
  if (window.buffer.isNull()) return;
  hideCursor();
  restoreImage(farToHost(window.buffer), window.x1, window.y1,
               static_cast<uint8_t>(popupByteColumns(window)), heightArgument(popupRows(window)));
  showCursor();
  dosFree(window.buffer);
  // The block belongs to DOS again; a second close must not put back what it now holds.
  window.buffer = FarPointer{};
}
