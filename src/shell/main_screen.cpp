// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen is built once; every dialog restores what it covered, so nothing redraws it.
#include "shell/main_screen.h"

#include "chords/chord_editor.h"
#include "graphics/palette.h"
#include "graphics/text.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "shell/configuration.h"
#include "shell/data_file.h"
#include "shell/device_dialogs.h"
#include "shell/startup.h"
#include "sound/note_interface.h"
#include "training/exercise.h"
#include "training/practice_exercise.h"
#include "training/practice_score.h"
#include "training/training_settings.h"
#include "training/training_setup.h"
#include "ui/popup.h"
#include "ui/text_edit.h"
#include "ui/value_box.h"
#include "ui/widget.h"

LevelMeter wrongMeter;
LevelMeter rightMeter;

namespace {

struct MainScreen {
  WidgetRect topPanel, bottomPanel, leftPanel, rightPanel;
  Button exit, intervals, chords, output, input, chordEditor, about, panic;
  ValueBox channel, bank, program, velocity;
};

MainScreen screen;

void buildScreen() {
  blackPalette();
  showCursor();
  raisedBox(screen.topPanel, 0, 86, 639, 125, 2);
  raisedBox(screen.bottomPanel, 0, 406, 639, 445, 2);
  drawIcon(screen.topPanel.x1 + 60, screen.topPanel.y1 + 5);
  drawIcon(screen.topPanel.x2 - 60 - 30, screen.topPanel.y1 + 5);
  raisedBox(screen.leftPanel, 0, 126, 71, 405, 2);
  initMeter(wrongMeter, 27, 153, 44, 378, 2, METER_VERTICAL);
  raisedBox(screen.rightPanel, 569, 126, 639, 405, 2);
  initMeter(rightMeter, 596, 153, 612, 378, 2, METER_VERTICAL);

  uint16_t y = screen.bottomPanel.y1 + 5;
  initButton(screen.exit, screen.bottomPanel.x1 + 5, y, 4, 1, "Exit");
  initButton(screen.intervals, screen.exit.rect.x2 + 5, y, 9, 0, "Intervals");
  initButton(screen.chords, screen.intervals.rect.x2 + 5, y, 6, 0, "Chords");
  initButton(screen.output, screen.chords.rect.x2 + 5, y, 6, 0, "Output");
  initButton(screen.input, screen.output.rect.x2 + 5, y, 5, 1, "Input");
  initButton(screen.chordEditor, screen.input.rect.x2 + 5, y, 11, 5, "ChordEditor");
  initButton(screen.about, screen.chordEditor.rect.x2 + 5, y, 5, 0, "About");
  initButton(screen.panic, screen.bottomPanel.x2 - 15 - 48, y, 6, 0, "Panic");

  uint16_t fy = screen.topPanel.y1 + 9;
  const TrainingSettings& t = trainingSettings;
  initLabeledValueBox(screen.channel, screen.topPanel.x1 + 125, fy, 3, 1, 0, "MIDI Ch", "%3u", t.midiChannel + 1u);
  initLabeledValueBox(screen.bank, screen.channel.rect.x2 + 15, fy, 4, 1, 0, "Bank", "%4u", configuration.midiBank);
  initLabeledValueBox(screen.program, screen.bank.rect.x2 + 15, fy, 4, 1, 1, "Pgm", "%4u", configuration.midiProgram);
  initLabeledValueBox(screen.velocity, screen.program.rect.x2 + 15, fy, 4, 1, 0, "Vel", "%4u", t.velocity);
  if (practiceMode()) drawPracticeScore();
  fadeIn(PALETTE);
}

void resendBankAndProgram() {
  const TrainingSettings& t = trainingSettings;
  selectBank(t.outputDevice, t.midiChannel, configuration.midiBank);
  programChange(t.outputDevice, t.midiChannel, configuration.midiProgram);
}

void resetMeters() {
  setMeterLevel(rightMeter, 0.0f, RIGHT_METER_COLOUR);
  setMeterLevel(wrongMeter, 0.0f, WRONG_METER_COLOUR);
  if (practiceMode()) drawPracticeScore();
}

// Practice mode: after an exercise, R plays it again and A what was answered, until the next
// one starts; A then means no About.
bool hearAgain() {
  if (!practiceMode() || !practiceExercise.hearable) return false;
  uint8_t c = lastKeyChar;
  if (c == 'r' || c == 'R') replayExercise(trainingSettings, CURSOR_ARROW);
  else if (c == 'a' || c == 'A') playAnswers(trainingSettings);
  else return false;
  return true;
}

void showInformationPanel() {
  PopupWindow window;
  openPopup(window, 180, 172, 460, 330);
  // Without its saved screen the panel would draw over the training prompt for good.
  if (window.buffer.isNull()) return;
  printCentered(window.x1, window.x2, window.y1 + 15, 0, TRANSPARENT_BACKGROUND, "%s", PROGRAM_INFORMATION[0]);
  drawIcon(305, window.y1 + 35);
  printCentered(window.x1, window.x2, window.y1 + 70, 0, TRANSPARENT_BACKGROUND, "%s", PROGRAM_INFORMATION[1]);
  while (!takePressed() && !keyAvailable() && !closeRequested()) {
  }
  flushKeyboard();
  clearClickFlags();
  closePopup(window);
}

void panic() {
  setCursorShape(CURSOR_BUSY);
  allNotesOff();
  setCursorShape(CURSOR_ARROW);
}

// The MIDI fields: each edit is stored within its range and shown again.
void editFields(uint8_t keyFlag, uint16_t pressFlag) {
  TrainingSettings& t = trainingSettings;
  if (isActivated(screen.channel, keyFlag, pressFlag)) {
    int16_t typed = editInt(screen.channel, static_cast<int16_t>(t.midiChannel + 1));
    t.midiChannel = static_cast<uint8_t>((typed - 1) & 0x0F);
    setValueText(screen.channel, 1, COLOUR_BLACK, "%3u", t.midiChannel + 1u);
  }
  if (isActivated(screen.bank, keyFlag, pressFlag)) {
    configuration.midiBank = editByte(screen.bank, configuration.midiBank) % 128;
    setValueText(screen.bank, 1, COLOUR_BLACK, "%4u", configuration.midiBank);
    resendBankAndProgram();
  }
  if (isActivated(screen.program, keyFlag, pressFlag)) {
    configuration.midiProgram = editByte(screen.program, configuration.midiProgram) % 128;
    setValueText(screen.program, 1, COLOUR_BLACK, "%4u", configuration.midiProgram);
    resendBankAndProgram();
  }
  if (isActivated(screen.velocity, keyFlag, pressFlag)) {
    t.velocity = editByte(screen.velocity, t.velocity) % 128;
    setValueText(screen.velocity, 1, COLOUR_BLACK, "%4u", t.velocity);
  }
}

void pressButtons(uint8_t keyFlag, uint16_t pressFlag) {
  TrainingSettings& t = trainingSettings;
  if (isActivated(screen.exit, keyFlag, pressFlag)) shutDown();
  if (isActivated(screen.intervals, keyFlag, pressFlag)) {
    openTrainingSetup(trainingSettings, TRAINING_INTERVALS);
    resetMeters();
  }
  if (isActivated(screen.chords, keyFlag, pressFlag)) {
    openTrainingSetup(trainingSettings, TRAINING_CHORDS);
    resetMeters();
  }
  if (isActivated(screen.output, keyFlag, pressFlag)) {
    runOutputDeviceDialog();
    resendBankAndProgram();
  }
  if (isActivated(screen.input, keyFlag, pressFlag)) runInputModeDialog();
  if (isActivated(screen.chordEditor, keyFlag, pressFlag)) {
    setNoteDefaults(t.outputDevice, t.midiChannel, t.velocity);
    openChordEditor(t.outputDevice);
  }
  if (isActivated(screen.about, keyFlag, pressFlag)) showInformationPanel();
  if (isActivated(screen.panic, keyFlag, pressFlag)) panic();
}

} // namespace

void runMainScreen() {
  buildScreen();
  for (;;) {
    // Closing the window ends the program as Exit does, also when a dialog saw it first.
    if (closeRequested()) shutDown();
    uint8_t keyFlag = 0;
    if (keyAvailable()) {
      readKey();
      keyFlag = 1;
      if (lastKeyChar == 27) shutDown();
      // The exercise reads keys of its own; what it read last is no command for the widgets.
      if (lastKeyChar == 13 && armed()) {
        runExercise();
        keyFlag = 0;
      } else if (hearAgain()) {
        keyFlag = 0;
      }
    }
    uint16_t pressFlag = takePressed();
    if (pressFlag && mouse.lastButtons == 2 && armed()) runExercise();
    editFields(keyFlag, pressFlag);
    pressButtons(keyFlag, pressFlag);
  }
}
