// SPDX-License-Identifier: GPL-2.0-or-later
// The toolkit draws through the primitives that keep the pointer intact, and hides the pointer
// around everything else: a pointer moving at every safe point leaves no trace in the drawing.
#include <cstdio>

#include "machine/keyboard.h"
#include "pc/cpu/cpu.h"
#include "ui/check_box.h"
#include "ui/list_box.h"
#include "ui/meter.h"
#include "ui/popup.h"
#include "ui/spin_box.h"
#include "ui/text_edit.h"
#include "ui_fixture.h"

namespace {

using ui_test::UiTest;

char g_items[20][16];

// A dialog of every widget kind, opened, used and partly closed again.
void drawDialogScene() {
  for (int i = 0; i < 20; ++i) std::snprintf(g_items[i], sizeof g_items[i], "chord %d", i);
  PopupWindow dialog;
  openPopup(dialog, 100, 100, 500, 400);
  Button ok;
  initButton(ok, 120, 340, 2, 0, "Ok");
  ValueBox name;
  initLabeledValueBox(name, 120, 120, 6, 1, 0, "Name", "%s", "abc");
  ValueBox fast;
  initFastValueBox(fast, 120, 160, 6, 1, "%d", 42);
  setFastValueText(fast, 1, 0, "%d", 43);
  ListBox list;
  initListBox(list, 300, 120, 10, 7, g_items[0], 20, 16, 3);
  LevelMeter meter;
  initMeter(meter, 460, 120, 477, 300, 2, METER_VERTICAL);
  for (int i = 0; i < 30; ++i) stepMeter(meter, 10);
  CheckBox check;
  initCheckBox(check, 120, 200, 0);
  toggleChecked(check);
  SpinBox spin;
  initSpinBox(spin, 120, 240, 4, 60, 1, 12, 0, 127, "%s", "c5");

  for (const char* name : {"Down", "Down", "PgDn"}) {
    pc::KeyCode k;
    pc::keyCodeForName(name, k);
    pc::pushKey(k);
    readKey();
    listKey(list);
  }
  for (const char* name : {"Home", "x", "Right", "y", "Enter"}) {
    pc::KeyCode k;
    pc::keyCodeForName(name, k);
    pc::pushKey(k);
  }
  char text[12] = "abc";
  editText(name, text, sizeof text);

  PopupWindow message;
  openPopup(message, 200, 200, 400, 300);
  closePopup(message);
}

uint32_t g_strikes;

// A pointer move at every safe point, wandering over the whole dialog.
void movePointerOnStrike() {
  ++g_strikes;
  pc::mouseHostMoveTo(100 + static_cast<int>(g_strikes * 37 % 400), static_cast<int>(60 + g_strikes * 53 % 300));
}

std::vector<uint8_t> displayedRows() {
  std::vector<uint8_t> rows;
  for (int p = 0; p < 4; ++p) {
    for (uint16_t o = 0; o < 480 * ROW_BYTES; ++o) rows.push_back(pc::vgaPlaneByte(p, o));
  }
  return rows;
}

TEST_F(UiTest, PointerMovedAtEverySafePointLeavesTheDialogIntact) {
  drawDialogScene();
  hideCursor();
  const std::vector<uint8_t> quiet = displayedRows();

  pc::shutdownMachine();
  pc::buildMachine(testing_pc::virtualConfig());
  prepareScreen();
  g_strikes = 0;
  pc::setStrikeHook(movePointerOnStrike);
  drawDialogScene();
  pc::setStrikeHook(nullptr);
  hideCursor();
  EXPECT_GT(g_strikes, 10000u);
  EXPECT_TRUE(quiet == displayedRows());
}

} // namespace
