// SPDX-License-Identifier: GPL-2.0-or-later
// The chord editor's window: its layout, the poll that hands each key and press to the widgets,
// and the buttons' actions.
//
// [layout] the widgets' places   [details] the fields of the selected chord
// [list] the chord list          [buttons] Add, Del, New, Load, Save, Exit, Play
// [loop] one pass of the poll
#include "chords/chord_editor.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "files/load_dialog.h"
#include "files/message_box.h"
#include "files/paths.h"
#include "files/save_as_dialog.h"
#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "training/note_names.h"
#include "ui/check_box.h"
#include "ui/list_box.h"
#include "ui/popup.h"
#include "ui/spin_box.h"
#include "ui/text_edit.h"
#include "ui/value_box.h"
#include "ui/widget.h"

namespace {

constexpr uint8_t TEXT_COLOUR = 0;
constexpr uint8_t VALUE_COLOUR = 1;
constexpr int NOTE_FIELDS = 8;
constexpr uint8_t LIST_COLUMNS = 10;
constexpr uint8_t LIST_ROWS = 7;
constexpr uint8_t NOTE_SMALL_STEP = 1;  // a semitone, left button
constexpr uint8_t NOTE_LARGE_STEP = 12; // an octave, right button
// Two octaves have a name each; as numbers the offsets reach as far as a root of 60 allows.
constexpr uint8_t NAMED_NOTE_LIMIT = 24;
constexpr uint8_t NUMBERED_NOTE_LIMIT = 67;
constexpr uint8_t BUTTON_CHARACTERS = 5;
constexpr uint8_t NOTE_TEXT_BYTES = 5;

struct EditorScreen {
  PopupWindow window;
  uint16_t listRight, listTop; // the chord list's frame: its right edge and its top row
  ListBox list;
  ValueBox groupName, symbol;
  CheckBox noteNames;
  SpinBox notes[NOTE_FIELDS];
  CheckBox noteUsed[NOTE_FIELDS];
  Button add, del, newLibrary, load, save, exit, play;
  bool done;
};

// In static storage: refreshChordDetails and the Play label are drawn from outside the loop too.
EditorScreen screen;

Chord& selectedChord() { return chordLibrary.chords[chordEditor.selectedChord % MAX_CHORDS]; }

// [details] ------------------------------------------------------------------------------------

void noteText(uint8_t offset, char* text) {
  if (chordEditor.showNoteNames) noteName(offset, text);
  else std::snprintf(text, NOTE_TEXT_BYTES, "%u", offset);
}

void showNote(int k) {
  char text[NOTE_TEXT_BYTES];
  noteText(screen.notes[k].value, text);
  showValueText(screen.notes[k].box, VALUE_COLOUR, COLOUR_BLACK, text);
}

// [list] ---------------------------------------------------------------------------------------

// The list shows every chord in use with the selected one marked; a library without chords
// leaves an empty frame, since the list box draws nothing for no items.
void rebuildList() {
  if (chordLibrary.chordCount == 0) {
    WidgetRect frame;
    const uint16_t left = screen.listRight - 8 * LIST_COLUMNS - 5;
    sunkenBox(frame, left, screen.listTop, screen.listRight, screen.listTop + 16 * LIST_ROWS + 5, 2);
    return;
  }
  initListBox(screen.list, screen.window.x1 + 10, screen.listTop, LIST_COLUMNS, LIST_ROWS,
              chordLibrary.chords[0].symbol, chordLibrary.chordCount, sizeof(Chord), chordEditor.selectedChord);
}

// [buttons] ------------------------------------------------------------------------------------

void drawPlayButton() {
  const uint16_t x = screen.play.rect.x1, y = screen.play.rect.y1;
  // "Stop" keeps P as its hotkey, so the key that held the chord releases it and S stays Save.
  if (chordEditor.chordSounding) initButton(screen.play, x, y, BUTTON_CHARACTERS, 3, "Stop");
  else initButton(screen.play, x, y, BUTTON_CHARACTERS, 0, "Play");
}

// [layout] -------------------------------------------------------------------------------------

void layOut(uint8_t noteLimit) {
  PopupWindow& w = screen.window;
  printCentered(w.x1, w.x2, w.y1 + 15, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "Chord Editor");
  drawLine(w.x1 + 10, w.y1 + 35, w.x2 - 10, w.y1 + 35, TEXT_COLOUR);
  drawLine(w.x1 + 10, w.y1 + 36, w.x2 - 10, w.y1 + 36, TEXT_COLOUR);

  // The list box puts its frame 3 pixels left of the next 8-pixel column.
  const uint16_t listLeft = ((w.x1 + 10 + 7) & ~7) - 3;
  screen.listRight = listLeft + 8 * LIST_COLUMNS + 5;
  screen.listTop = w.y1 + 60;
  rebuildList();

  const uint16_t L = screen.listRight, T = screen.listTop;
  const Chord& chord = selectedChord();
  initLabeledValueBox(screen.groupName, L + 30, T, 20, VALUE_COLOUR, 0, "Group Name:", "%.*s", GROUP_NAME_SIZE - 1,
                      chordLibrary.groupName);
  initLabeledValueBox(screen.symbol, L + 30, T + 30, 10, VALUE_COLOUR, 0, "Chord Symbol:", "%.*s",
                      CHORD_SYMBOL_SIZE - 1, chord.symbol);
  printAt(w.x2 - 40, T + 35, TEXT_COLOUR, TRANSPARENT_BACKGROUND, "( )");
  initCheckBox(screen.noteNames, w.x2 - 32, T + 35, chordEditor.showNoteNames);

  for (int k = 0; k < NOTE_FIELDS; ++k) {
    const uint16_t x = L + 30 + 68 * (k % 4), y = T + (k < 4 ? 63 : 96);
    char text[NOTE_TEXT_BYTES];
    noteText(chord.notes[k], text);
    initSpinBox(screen.notes[k], x, y, 3, chord.notes[k], NOTE_SMALL_STEP, NOTE_LARGE_STEP, 0, noteLimit, "%s",
                text);
    initCheckBox(screen.noteUsed[k], L + 81 + 68 * (k % 4), y + 3, k < chord.noteCount ? 1 : 0);
  }

  const uint16_t y = w.y2 - 45;
  initButton(screen.add, w.x1 + 10, y, BUTTON_CHARACTERS, 0, "Add");
  initButton(screen.del, screen.add.rect.x2 + 5, y, BUTTON_CHARACTERS, 0, "Del");
  initButton(screen.newLibrary, screen.del.rect.x2 + 5, y, BUTTON_CHARACTERS, 0, "New");
  initButton(screen.load, screen.newLibrary.rect.x2 + 5, y, BUTTON_CHARACTERS, 0, "Load");
  initButton(screen.save, screen.load.rect.x2 + 5, y, BUTTON_CHARACTERS, 0, "Save");
  initButton(screen.exit, screen.save.rect.x2 + 5, y, BUTTON_CHARACTERS, 0, "Exit");
  screen.play.rect.x1 = screen.exit.rect.x2 + 5;
  screen.play.rect.y1 = y;
  drawPlayButton();
}

// [loop] ---------------------------------------------------------------------------------------

void selectFromList() {
  chordEditor.selectedChord = static_cast<uint8_t>(screen.list.selected);
  refreshChordDetails();
}

void takePress() {
  if (checkBoxClicked(screen.noteNames)) {
    toggleChecked(screen.noteNames);
    chordEditor.showNoteNames = chordEditor.showNoteNames ? 0 : 1;
    refreshChordDetails();
  }
  // The list box draws nothing for a library without chords and must not be asked then.
  if (chordLibrary.chordCount > 0 && listClicked(screen.list) == LIST_MOVED) selectFromList();
  Chord& chord = selectedChord();
  for (int k = 0; k < NOTE_FIELDS; ++k) {
    if (checkBoxClicked(screen.noteUsed[k])) {
      toggleChecked(screen.noteUsed[k]);
      // The box of note k sets the count, whatever the other boxes showed.
      chord.noteCount = static_cast<uint8_t>(screen.noteUsed[k].state ? k + 1 : k);
      trimChordNotes(chordEditor.selectedChord);
      refreshChordDetails();
    }
    if (spinClicked(screen.notes[k])) {
      // A note the chord does not use stays 0, and its field shows what the chord holds.
      if (k < chord.noteCount) chord.notes[k] = screen.notes[k].value;
      else screen.notes[k].value = chord.notes[k];
      showNote(k);
    }
  }
}

void editFields(uint8_t keyFlag, uint16_t pressFlag) {
  const PassKey key = passKey();
  if (isActivated(screen.groupName, keyFlag, pressFlag)) {
    editText(screen.groupName, chordLibrary.groupName, GROUP_NAME_SIZE);
    restoreKey(key);
  }
  if (isActivated(screen.symbol, keyFlag, pressFlag)) {
    editText(screen.symbol, selectedChord().symbol, CHORD_SYMBOL_SIZE);
    rebuildList();
    restoreKey(key);
  }
}

// The library is reset before the dialog opens, so a cancelled Load leaves it without chords;
// the list and fields are drawn again to show that.
void loadLibrary() {
  resetLibrary();
  char path[PATH_BUFFER];
  if (openLoadDialog(path, "", "CRD", true, SORT_BY_NAME)) {
    if (readLibraryFile(path)) std::strcpy(libraryPath, path);
    else showMessageBox("File is corrupted!");
  }
  chordEditor.selectedChord = 0;
  rebuildList();
  refreshChordDetails();
}

void saveLibrary() {
  // A file without chords is one the reader refuses: saving it would lose the file it replaces.
  if (chordLibrary.chordCount == 0) {
    showMessageBox("No chords to save!");
    return;
  }
  char path[PATH_BUFFER];
  if (openSaveAsDialog(path, chordLibrary.groupName, "", "crd")) saveLibraryFile(path);
}

void pressButtons(uint8_t keyFlag, uint16_t pressFlag) {
  if (isActivated(screen.add, keyFlag, pressFlag)) {
    addChord();
    rebuildList();
    refreshChordDetails();
  }
  if (isActivated(screen.del, keyFlag, pressFlag)) {
    deleteChord(chordEditor.selectedChord);
    rebuildList();
    refreshChordDetails();
  }
  if (isActivated(screen.newLibrary, keyFlag, pressFlag)) {
    newLibrary();
    rebuildList();
    refreshChordDetails();
  }
  if (isActivated(screen.load, keyFlag, pressFlag)) loadLibrary();
  if (isActivated(screen.save, keyFlag, pressFlag)) saveLibrary();
  if (isActivated(screen.exit, keyFlag, pressFlag)) screen.done = true;
  if (isActivated(screen.play, keyFlag, pressFlag)) {
    playChordPreview();
    // A playback on the speaker blocks; what the user did meanwhile was meant for no widget.
    flushKeyboard();
    clearClickFlags();
    drawPlayButton();
  }
}

void pass() {
  const uint16_t pressFlag = takePressed();
  if (pressFlag) takePress();
  const uint8_t keyFlag = keyAvailable();
  if (keyFlag) {
    readKey();
    if (chordLibrary.chordCount > 0 && listKey(screen.list) == LIST_MOVED) selectFromList();
    if (lastKeyChar == KEY_ESC) screen.done = true;
  }
  editFields(keyFlag, pressFlag);
  pressButtons(keyFlag, pressFlag);
}

} // namespace

void refreshChordDetails() {
  const Chord& chord = selectedChord();
  showValueText(screen.groupName, VALUE_COLOUR, COLOUR_BLACK, chordLibrary.groupName);
  showValueText(screen.symbol, VALUE_COLOUR, COLOUR_BLACK, chord.symbol);
  for (int k = 0; k < NOTE_FIELDS; ++k) {
    screen.notes[k].value = chord.notes[k];
    showNote(k);
    setChecked(screen.noteUsed[k], k < chord.noteCount ? 1 : 0);
  }
}

void openChordEditor(OutputDevice device) {
  chordEditor.selectedChord = 0;
  chordEditor.previewDevice = device;
  screen = EditorScreen{};
  openPopup(screen.window, 120, screenToRow(100), 520, screenToRow(348));
  // Without its saved screen the editor would be drawn over the main screen for good.
  if (screen.window.buffer.isNull()) return;
  // The limits stay those of the opening, whatever the "( )" box shows later.
  layOut(chordEditor.showNoteNames ? NAMED_NOTE_LIMIT : NUMBERED_NOTE_LIMIT);

  while (!screen.done && !closeRequested()) pass();

  // A chord left sounding would outlast the window that could stop it.
  stopChordPreview();
  closePopup(screen.window);
  flushKeyboard();
  clearClickFlags();
}
