// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh PC in mode 12h with the mouse and a real host directory as drive C:, and the steps a
// user takes while a modal dialog runs.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/cpu/clock.h"
#include "pc/dos_test_drive.h"
#include "pc/dos/mouse_driver.h"
#include "ui/ui_fixture.h"

namespace file_dialog_test {

class FileDialogTest : public ui_test::UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    pc::buildMachine(testing_dos::configWithDriveC(driveC.path()));
    prepareScreen();
  }

  // Each action runs 200 ms of machine time after the one before (the dialog has long drawn and
  // polls again), the first 200 ms after `start`.
  struct Steps {
    std::vector<std::function<void()>> actions;
    size_t next = 0;
  };

  static void stepEvent(void* data) {
    auto* steps = static_cast<Steps*>(data);
    steps->actions[steps->next++]();
    if (steps->next < steps->actions.size())
      pc::scheduleEvent(pc::machineTime() + 200 * pc::NS_PER_MS, stepEvent, steps);
  }

  static void start(Steps& steps) {
    if (!steps.actions.empty()) pc::scheduleEvent(pc::machineTime() + 200 * pc::NS_PER_MS, stepEvent, &steps);
  }

  // What a step does: keys by their script names, a left click at (x, VRAM row) after which the
  // pointer goes back to its resting place, the screen kept.
  static std::function<void()> press(std::vector<std::string> names) {
    return [names] { keys(names); };
  }
  static std::function<void()> typing(std::string text) {
    return [text] { typeText(text.c_str()); };
  }
  static std::function<void()> clickAt(int x, int row) {
    return [x, row] {
      pc::mouseHostMoveTo(x, rowToScreen(static_cast<uint16_t>(row)));
      pc::mouseHostButton(pc::MOUSE_LEFT, true);
      pc::mouseHostButton(pc::MOUSE_LEFT, false);
      pc::mouseHostMoveTo(ui_test::PARK_X, ui_test::PARK_LINE);
    };
  }
  static std::function<void()> keep(std::vector<uint8_t>& shot) {
    return [&shot] { shot = planes(); };
  }

  testing_dos::TemporaryDirectory driveC;
};

} // namespace file_dialog_test
