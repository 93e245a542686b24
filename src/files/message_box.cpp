// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/message_box.h"

#include <cstdarg>
#include <cstdio>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "ui/popup.h"
#include "ui/widget.h"

void showMessageBox(const char* format, ...) {
  char text[TEXT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
  va_end(args);

  hideCursor();
  PopupWindow window;
  openPopup(window, 210, screenToRow(186), 430, screenToRow(262));
  if (window.buffer.isNull()) {
    // Drawn without its saved screen, the message would stay over the dialog beneath for good.
    showCursor();
    return;
  }
  printCentered(window.x1, window.x2, window.y1 + 30, COLOUR_BLACK, TRANSPARENT_BACKGROUND, "%s", text);
  // Only a key pressed or a click made after the box opened closes it.
  flushKeyboard();
  clearClickFlags();
  showCursor();

  while (!closeRequested()) {
    if (takePressed()) break;
    if (keyAvailable()) {
      // The key that closes the box is taken, so that it does not also act in the dialog beneath.
      readKey();
      break;
    }
  }
  closePopup(window);
  flushKeyboard();
  clearClickFlags();
}
