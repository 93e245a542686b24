// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/chord_exercise.h"

#include <cstdio>
#include <cstring>

#include "chords/chord_library.h"
#include "graphics/text.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "pc/pc.h"
#include "sound/note_interface.h"
#include "training/exercise.h"
#include "training/chord_type_ahead.h"
#include "training/interval_exercise.h"
#include "training/journal.h"
#include "training/note_names.h"
#include "training/practice_draw.h"
#include "training/practice_exercise.h"
#include "training/practice_focus.h"
#include "training/practice_keys.h"
#include "training/practice_score.h"
#include "ui/list_box.h"
#include "ui/popup.h"
#include "ui/text_edit.h"
#include "ui/widget.h"

namespace {

constexpr size_t PITCH_NAME_BYTES = 3;
// A pitch class and a symbol: "C#" and at most nine characters.
constexpr size_t CHORD_NAME_BYTES = PITCH_NAME_BYTES - 1 + CHORD_SYMBOL_SIZE;
constexpr uint16_t NO_CHORDS_TICKS = 10;
// Broken chords: each note takes about half a second whatever the delay.
constexpr float BROKEN_NOTE_TICKS_PER_PERCENT = 9.1f;

// The chord drawn for each root of the exercise, as a slot of the library.
struct ExerciseChords {
  uint8_t count;
  uint8_t slot[MAX_EXERCISE_CHORDS];
};

bool libraryHasNoChords(const ChordLibrary& library) {
  // A library that lost all its chords (a refused file) is treated like the single empty chord
  // of a new library.
  return library.chordCount == 0 || (library.chordCount == 1 && library.chords[0].noteCount == 0);
}

// The chord's notes above its root; those beyond the MIDI range are left out, silent.
bool chordNote(uint8_t root, const Chord& chord, uint8_t i, uint8_t& note) {
  int n = root + chord.notes[i];
  note = static_cast<uint8_t>(n);
  return n <= 127;
}

uint8_t chordNoteCount(const Chord& chord) {
  return chord.noteCount < CHORD_NOTE_SLOTS ? chord.noteCount : CHORD_NOTE_SLOTS;
}

// False when the user asked the program to close meanwhile.
bool playBroken(const TrainingSettings& t, uint8_t root, const Chord& chord) {
  uint8_t on = t.onTimePercent[TRAINING_CHORDS];
  auto noteOnTicks = static_cast<uint16_t>(static_cast<int>(on * BROKEN_NOTE_TICKS_PER_PERCENT) / 100);
  auto noteOffTicks = static_cast<uint16_t>(static_cast<int>((100 - on) * BROKEN_NOTE_TICKS_PER_PERCENT) / 100);
  for (uint8_t i = 0; i < chordNoteCount(chord); ++i) {
    uint8_t note;
    bool sounds = chordNote(root, chord, i, note);
    if (sounds) noteOn(t.outputDevice, t.midiChannel, note, t.velocity);
    bool open = waitPlaying(noteOnTicks);
    if (sounds) noteOff(t.outputDevice, t.midiChannel, note, t.velocity);
    if (!open || !waitPlaying(noteOffTicks)) return false;
  }
  return waitPlaying(static_cast<uint16_t>(t.delaySeconds[TRAINING_CHORDS] * TICKS_PER_SECOND));
}

bool playBlock(const TrainingSettings& t, uint8_t root, const Chord& chord) {
  ToneTicks ticks = toneTicks(t.delaySeconds[TRAINING_CHORDS], t.onTimePercent[TRAINING_CHORDS]);
  uint8_t note;
  for (uint8_t i = 0; i < chordNoteCount(chord); ++i)
    if (chordNote(root, chord, i, note)) noteOn(t.outputDevice, t.midiChannel, note, t.velocity);
  bool open = waitPlaying(ticks.on);
  for (uint8_t i = 0; i < chordNoteCount(chord); ++i)
    if (chordNote(root, chord, i, note)) noteOff(t.outputDevice, t.midiChannel, note, t.velocity);
  return open && waitPlaying(ticks.off);
}

void chordName(uint8_t root, const Chord& chord, char* name) {
  char pitch[PITCH_NAME_BYTES];
  pitchClassName(root, pitch);
  std::snprintf(name, CHORD_NAME_BYTES, "%s%.*s", pitch, CHORD_SYMBOL_SIZE - 1, chord.symbol);
}

// Keys were played that match no chord of the list.
constexpr int NO_CHORD_PLAYED = -2;

// The entry the user chose from the library's list, or the one the keys played match
// (NO_CHORD_PLAYED when none does; the keys are in `keys`), or -1 when no window could be shown or
// the program is closing; `chosenBy` says whether a key, a click or a MIDI keyboard chose it.
int askChord(TrainingSettings& t, const ChordLibrary& library, uint8_t count, unsigned i, unsigned n,
             uint8_t askedSlot, AnswerMode& chosenBy, PlayedKeys& keys) {
  PopupWindow& window = t.answerWindow;
  openPopup(window, 245, 148, 395, 369);
  if (window.buffer.isNull()) return -1;
  if (n == 1) printCentered(window.x1, window.x2, window.y1 + 25, 0, TRANSPARENT_BACKGROUND, "Chord was:");
  else printCentered(window.x1, window.x2, window.y1 + 25, 0, TRANSPARENT_BACKGROUND, "%u. chord was:", i + 1);
  ListBox list;
  initListBox(list, window.x1 + 30, window.y1 + 55, 10, 7, library.chords[0].symbol, count, CHORD_RECORD_SIZE, 0);
  // Practice mode's Repeat sits below the list.
  Button repeat{};
  bool practice = practiceMode();
  if (practice) initButton(repeat, window.x1 + 46, window.y1 + 180, 6, 0, "Repeat");
  ChordTypeAhead ahead;
  startTypeAhead(ahead);
  startPlayedKeys(keys);
  int chosen = -1;
  for (;;) {
    if (closeRequested()) break;
    if (chordPlayed(keys, t)) {
      chosen = matchPlayedChord(keys.played, keys.playedCount, library, count, t.drawnNotes[i], askedSlot);
      if (chosen < 0) chosen = NO_CHORD_PLAYED;
      chosenBy = ANSWER_MIDI;
      break;
    }
    showPlayedKeys(keys, window.x1 + 8, window.y1 + 40, 17);
    uint16_t pressFlag = takePressed();
    if (pressFlag && listClicked(list) == LIST_CHOSEN) {
      chosen = list.selected;
      chosenBy = ANSWER_MOUSE;
      break;
    }
    uint8_t keyFlag = keyAvailable();
    if (keyFlag) {
      readKey();
      // Esc takes the entry selected at that moment.
      if (lastKeyChar == KEY_ESC || listKey(list) == LIST_CHOSEN) {
        chosen = list.selected;
        chosenBy = ANSWER_KEYBOARD;
        break;
      }
    }
    if (practice && isActivated(repeat, keyFlag, pressFlag)) {
      practiceRepeatAsked();
      replayExercise(t, CURSOR_ARROW);
    } else if (practice && keyFlag) {
      typeAheadKey(ahead, list, library, count);
    }
  }
  if (practice) endTypeAhead();
  endPlayedKeys(keys, t);
  closePopup(window);
  return chosen;
}

} // namespace

bool playExerciseChords(const TrainingSettings& t, const uint8_t* slots, unsigned count) {
  // The speaker sounds one note at a time, so it always plays chords broken.
  bool broken = t.arpeggio == 1 || t.outputDevice == DEVICE_SPEAKER;
  for (unsigned i = 0; i < count; ++i) {
    const Chord& chord = chordLibrary.chords[slots[i]];
    bool open = broken ? playBroken(t, t.drawnNotes[i], chord) : playBlock(t, t.drawnNotes[i], chord);
    if (!open) return false;
  }
  return true;
}

uint16_t playChordExercise(TrainingSettings& settings) {
  TrainingSettings& t = settings;
  const ChordLibrary& library = chordLibrary;
  t.rightCount = 0;
  t.wrongCount = 0;
  if (libraryHasNoChords(library)) {
    showTrainingLine(STATUS_LINE_ROW, "No chords!");
    waitPlaying(NO_CHORDS_TICKS);
    return 0;
  }
  uint8_t count = library.chordCount < MAX_CHORDS ? library.chordCount : MAX_CHORDS;

  setCursorShape(CURSOR_PLAYING);
  showTrainingLine(STATUS_LINE_ROW, "Playing...");

  unsigned n = t.sequenceLength[TRAINING_CHORDS];
  if (n > MAX_EXERCISE_CHORDS) n = MAX_EXERCISE_CHORDS;
  ExerciseChords chords{static_cast<uint8_t>(n), {}};
  for (unsigned i = 0; i < n; ++i)
    t.drawnNotes[i] = drawNote(t.rangeLow[TRAINING_CHORDS], t.rangeHigh[TRAINING_CHORDS]);
  uint8_t chosen[MAX_CHORDS];
  uint8_t chosenCount = practiceMode() ? practiceChordSlots(practiceSettings, library, chosen) : 0;
  if (chosenCount > 0 && practiceSettings.focus == FOCUS_WEAK) loadFocusRecord();
  for (unsigned i = 0; i < n; ++i) {
    // A choice that fits nothing is refused when the training is armed; the whole library stands in.
    if (chosenCount > 0) chords.slot[i] = drawPracticeChord(practiceSettings, library, chosen, chosenCount);
    else chords.slot[i] = static_cast<uint8_t>(randomBelow(count));
  }
  practiceExercise.chordCount = chords.count;
  for (unsigned i = 0; i < n; ++i) practiceExercise.chordSlots[i] = chords.slot[i];

  playExerciseChords(t, chords.slot, chords.count);

  flushKeyboard();
  clearClickFlags();
  setCursorShape(CURSOR_ARROW);
  clearTrainingLine(STATUS_LINE_ROW);
  if (closeRequested()) return exerciseResult(t);

  for (unsigned i = 0; i < chords.count; ++i) {
    AnswerMode chosenBy = ANSWER_KEYBOARD;
    PlayedKeys keys;
    int chosen = askChord(t, library, count, i, n, chords.slot[i], chosenBy, keys);
    if (closeRequested()) return exerciseResult(t);
    if (chosen >= 0 || chosen == NO_CHORD_PLAYED) {
      const Chord& chord = library.chords[chords.slot[i]];
      char name[CHORD_NAME_BYTES];
      chordName(t.drawnNotes[i], chord, name);
      // Judged by slot: two slots with the same symbol are still different answers.
      bool right = chosen == chords.slot[i];
      char played[PLAYED_KEYS * 5 + 1] = "";
      if (chosen == NO_CHORD_PLAYED) {
        playedKeysItem(keys, played, sizeof played);
        journalChordPlayed(t.drawnNotes[i], chord, played);
        playedKeysText(keys, played, sizeof played);
      } else {
        journalChord(t.drawnNotes[i], chord, library.chords[chosen], chosenBy, right);
      }
      // A played answer that is no chord of the list keeps no slot to be heard again.
      if (practiceMode() && chosen >= 0)
        practiceAnswered(PracticeAnswer{QUESTION_CHORD, static_cast<uint8_t>(i), true, 0, static_cast<uint8_t>(chosen)});
      else if (practiceMode())
        practiceAnswered(PracticeAnswer{QUESTION_CHORD, static_cast<uint8_t>(i), false, 0, 0});
      if (right) ++t.rightCount;
      else ++t.wrongCount;
      char verdict[TEXT_BUFFER_SIZE];
      // Practice mode names the chord in a sequence too, and keeps every verdict of it.
      if (chosen == NO_CHORD_PLAYED)
        std::snprintf(verdict, sizeof verdict, "Wrong! ...It was %s. Played %s.", name, played);
      else if (n == 1 || practiceMode())
        std::snprintf(verdict, sizeof verdict, "%s ...It was %s.", right ? "Right!" : "Wrong!", name);
      else std::snprintf(verdict, sizeof verdict, "%s", right ? "Right!" : "Wrong!");
      showVerdict(verdict);
      if (practiceMode() && n > 1) showListedVerdict(static_cast<uint8_t>(i), verdict);
    }
    if (n > 1 && i > 0) {
      askInterval(t, ASK_CHORD_ROOTS, static_cast<uint8_t>(i));
      if (closeRequested()) return exerciseResult(t);
    }
  }

  if (n > 1) {
    char summary[TEXT_BUFFER_SIZE] = "Sequence was:  ";
    for (unsigned i = 0; i < chords.count; ++i) {
      char name[CHORD_NAME_BYTES];
      chordName(t.drawnNotes[i], library.chords[chords.slot[i]], name);
      size_t used = std::strlen(summary);
      std::snprintf(summary + used, sizeof summary - used, "%s ", name);
    }
    showTrainingLine(SEQUENCE_LINE_ROW, summary);
  }
  return exerciseResult(t);
}
