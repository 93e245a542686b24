// SPDX-License-Identifier: GPL-2.0-or-later
// The output-device and input-mode dialogs, driven as the user drives them: keys and clicks arrive
// as events while the dialog polls, and the screen is recorded while it is open.
#include "shell/device_dialogs.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "sound/note_interface.h"
#include "training/training_settings.h"
#include "ui/ui_fixture.h"

namespace {

using Availability = std::array<uint8_t, DEVICE_COUNT>;

// The output-device dialog at (210, 150)-(400, 370): device i's box at (225, 200 + 20 i), its
// caption 15 pixels right of it, Ok at (280, 330)-(338, 360).
constexpr int DEVICE_BOX_X = 225;
constexpr int deviceBoxRow(int i) { return 200 + 20 * i; }
constexpr int DEVICE_CAPTION_X = 240;
// The input-mode dialog at (255, 160)-(385, 350): box i at (280, 240 + 20 i), captions 20 pixels
// right of it, Ok at (293, 300)-(351, 330).
constexpr int MODE_BOX_X = 280;
constexpr int modeBoxRow(int i) { return 240 + 20 * i; }
constexpr int MODE_CAPTION_X = 300;

constexpr uint8_t FACE = 7;
constexpr uint8_t GLYPH_UNCHECKED = 2;
constexpr uint8_t GLYPH_CHECKED = 3;

// A dialog that has not ended this long after the last action never will; closing the program
// then ends it, and the test fails.
constexpr double GIVE_UP_MS = 30000;

class DeviceDialogsTest : public ui_test::UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    trainingSettings = TrainingSettings{};
  }
  void TearDown() override {
    actions.clear();
    UiTest::TearDown();
  }

  std::vector<std::unique_ptr<std::function<void()>>> actions;
  double lastActionMs = 0;
  bool gaveUp = false;

  static void runAction(void* data) { (*static_cast<std::function<void()>*>(data))(); }

  // `action` as an event `ms` milliseconds of machine time from when the dialog is started.
  void at(double ms, std::function<void()> action) {
    actions.push_back(std::make_unique<std::function<void()>>(std::move(action)));
    pc::scheduleEvent(pc::machineTime() + static_cast<pc::TimeNs>(ms * pc::NS_PER_MS), runAction,
                      actions.back().get());
    if (ms > lastActionMs) lastActionMs = ms;
  }
  void keyAt(double ms, const std::string& name) {
    at(ms, [name] { keys({name}); });
  }
  // A press at (x, VRAM row) and its release 50 ms later.
  void clickAt(double ms, int x, int row) {
    at(ms, [x, row] {
      pc::mouseHostMoveTo(x, rowToScreen(static_cast<uint16_t>(row)));
      pc::mouseHostButton(pc::MOUSE_LEFT, true);
    });
    at(ms + 50, [] { pc::mouseHostButton(pc::MOUSE_LEFT, false); });
  }
  // The pointer goes back to its corner first, so that it covers nothing the test reads.
  void shotAt(double ms, std::vector<uint8_t>& shot) {
    at(ms - 20, [] { pc::mouseHostMoveTo(ui_test::PARK_X, ui_test::PARK_LINE); });
    at(ms, [&shot] { shot = planes(); });
  }

  // Runs the dialog with the actions scheduled so far; the pointer goes back to its corner after.
  void run(void (*dialog)()) {
    int giveUp = pc::scheduleEvent(
        pc::machineTime() + static_cast<pc::TimeNs>((lastActionMs + GIVE_UP_MS) * pc::NS_PER_MS),
        [](void* self) {
          static_cast<DeviceDialogsTest*>(self)->gaveUp = true;
          pc::requestClose();
        },
        this);
    dialog();
    pc::cancelEvent(giveUp);
    EXPECT_FALSE(gaveUp) << "the dialog did not end";
    lastActionMs = 0;
    movePointer(ui_test::PARK_X, ui_test::PARK_LINE);
  }

  // The glyph at (x, row) of a recorded screen, set bits in fg, the rest in bg.
  static ::testing::AssertionResult shotGlyph(const std::vector<uint8_t>& shot, uint8_t glyph, int x, int row,
                                              uint8_t fg, uint8_t bg) {
    for (int r = 0; r < 16; ++r) {
      for (int j = 0; j < 8; ++j) {
        uint8_t want = ui_test::glyphBit(glyph, r, j) ? fg : bg;
        uint8_t got = shotPixel(shot, x + j, row + r);
        if (got != want) {
          return ::testing::AssertionFailure() << "glyph " << int(glyph) << " at (" << x << ", " << row << "): pixel ("
                                               << x + j << ", " << row + r << ") is " << int(got) << ", expected "
                                               << int(want);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult shotText(const std::vector<uint8_t>& shot, const char* text, int x, int row,
                                             uint8_t fg, uint8_t bg) {
    for (int i = 0; text[i]; ++i) {
      auto r = shotGlyph(shot, static_cast<uint8_t>(text[i]), x + 8 * i, row, fg, bg);
      if (!r) return r << " in \"" << text << "\"";
    }
    return ::testing::AssertionSuccess();
  }
  // The check boxes of a recorded dialog: exactly box `checked` shows the checked glyph.
  static ::testing::AssertionResult boxesShow(const std::vector<uint8_t>& shot, int count, int x, int (*row)(int),
                                              int checked) {
    for (int i = 0; i < count; ++i) {
      auto r = shotGlyph(shot, i == checked ? GLYPH_CHECKED : GLYPH_UNCHECKED, x, row(i), 0, FACE);
      if (!r) return r << " (box " << i << ")";
    }
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult shotRowIs(const std::vector<uint8_t>& shot, int x1, int x2, int row, uint8_t c) {
    for (int x = x1; x <= x2; ++x) {
      if (shotPixel(shot, x, row) != c)
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << row << ") is " << int(shotPixel(shot, x, row));
    }
    return ::testing::AssertionSuccess();
  }
  // The visible rows of display memory, without the pointer's save area.
  static std::vector<uint8_t> visible() {
    std::vector<uint8_t> all;
    for (int p = 0; p < 4; ++p) {
      for (uint32_t o = 0; o < 480u * ROW_BYTES; ++o) all.push_back(pc::vgaPlaneByte(p, static_cast<uint16_t>(o)));
    }
    return all;
  }
};

int deviceRow(int i) { return deviceBoxRow(i); }
int modeRow(int i) { return modeBoxRow(i); }

void setAvailable(const Availability& available) {
  for (int d = 0; d < DEVICE_COUNT; ++d) deviceAvailable[d] = available[d];
}

TEST_F(DeviceDialogsTest, OutputDialogShowsUnavailableDevicesInDarkGreyAndTheChoiceChecked) {
  struct Case {
    Availability available;
    uint8_t device;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0}, DEVICE_SPEAKER},
      {{1, 1, 0, 1, 1, 0}, DEVICE_GUS_MIDI},
      {{1, 1, 1, 1, 1, 1}, DEVICE_GUS_WAVE},
  };
  for (const Case& c : cases) {
    setAvailable(c.available);
    trainingSettings.outputDevice = c.device;
    std::vector<uint8_t> shot;
    shotAt(100, shot);
    keyAt(150, "Esc");
    run(runOutputDeviceDialog);
    ASSERT_FALSE(shot.empty());
    SCOPED_TRACE("device " + std::to_string(c.device));
    EXPECT_TRUE(shotText(shot, "Select output device", 225, 165, 0, FACE));
    EXPECT_TRUE(shotRowIs(shot, 220, 390, 183, 0));
    EXPECT_TRUE(shotRowIs(shot, 220, 390, 184, 0));
    for (int i = 0; i < DEVICE_COUNT; ++i)
      EXPECT_TRUE(shotText(shot, DEVICE_NAMES[i], DEVICE_CAPTION_X, deviceBoxRow(i), c.available[i] ? 0 : 8, FACE));
    EXPECT_TRUE(boxesShow(shot, DEVICE_COUNT, DEVICE_BOX_X, deviceRow, c.device));
    EXPECT_TRUE(shotText(shot, "Ok", 280 + (58 - 16) / 2, (330 + 360) / 2 - 7, 0, FACE));
    EXPECT_EQ(trainingSettings.outputDevice, c.device);
  }
}

TEST_F(DeviceDialogsTest, OutputDialogTakesClicksOnlyOnTheBoxesOfAvailableDevices) {
  // The Sound Blaster and the wave-table synthesizer are missing; the FM synthesizer is chosen.
  const Availability available = {1, 1, 0, 1, 1, 0};
  struct Click {
    int x, row;
  };
  struct Case {
    const char* what;
    std::vector<Click> clicks;
    uint8_t device;
  };
  const Case cases[] = {
      {"an available device", {{DEVICE_BOX_X + 3, deviceBoxRow(0) + 8}}, DEVICE_SPEAKER},
      {"the corner of the box's cell", {{DEVICE_BOX_X + 8, deviceBoxRow(1) + 16}}, DEVICE_MPU401},
      {"a device in dark grey", {{DEVICE_BOX_X + 3, deviceBoxRow(2) + 8}}, DEVICE_FM},
      {"another device in dark grey", {{DEVICE_BOX_X + 3, deviceBoxRow(5) + 8}}, DEVICE_FM},
      {"an available device's caption", {{DEVICE_CAPTION_X + 20, deviceBoxRow(0) + 8}}, DEVICE_FM},
      {"the box already checked", {{DEVICE_BOX_X + 3, deviceBoxRow(4) + 8}}, DEVICE_FM},
      {"the title and the window's face", {{300, 170}, {380, 300}}, DEVICE_FM},
      {"one device and then another",
       {{DEVICE_BOX_X + 3, deviceBoxRow(1) + 8}, {DEVICE_BOX_X + 3, deviceBoxRow(3) + 8}}, DEVICE_GUS_MIDI},
      {"an available device, then one in dark grey",
       {{DEVICE_BOX_X + 3, deviceBoxRow(0) + 8}, {DEVICE_BOX_X + 3, deviceBoxRow(2) + 8}}, DEVICE_SPEAKER},
  };
  for (const Case& c : cases) {
    setAvailable(available);
    trainingSettings.outputDevice = DEVICE_FM;
    double t = 100;
    for (const Click& k : c.clicks) {
      clickAt(t, k.x, k.row);
      t += 200;
    }
    std::vector<uint8_t> shot;
    shotAt(t, shot);
    keyAt(t + 50, "Esc");
    run(runOutputDeviceDialog);
    EXPECT_EQ(trainingSettings.outputDevice, c.device) << c.what;
    EXPECT_TRUE(boxesShow(shot, DEVICE_COUNT, DEVICE_BOX_X, deviceRow, c.device)) << c.what;
  }
}

TEST_F(DeviceDialogsTest, DialogsCloseOnOkEnterAndEscOnlyAndPutTheScreenBack) {
  struct Case {
    const char* what;
    void (*dialog)();
    int boxX;
    int (*boxRow)(int);
    int okX, okRow;
    const char* closingKey; // null: a click on Ok
  };
  const Case cases[] = {
      {"output, Ok", runOutputDeviceDialog, DEVICE_BOX_X, deviceRow, 300, 345, nullptr},
      {"output, Enter", runOutputDeviceDialog, DEVICE_BOX_X, deviceRow, 300, 345, "Enter"},
      {"input, Ok", runInputModeDialog, MODE_BOX_X, modeRow, 320, 315, nullptr},
      {"input, Esc", runInputModeDialog, MODE_BOX_X, modeRow, 320, 315, "Esc"},
  };
  setAvailable({1, 1, 1, 1, 1, 1});
  for (const Case& c : cases) {
    trainingSettings.outputDevice = DEVICE_FM;
    trainingSettings.answerMode = ANSWER_MOUSE;
    const std::vector<uint8_t> before = visible();
    // Other keys, and presses beside the widgets, leave the dialog open: the click after them
    // still changes the setting.
    keyAt(100, "x");
    keyAt(150, "Space");
    keyAt(200, "Tab");
    clickAt(250, c.okX + 40, c.okRow);
    clickAt(450, c.boxX + 3, c.boxRow(0) + 8);
    if (c.closingKey) keyAt(650, c.closingKey);
    else clickAt(650, c.okX, c.okRow);
    run(c.dialog);
    EXPECT_EQ(trainingSettings.outputDevice, c.dialog == runOutputDeviceDialog ? DEVICE_SPEAKER : DEVICE_FM)
        << c.what;
    EXPECT_EQ(trainingSettings.answerMode, c.dialog == runInputModeDialog ? ANSWER_KEYBOARD : ANSWER_MOUSE)
        << c.what;
    EXPECT_TRUE(before == visible()) << c.what << ": the screen beneath was not put back";
  }
}

TEST_F(DeviceDialogsTest, InputDialogShowsTheCurrentModeCheckedAndTakesBothBoxes) {
  struct Case {
    uint8_t mode;
    int clickBox; // -1: no click; 2: the caption of box 0
    uint8_t after;
  };
  const Case cases[] = {
      {ANSWER_MOUSE, -1, ANSWER_MOUSE},       {ANSWER_KEYBOARD, -1, ANSWER_KEYBOARD},
      {ANSWER_MOUSE, 0, ANSWER_KEYBOARD},     {ANSWER_KEYBOARD, 1, ANSWER_MOUSE},
      {ANSWER_MOUSE, 1, ANSWER_MOUSE},        {ANSWER_MOUSE, 2, ANSWER_MOUSE},
  };
  for (const Case& c : cases) {
    trainingSettings.answerMode = c.mode;
    std::vector<uint8_t> opened, afterClick;
    shotAt(100, opened);
    if (c.clickBox == 2) clickAt(150, MODE_CAPTION_X + 10, modeBoxRow(0) + 8);
    else if (c.clickBox >= 0) clickAt(150, MODE_BOX_X + 3, modeBoxRow(c.clickBox) + 8);
    shotAt(350, afterClick);
    keyAt(400, "Enter");
    run(runInputModeDialog);
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", click " + std::to_string(c.clickBox));
    EXPECT_TRUE(shotText(opened, "Input mode", 255 + (130 - 80) / 2, 175, 0, FACE));
    EXPECT_TRUE(shotText(opened, "for intervals", 255 + (130 - 104) / 2, 191, 0, FACE));
    EXPECT_TRUE(shotRowIs(opened, 265, 375, 209, 0));
    EXPECT_TRUE(shotRowIs(opened, 265, 375, 210, 0));
    EXPECT_TRUE(shotText(opened, "Keyboard", MODE_CAPTION_X, modeBoxRow(0), 0, FACE));
    EXPECT_TRUE(shotText(opened, "Mouse", MODE_CAPTION_X, modeBoxRow(1), 0, FACE));
    EXPECT_TRUE(boxesShow(opened, 2, MODE_BOX_X, modeRow, c.mode));
    EXPECT_TRUE(boxesShow(afterClick, 2, MODE_BOX_X, modeRow, c.after));
    EXPECT_EQ(trainingSettings.answerMode, c.after);
  }
}

TEST_F(DeviceDialogsTest, DialogsEndWhenTheProgramIsAskedToCloseKeepingTheChange) {
  struct Case {
    const char* what;
    void (*dialog)();
    int boxX, boxRow;
  };
  const Case cases[] = {
      {"output", runOutputDeviceDialog, DEVICE_BOX_X, deviceBoxRow(1)},
      {"input", runInputModeDialog, MODE_BOX_X, modeBoxRow(0)},
  };
  for (const Case& c : cases) {
    // A close request stays set for the rest of the run, so every case gets a fresh machine.
    pc::shutdownMachine();
    pc::buildMachine(testing_pc::virtualConfig());
    prepareScreen();
    setAvailable({1, 1, 1, 1, 1, 1});
    trainingSettings.outputDevice = DEVICE_FM;
    trainingSettings.answerMode = ANSWER_MOUSE;
    clickAt(100, c.boxX + 3, c.boxRow + 8);
    pc::TimeNs start = pc::machineTime();
    at(300, [] { pc::requestClose(); });
    keyAt(5000, "Esc");
    c.dialog();
    EXPECT_LT(pc::machineTime() - start, 1000 * pc::NS_PER_MS) << c.what << ": it ended only at the Esc";
    EXPECT_EQ(trainingSettings.outputDevice, c.dialog == runOutputDeviceDialog ? DEVICE_MPU401 : DEVICE_FM) << c.what;
    EXPECT_EQ(trainingSettings.answerMode, c.dialog == runInputModeDialog ? ANSWER_KEYBOARD : ANSWER_MOUSE) << c.what;
  }
}


TEST_F(DeviceDialogsTest, WithoutMemoryForTheSavedScreenTheDialogsLeaveTheScreenAlone) {
  setAvailable({1, 1, 1, 1, 1, 1});
  trainingSettings.outputDevice = DEVICE_FM;
  trainingSettings.answerMode = ANSWER_MOUSE;
  testing_pc::takeAllDosMemory();
  for (void (*dialog)() : {runOutputDeviceDialog, runInputModeDialog}) {
    const std::vector<uint8_t> before = visible();
    keyAt(100, "Esc");
    run(dialog);
    EXPECT_TRUE(before == visible()) << "a dialog without its saved screen was drawn over the screen for good";
    EXPECT_EQ(trainingSettings.outputDevice, DEVICE_FM);
    EXPECT_EQ(trainingSettings.answerMode, ANSWER_MOUSE);
    pc::clearKeyBuffer();
  }
}

} // namespace
