// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_choose.h"

#include <cstring>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "files/message_box.h"
#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "training/practice_draw.h"
#include "training/practice_settings.h"
#include "ui/check_box.h"
#include "ui/popup.h"
#include "ui/text_edit.h"
#include "ui/widget.h"

// Runs two modal pop-ups, one for intervals and one for chords, that edit the global
// practiceSettings while they are open. Each copies the settings first, lays out its check boxes
// and then loops: takePass gathers a key and a press, the boxes and buttons act on them, and the
// line telling whether the choice is usable is redrawn. Because edits go straight into
// practiceSettings, practiceChoiceFits judges what the boxes show at that moment. On Ok, keep
// writes the file if the settings differ from the copy; on Cancel the copy is put back.
const char* const NOTHING_FITS = "Nothing fits the range!";

namespace {

constexpr uint8_t TEXT_COLOUR = 0;
constexpr uint8_t BUTTON_CHARACTERS = 6;

// Both dialogs: a column of buttons on the right, a line for the word that nothing fits.
struct ChoiceButtons {
  Button ok, cancel, all, none;
};

void initChoiceButtons(ChoiceButtons& b, uint16_t x, uint16_t y) {
  initButton(b.ok, x, y, BUTTON_CHARACTERS, 0, "Ok");
  initButton(b.cancel, x, static_cast<uint16_t>(y + 35), BUTTON_CHARACTERS, 0, "Cancel");
  initButton(b.all, x, static_cast<uint16_t>(y + 70), BUTTON_CHARACTERS, 0, "All");
  initButton(b.none, x, static_cast<uint16_t>(y + 105), BUTTON_CHARACTERS, 0, "None");
}

// None keeps a dialog's loop running. Once another value is set, the buttons tested later in the
// same pass cannot replace it.
enum class Ending : uint8_t { None, Ok, Cancel };

// One pass's input: the key (Enter, Esc or a button's hotkey) and the press.
struct Pass {
  uint8_t keyFlag;
  uint16_t pressFlag;
};

// The press is taken before the close test, so a pass that ends in Cancel may still carry one. The
// caller then applies it as usual, which does no harm because Cancel puts the old settings back.
Pass takePass(Ending& ending) {
  Pass p{0, takePressed()};
  if (closeRequested()) {
    ending = Ending::Cancel;
    return p;
  }
  p.keyFlag = keyAvailable();
  if (p.keyFlag) {
    readKey();
    if (lastKeyChar == KEY_ENTER) ending = Ending::Ok;
    else if (lastKeyChar == KEY_ESC) ending = Ending::Cancel;
  }
  return p;
}

// The row is wiped first in both cases, so the message disappears as soon as the choice fits
// again.
void sayFits(const PopupWindow& w, uint16_t row, uint16_t x2, bool fits) {
  fillTextLine(static_cast<uint16_t>(w.x1 + 10), x2, row, COLOUR_LIGHT_GREY, 0, 0);
  if (!fits) printAt(static_cast<uint16_t>(w.x1 + 12), row, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%s", NOTHING_FITS);
}

// The choice kept when it changed; a file that cannot be written is said, the choice stays.
void keep(const PracticeSettings& before) {
  // Both settings are compared as the text that would be written, not as raw structs, so
  // differences that never reach the file, such as leftover bytes or padding, cause no write.
  char was[2048], now[2048];
  size_t wasLength = writePracticeText(before, was, sizeof was);
  size_t nowLength = writePracticeText(practiceSettings, now, sizeof now);
  if (wasLength == nowLength && std::memcmp(was, now, nowLength) == 0) return;
  int result = savePracticeSettings();
  if (result != 0) showMessageBox("PRACTICE.CFG: %s", fileErrorText(result));
}

// Keys and clicks left over from the pop-up are dropped here, so they do not act on whatever reads
// input next.
void endDialog(PopupWindow& window) {
  closePopup(window);
  flushKeyboard();
  clearClickFlags();
}

// --- Intervals --------------------------------------------------------------------------

const char* const INTERVAL_LABELS[PRACTICE_INTERVALS] = {
    "P1 Unison",    "m2 Minor 2nd", "M2 Major 2nd", "m3 Minor 3rd", "M3 Major 3rd", "P4 Perfect 4th", "TT Tritone",
    "P5 Perfect 5th", "m6 Minor 6th", "M6 Major 6th", "m7 Minor 7th", "M7 Major 7th", "P8 Octave",
};
const char* const DIRECTION_LABELS[3] = {"both", "up", "down"};
const char* const SOUND_LABELS[2] = {"melodic", "harmonic"};

// The boxes only mirror practiceSettings. Box i of `interval` stands for i semitones, and box i of
// `direction` or `sound` for the stored value i, so the order of the label tables must match those
// values.
struct IntervalDialog {
  PopupWindow window;
  CheckBox interval[PRACTICE_INTERVALS];
  CheckBox direction[3];
  CheckBox sound[2];
  ChoiceButtons buttons;
};

// The left column has seven rows, the last at 36 + 19 * 6 = 150, which leaves it above the
// direction row at 172. A larger step or another row has to keep that gap.
constexpr uint16_t INTERVAL_ROWS_TOP = 36, INTERVAL_ROW_STEP = 19;
constexpr uint16_t DIRECTION_ROW = 172, SOUND_ROW = 194, INTERVAL_FITS_ROW = 222;

// Bit i of `intervals` is the distance i: the value 0x90 has bits 4 and 7 set and ticks M3 and P5.
// Comparing direction and sound with i ticks exactly the box of the stored value.
void showIntervalChoice(IntervalDialog& d) {
  for (int i = 0; i < PRACTICE_INTERVALS; ++i) setChecked(d.interval[i], practiceSettings.intervals >> i & 1);
  for (int i = 0; i < 3; ++i) setChecked(d.direction[i], practiceSettings.direction == i);
  for (int i = 0; i < 2; ++i) setChecked(d.sound[i], practiceSettings.sound == i);
}

void layOutIntervals(IntervalDialog& d) {
  PopupWindow& w = d.window;
  auto at = [&w](int dx) { return static_cast<uint16_t>(w.x1 + dx); };
  auto row = [&w](int dy) { return static_cast<uint16_t>(w.y1 + dy); };
  printCentered(w.x1, at(330), row(8), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Intervals to ask");
  drawLine(at(10), row(26), at(320), row(26), TEXT_COLOUR);
  drawLine(at(10), row(27), at(320), row(27), TEXT_COLOUR);
  for (int i = 0; i < PRACTICE_INTERVALS; ++i) {
    int column = i < 7 ? 0 : 1;
    int line = i < 7 ? i : i - 7;
    uint16_t x = at(12 + 160 * column), y = row(INTERVAL_ROWS_TOP + INTERVAL_ROW_STEP * line);
    initCheckBox(d.interval[i], x, y, 0);
    printAt(static_cast<uint16_t>(x + 14), y, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%s", INTERVAL_LABELS[i]);
  }
  printAt(at(12), row(DIRECTION_ROW), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Direction:");
  for (int i = 0; i < 3; ++i) {
    uint16_t x = at(108 + 72 * i);
    initCheckBox(d.direction[i], x, row(DIRECTION_ROW), 0);
    printAt(static_cast<uint16_t>(x + 14), row(DIRECTION_ROW), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%s",
            DIRECTION_LABELS[i]);
  }
  printAt(at(12), row(SOUND_ROW), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Sound:");
  for (int i = 0; i < 2; ++i) {
    uint16_t x = at(108 + 96 * i);
    initCheckBox(d.sound[i], x, row(SOUND_ROW), 0);
    printAt(static_cast<uint16_t>(x + 14), row(SOUND_ROW), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%s", SOUND_LABELS[i]);
  }
  initChoiceButtons(d.buttons, at(348), row(36));
  showIntervalChoice(d);
}

// Interval boxes toggle independently, while direction and sound behave as radio buttons. A click
// there stores the index, and the redraw at the end clears the other boxes of the group, so
// clicking the box already chosen leaves it ticked.
void intervalPress(IntervalDialog& d) {
  PracticeSettings& s = practiceSettings;
  for (int i = 0; i < PRACTICE_INTERVALS; ++i)
    if (checkBoxClicked(d.interval[i])) {
      // The shift binds tighter than the exclusive or, so just bit i flips: 0x90 with i = 4
      // becomes 0x80.
      s.intervals = static_cast<uint16_t>(s.intervals ^ 1u << i);
      setChecked(d.interval[i], s.intervals >> i & 1);
      return;
    }
  for (uint8_t i = 0; i < 3; ++i)
    if (checkBoxClicked(d.direction[i])) s.direction = i;
  for (uint8_t i = 0; i < 2; ++i)
    if (checkBoxClicked(d.sound[i])) s.sound = i;
  showIntervalChoice(d);
}

// --- Chords -----------------------------------------------------------------------------

constexpr int CHORD_COLUMN_ROWS = 15;
// Fifteen rows end at 8 + 16 * 14 = 232, the same row as the fits line, so that line must start
// right of the columns. Columns begin at 12 and 116; a third would begin at 220 and run into the
// right-hand part at 228.
constexpr uint16_t CHORD_ROWS_TOP = 8, CHORD_ROW_STEP = 16;
constexpr uint16_t CHORD_FITS_ROW = 232;

// Here the boxes hold the choice while the dialog is open, and takeChordBoxes derives the settings
// from them. Box i belongs to library slot i, for the first `count` slots.
struct ChordDialog {
  PopupWindow window;
  CheckBox chord[MAX_CHORDS];
  uint8_t count;
  ChoiceButtons buttons;
};

void showChordChoice(ChordDialog& d) {
  for (uint8_t i = 0; i < d.count; ++i)
    setChecked(d.chord[i], practiceChordChosen(practiceSettings, chordLibrary.chords[i]));
}

// The choice as the boxes show it: every chord, or the symbols of the checked ones.
void takeChordBoxes(const ChordDialog& d) {
  PracticeSettings& s = practiceSettings;
  bool all = true;
  // With no chords in the library `all` stays true, so an empty library is stored as every chord.
  for (uint8_t i = 0; i < d.count; ++i) all = all && d.chord[i].state;
  s.allChords = all;
  s.chordCount = 0;
  // Clearing the list also matters to the strncpy below, which adds no terminator when a symbol
  // fills all CHORD_SYMBOL_SIZE - 1 characters.
  std::memset(s.chords, 0, sizeof s.chords);
  if (all) return;
  for (uint8_t i = 0; i < d.count; ++i) {
    if (!d.chord[i].state) continue;
    const char* symbol = chordLibrary.chords[i].symbol;
    // Library slots that share a symbol are stored once, since the list identifies chords by
    // symbol and not by slot.
    bool listed = false;
    for (int j = 0; j < s.chordCount; ++j) listed = listed || std::strncmp(s.chords[j], symbol, CHORD_SYMBOL_SIZE - 1) == 0;
    if (!listed) std::strncpy(s.chords[s.chordCount++], symbol, CHORD_SYMBOL_SIZE - 1);
  }
}

void layOutChords(ChordDialog& d) {
  PopupWindow& w = d.window;
  auto at = [&w](int dx) { return static_cast<uint16_t>(w.x1 + dx); };
  auto row = [&w](int dy) { return static_cast<uint16_t>(w.y1 + dy); };
  for (uint8_t i = 0; i < d.count; ++i) {
    int column = i / CHORD_COLUMN_ROWS, line = i % CHORD_COLUMN_ROWS;
    uint16_t x = at(12 + 104 * column), y = row(CHORD_ROWS_TOP + CHORD_ROW_STEP * line);
    initCheckBox(d.chord[i], x, y, 0);
    printAt(static_cast<uint16_t>(x + 14), y, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%.*s", CHORD_SYMBOL_SIZE - 1,
            chordLibrary.chords[i].symbol);
  }
  printAt(at(228), row(8), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Chords to ask");
  drawLine(at(228), row(26), w.x2 - 10, row(26), TEXT_COLOUR);
  drawLine(at(228), row(27), w.x2 - 10, row(27), TEXT_COLOUR);
  printAt(at(228), row(34), TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%.*s", GROUP_NAME_SIZE - 1, chordLibrary.groupName);
  initChoiceButtons(d.buttons, at(248), row(60));
  showChordChoice(d);
}

} // namespace

// For intervals the range and the number of steps decide, both looked up by kind. For chords the
// range plays no part: one chosen slot in the library is enough.
bool practiceChoiceFits(const TrainingSettings& t, uint8_t kind) {
  if (kind == TRAINING_INTERVALS)
    return practiceIntervalsFit(practiceSettings, t.rangeLow[kind], t.rangeHigh[kind], t.sequenceLength[kind]);
  uint8_t slots[MAX_CHORDS];
  return practiceChordSlots(practiceSettings, chordLibrary, slots) > 0;
}

void openIntervalChoice(const TrainingSettings& t) {
  PracticeSettings before = practiceSettings;
  IntervalDialog d{};
  openPopup(d.window, 90, 120, 550, 370);
  // Without a buffer the pop-up cannot be used; returning here leaves practiceSettings untouched
  // and nothing to close.
  if (d.window.buffer.isNull()) return;
  layOutIntervals(d);
  uint16_t fitsRow = static_cast<uint16_t>(d.window.y1 + INTERVAL_FITS_ROW);
  // The cleared strip stops at 330, short of the button column at 348.
  uint16_t fitsEnd = static_cast<uint16_t>(d.window.x1 + 330);
  sayFits(d.window, fitsRow, fitsEnd, practiceChoiceFits(t, TRAINING_INTERVALS));
  Ending ending = Ending::None;
  while (ending == Ending::None) {
    Pass p = takePass(ending);
    if (p.pressFlag) intervalPress(d);
    ChoiceButtons& b = d.buttons;
    // The test on `ending` lets a close request, Enter or Esc from takePass win over a button in
    // the same pass.
    if (isActivated(b.ok, p.keyFlag, p.pressFlag) && ending == Ending::None) ending = Ending::Ok;
    if (isActivated(b.cancel, p.keyFlag, p.pressFlag) && ending == Ending::None) ending = Ending::Cancel;
    if (isActivated(b.all, p.keyFlag, p.pressFlag)) practiceSettings.intervals = ALL_INTERVALS;
    if (isActivated(b.none, p.keyFlag, p.pressFlag)) practiceSettings.intervals = 0;
    // Passes without input draw nothing. After any input the boxes are set again from the
    // settings, which is how All and None become visible.
    if (p.keyFlag || p.pressFlag) {
      showIntervalChoice(d);
      sayFits(d.window, fitsRow, fitsEnd, practiceChoiceFits(t, TRAINING_INTERVALS));
    }
  }
  // The pop-up closes before the settings are saved, so a message about a failed write does not
  // appear on top of it.
  endDialog(d.window);
  if (ending == Ending::Ok) keep(before);
  else practiceSettings = before;
}

void openChordChoice(const TrainingSettings& t) {
  PracticeSettings before = practiceSettings;
  ChordDialog d{};
  // The dialog has MAX_CHORDS boxes, so a larger count is cut to that before any loop uses it.
  d.count = chordLibrary.chordCount < MAX_CHORDS ? chordLibrary.chordCount : MAX_CHORDS;
  openPopup(d.window, 110, 112, 530, 367);
  if (d.window.buffer.isNull()) return;
  layOutChords(d);
  uint16_t fitsRow = static_cast<uint16_t>(d.window.y1 + CHORD_FITS_ROW);
  uint16_t fitsEnd = static_cast<uint16_t>(d.window.x2 - 10);
  auto say = [&] {
    // The word goes in the right-hand part, below the buttons.
    fillTextLine(static_cast<uint16_t>(d.window.x1 + 228), fitsEnd, fitsRow, COLOUR_LIGHT_GREY, 0, 0);
    if (!practiceChoiceFits(t, TRAINING_CHORDS))
      printAt(static_cast<uint16_t>(d.window.x1 + 228), fitsRow, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "%s",
              "Nothing chosen!");
  };
  say();
  Ending ending = Ending::None;
  while (ending == Ending::None) {
    Pass p = takePass(ending);
    if (p.pressFlag) {
      for (uint8_t i = 0; i < d.count; ++i)
        if (checkBoxClicked(d.chord[i])) {
          toggleChecked(d.chord[i]);
          break;
        }
    }
    ChoiceButtons& b = d.buttons;
    if (isActivated(b.ok, p.keyFlag, p.pressFlag) && ending == Ending::None) ending = Ending::Ok;
    if (isActivated(b.cancel, p.keyFlag, p.pressFlag) && ending == Ending::None) ending = Ending::Cancel;
    // Both buttons are tested before the boxes change. If both were activated, All would win,
    // because the value set is taken from `all`.
    bool all = isActivated(b.all, p.keyFlag, p.pressFlag), none = isActivated(b.none, p.keyFlag, p.pressFlag);
    for (uint8_t i = 0; (all || none) && i < d.count; ++i) setChecked(d.chord[i], all ? 1 : 0);
    if (p.keyFlag || p.pressFlag) {
      // The settings must be rebuilt after the boxes change and before say(), which reads them.
      // Any input does this, even Enter, so symbols that this library does not hold drop out of
      // the list on Ok.
      takeChordBoxes(d);
      say();
    }
  }
  endDialog(d.window);
  if (ending == Ending::Ok) keep(before);
  else practiceSettings = before;
}
