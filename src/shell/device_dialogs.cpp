// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/device_dialogs.h"

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "sound/note_interface.h"
#include "shell/startup.h"
#include "training/training_settings.h"
#include "ui/check_box.h"
#include "ui/popup.h"
#include "ui/widget.h"

namespace {

// Runs a column of check boxes as a one-of-many choice of `setting` until Ok, Enter, Esc or a close
// request. `selectable` tells which boxes take a click.
template <int N>
void runChoice(CheckBox (&boxes)[N], const WidgetRect& ok, uint8_t& setting, const uint8_t* selectable) {
  for (;;) {
    if (closeRequested()) return;
    if (takePressed()) {
      for (int i = 0; i < N; ++i) {
        if (checkBoxClicked(boxes[i]) && (!selectable || selectable[i])) {
          setChecked(boxes[setting], 0);
          setting = static_cast<uint8_t>(i);
          setChecked(boxes[i], 1);
        }
      }
      if (widgetClicked(ok)) return;
    }
    if (keyAvailable()) {
      readKey();
      if (lastKeyChar == 13 || lastKeyChar == 27) return;
    }
  }
}

void drawTitleRule(const PopupWindow& w, uint16_t row) {
  drawLine(w.x1 + 10, row, w.x2 - 10, row, 0);
  drawLine(w.x1 + 10, row + 1, w.x2 - 10, row + 1, 0);
}

} // namespace

void runOutputDeviceDialog() {
  PopupWindow window;
  openPopup(window, 210, 150, 400, 370);
  // Without its saved screen the dialog would stay drawn over the main screen for good.
  if (window.buffer.isNull()) return;
  printCentered(window.x1, window.x2, window.y1 + 15, 0, TRANSPARENT_BACKGROUND, "Select output device");
  drawTitleRule(window, window.y1 + 33);
  CheckBox boxes[6];
  for (int i = 0; i < 6; ++i) {
    initCheckBox(boxes[i], window.x1 + 15, window.y1 + 50 + 20 * i, 0);
    printAt(boxes[i].x + 15, boxes[i].y, deviceAvailable[i] ? 0 : 8, TRANSPARENT_BACKGROUND, "%s", DEVICE_NAMES[i]);
  }
  uint8_t& device = trainingSettings.outputDevice;
  if (device > 5) device = 0;
  setChecked(boxes[device], 1);
  WidgetRect ok;
  labelBox(ok, 280, window.y2 - 40, 6, "Ok");
  runChoice(boxes, ok, device, deviceAvailable);
  closePopup(window);
}

void runInputModeDialog() {
  PopupWindow window;
  openPopup(window, 255, 160, 385, 350);
  if (window.buffer.isNull()) return;
  printCentered(window.x1, window.x2, window.y1 + 15, 0, TRANSPARENT_BACKGROUND, "Input mode");
  printCentered(window.x1, window.x2, window.y1 + 31, 0, TRANSPARENT_BACKGROUND, "for intervals");
  drawTitleRule(window, window.y1 + 49);
  uint8_t& mode = trainingSettings.answerMode;
  if (mode > 1) mode = 0;
  CheckBox boxes[2];
  const char* const captions[2] = {"Keyboard", "Mouse"};
  for (int i = 0; i < 2; ++i) {
    initCheckBox(boxes[i], window.x1 + 25, window.y1 + 80 + 20 * i, i == mode ? 1 : 0);
    printAt(boxes[i].x + 20, boxes[i].y, 0, TRANSPARENT_BACKGROUND, "%s", captions[i]);
  }
  WidgetRect ok;
  labelBox(ok, 293, window.y2 - 50, 6, "Ok");
  runChoice(boxes, ok, mode, nullptr);
  closePopup(window);
}
