// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/training_setup.h"

#include <cstddef>
#include <cstring>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "files/load_dialog.h"
#include "files/message_box.h"
#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "training/exercise.h"
#include "shell/startup.h"
#include "training/note_names.h"
#include "training/practice_choose.h"
#include "ui/check_box.h"
#include "ui/popup.h"
#include "ui/spin_box.h"
#include "ui/text_edit.h"
#include "ui/value_box.h"
#include "ui/widget.h"

namespace {

constexpr uint8_t TEXT_COLOUR = 0;
constexpr uint8_t VALUE_COLOUR = 1;
constexpr size_t NOTE_NAME_BYTES = 5;
constexpr uint8_t RANGE_SMALL_STEP = 1;  // a semitone, left button
constexpr uint8_t RANGE_LARGE_STEP = 12; // an octave, right button

enum class Ending : uint8_t { None, Ok, Cancel };

struct SetupDialog {
  PopupWindow window;
  ValueBox count, delay, onTime, file;
  SpinBox low, high;
  CheckBox arpeggio;
  Button ok, cancel, load, select;
  bool chords;
  Ending ending;
};

// The widgets' places, from the window's top-left corner, for intervals and for chords.
struct SetupLayout {
  uint16_t y1, y2;
  const char* title;
  const char* countLabel;
  const char* delayLabel;
  uint16_t secondsX;
};
constexpr SetupLayout LAYOUTS[2] = {
    {152, 362, "Start interval training", "Number of intervals:", "Delay between tones:", 228},
    {141, 381, "Start chord training", "Number of chords:", "Delay between chords:", 236},
};

void end(SetupDialog& d, Ending ending) {
  // The first way out taken in a pass is the one that counts.
  if (d.ending == Ending::None) d.ending = ending;
}

void showNote(const SpinBox& spin) {
  char name[NOTE_NAME_BYTES];
  noteName(spin.value, name);
  setValueText(spin.box, VALUE_COLOUR, COLOUR_BLACK, "%s", name);
}

void initRangeBox(SpinBox& spin, uint16_t x, uint16_t y, uint8_t note) {
  char name[NOTE_NAME_BYTES];
  noteName(note, name);
  initSpinBox(spin, x, y, 4, note & MAX_NOTE, RANGE_SMALL_STEP, RANGE_LARGE_STEP, 0, MAX_NOTE, "%s", name);
}

void layOut(SetupDialog& d, const TrainingSettings& t, uint8_t k) {
  const SetupLayout& l = LAYOUTS[k];
  PopupWindow& w = d.window;
  auto at = [&w](uint16_t dx) { return static_cast<uint16_t>(w.x1 + dx); };
  auto row = [&w](uint16_t dy) { return static_cast<uint16_t>(w.y1 + dy); };
  drawLine(at(10), row(28), w.x2 - 10, row(28), TEXT_COLOUR);
  drawLine(at(10), row(29), w.x2 - 10, row(29), TEXT_COLOUR);
  printCentered(w.x1, w.x2, row(10), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%s", l.title);

  initLabeledValueBox(d.count, at(10), row(40), 4, VALUE_COLOUR, 0, l.countLabel, "%4u", t.sequenceLength[k]);
  initLabeledValueBox(d.delay, at(10), row(70), 6, VALUE_COLOUR, 0, l.delayLabel, "%6.2f",
                      static_cast<double>(t.delaySeconds[k]));
  printAt(at(l.secondsX), row(73), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "sec");
  printAt(at(10), row(103), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Range:");
  initRangeBox(d.low, at(58), row(100), t.rangeLow[k]);
  printAt(at(118), row(103), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "to");
  initRangeBox(d.high, at(142), row(100), t.rangeHigh[k]);
  initLabeledValueBox(d.onTime, at(10), row(130), 4, VALUE_COLOUR, 0, "On time:", "%4u", t.onTimePercent[k]);
  printAt(at(116), row(133), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%%");
  if (d.chords) {
    initCheckBox(d.arpeggio, at(136), row(133), t.arpeggio ? 1 : 0);
    printAt(at(151), row(133), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Arpeggio");
    printAt(at(10), row(163), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "File:");
    initValueBox(d.file, at(50), row(160), 19, VALUE_COLOUR, "%.*s", GROUP_NAME_SIZE - 1, chordLibrary.groupName);
    initButton(d.load, at(214), row(155), 5, 0, "Load");
  }
  // Practice mode's way to the choice of what is asked, right of the range.
  if (optionFlags.practice) initButton(d.select, at(204), row(95), 6, 0, "Select");
  uint16_t buttonsY = static_cast<uint16_t>(w.y2 - 45);
  initButton(d.ok, at(35), buttonsY, 8, 0, "Ok");
  initButton(d.cancel, at(155), buttonsY, 8, 0, "Cancel");
}

void takePress(SetupDialog& d, TrainingSettings& t, uint8_t k) {
  if (d.chords && checkBoxClicked(d.arpeggio)) {
    toggleChecked(d.arpeggio);
    t.arpeggio = t.arpeggio ? 0 : 1;
  }
  if (spinClicked(d.low)) {
    t.rangeLow[k] = d.low.value & MAX_NOTE;
    showNote(d.low);
  }
  if (spinClicked(d.high)) {
    t.rangeHigh[k] = d.high.value & MAX_NOTE;
    showNote(d.high);
  }
}

// Another chord library, chosen in the Load dialog; a file that is refused leaves no library.
void loadLibrary(SetupDialog& d) {
  char path[PATH_BUFFER];
  if (!openLoadDialog(path, "", "CRD", true, SORT_BY_NAME)) return;
  if (readLibraryFile(path)) {
    std::strcpy(libraryPath, path);
  } else {
    showMessageBox("File is corrupted!");
    resetLibrary();
  }
  setValueText(d.file, VALUE_COLOUR, COLOUR_BLACK, "%.*s", GROUP_NAME_SIZE - 1, chordLibrary.groupName);
}

// Every widget after an edit still sees the key that started it, so the letter O edits the on
// time and then also means Ok.
void editFields(SetupDialog& d, TrainingSettings& t, uint8_t k, uint8_t keyFlag, uint16_t pressFlag) {
  const PassKey key = passKey();
  if (isActivated(d.count, keyFlag, pressFlag)) {
    uint8_t n = editByte(d.count, t.sequenceLength[k]);
    if (n > MAX_SEQUENCE_LENGTH) n = MAX_SEQUENCE_LENGTH;
    if (n < MIN_SEQUENCE_LENGTH) n = MIN_SEQUENCE_LENGTH;
    t.sequenceLength[k] = n;
    setValueText(d.count, VALUE_COLOUR, COLOUR_BLACK, "%4u", n);
    restoreKey(key);
  }
  if (isActivated(d.delay, keyFlag, pressFlag)) {
    float seconds = editFloat(d.delay, t.delaySeconds[k]);
    if (seconds > MAX_DELAY_SECONDS) seconds = MAX_DELAY_SECONDS;
    floorToDecimals(seconds, 2);
    t.delaySeconds[k] = seconds;
    setValueText(d.delay, VALUE_COLOUR, COLOUR_BLACK, "%6.2f", static_cast<double>(seconds));
    restoreKey(key);
  }
  if (isActivated(d.onTime, keyFlag, pressFlag)) {
    uint8_t percent = editByte(d.onTime, t.onTimePercent[k]);
    if (percent > MAX_ON_TIME_PERCENT) percent = MAX_ON_TIME_PERCENT;
    t.onTimePercent[k] = percent;
    setValueText(d.onTime, VALUE_COLOUR, COLOUR_BLACK, "%4u", percent);
    restoreKey(key);
  }
  if (isActivated(d.ok, keyFlag, pressFlag)) end(d, Ending::Ok);
  if (isActivated(d.cancel, keyFlag, pressFlag)) end(d, Ending::Cancel);
  if (d.chords && isActivated(d.load, keyFlag, pressFlag)) loadLibrary(d);
  if (optionFlags.practice && isActivated(d.select, keyFlag, pressFlag)) {
    if (d.chords) openChordChoice(t);
    else openIntervalChoice(t);
  }
}

} // namespace

void openTrainingSetup(TrainingSettings& settings, uint8_t kind) {
  TrainingSettings& t = settings;
  uint8_t k = kind == TRAINING_CHORDS ? TRAINING_CHORDS : TRAINING_INTERVALS;
  t.trainingKind = k;
  clearTrainingLines(t);

  SetupDialog d{};
  d.chords = k == TRAINING_CHORDS;
  openPopup(d.window, 185, LAYOUTS[k].y1, 455, LAYOUTS[k].y2);
  // Without its saved screen the dialog would be drawn over the main screen for good.
  if (d.window.buffer.isNull()) return;
  layOut(d, t, k);

  while (d.ending == Ending::None) {
    if (closeRequested()) {
      d.ending = Ending::Cancel;
      break;
    }
    uint16_t pressFlag = takePressed();
    if (pressFlag) takePress(d, t, k);
    uint8_t keyFlag = keyAvailable();
    if (keyFlag) {
      readKey();
      if (lastKeyChar == KEY_ENTER) end(d, Ending::Ok);
      else if (lastKeyChar == KEY_ESC) end(d, Ending::Cancel);
    }
    editFields(d, t, k, keyFlag, pressFlag);
    // A practice choice that nothing can be drawn from is said, and the training is not armed.
    if (d.ending == Ending::Ok && optionFlags.practice && !practiceChoiceFits(t, k)) {
      showMessageBox("%s", NOTHING_FITS);
      d.ending = Ending::None;
    }
  }

  closePopup(d.window);
  if (d.ending == Ending::Ok) {
    t.armed = 1;
    showTrainingLine(STATUS_LINE_ROW, PLAY_PROMPT);
    seedRandom();
  } else {
    t.armed = 0;
  }
  flushKeyboard();
  clearClickFlags();
}
