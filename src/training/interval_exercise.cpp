// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/interval_exercise.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "sound/note_interface.h"
#include "training/exercise.h"
#include "training/journal.h"
#include "training/note_names.h"
#include "training/practice_answer.h"
#include "training/practice_draw.h"
#include "training/practice_exercise.h"
#include "training/practice_focus.h"
#include "training/practice_keys.h"
#include "training/practice_score.h"
#include "shell/startup.h"
#include "ui/popup.h"
#include "ui/text_edit.h"
#include "ui/value_box.h"
#include "ui/widget.h"

namespace {

// What an answer window gave back.
struct Answer {
  bool given;     // false for Esc in the "Mouse" window: judged wrong
  bool abandoned; // the window was not shown, or the user closed the program: not judged
  int semitones;
  bool played = false; // on a MIDI keyboard
};

// Buffers as large as the longest note name and interval text need.
constexpr size_t NOTE_NAME_BYTES = 5;
constexpr size_t INTERVAL_NAME_BYTES = 21;

// The keyboard window takes at most four characters: "-127" or "1234".
constexpr uint8_t ANSWER_TEXT_BYTES = 5;

// One button per interval of 0..12 semitones, laid out like a piano octave on its side: the white
// keys' steps on the left, the black keys' steps on the right between them.
struct IntervalButtonPlace {
  bool right; // right column, x = right - 180; else left column, x = left + 10
  uint16_t y; // from the window's top
  uint8_t characters;
};
constexpr IntervalButtonPlace INTERVAL_BUTTONS[13] = {
    {false, 35, 13},  {true, 47, 20},   {false, 61, 13}, {true, 73, 20},   {false, 87, 13},
    {false, 113, 13}, {true, 125, 20},  {false, 139, 13}, {true, 151, 20}, {false, 165, 13},
    {true, 177, 20},  {false, 191, 13}, {false, 217, 13},
};

Answer askByKeyboard(PopupWindow& window, const char* title) {
  // The window is widened about its middle when the title would not fit, as the question between
  // two chords would not, since a title wider than its window is not drawn at all.
  int half = 100;
  int titleHalf = 4 * static_cast<int>(std::strlen(title)) + 12;
  if (titleHalf > half) half = titleHalf;
  openPopup(window, static_cast<uint16_t>(320 - half), 190, static_cast<uint16_t>(320 + half), 302);
  if (window.buffer.isNull()) return Answer{false, true, 0};
  printCentered(window.x1, window.x2, window.y1 + 25, 0, TRANSPARENT_BACKGROUND, "%s", title);
  ValueBox box;
  initValueBox(box, window.x1 + 50, window.y2 - 45, 5, 1, "%s", "");
  printAt(box.rect.x2 + 5, box.rect.y1 + 3, 0, TRANSPARENT_BACKGROUND, "%s", "semitones");

  // The editor blocks on the keyboard, so the first key is awaited here, looking as the editor
  // looks, where a request to close the program can still be seen.
  setCursorShape(CURSOR_TEXT);
  drawCaret(box.rect.x1 + 3, box.rect.y1 + 3, true);
  while (!keyAvailable()) {
    if (closeRequested()) {
      drawCaret(box.rect.x1 + 3, box.rect.y1 + 3, false);
      setCursorShape(CURSOR_ARROW);
      closePopup(window);
      return Answer{false, true, 0};
    }
  }
  drawCaret(box.rect.x1 + 3, box.rect.y1 + 3, false);

  char text[ANSWER_TEXT_BYTES] = "";
  editText(box, text, sizeof text);
  closePopup(window);
  return Answer{true, false, static_cast<int16_t>(readLong(text) & 0xFFFF)};
}

Answer askByMouse(TrainingSettings& settings, const char* title) {
  PopupWindow& window = settings.answerWindow;
  openPopup(window, 160, 135, 480, 390);
  if (window.buffer.isNull()) return Answer{false, true, 0};
  printCentered(window.x1, window.x2, window.y1 + 10, 0, TRANSPARENT_BACKGROUND, "%s", title);
  drawLine(window.x1 + 5, window.y1 + 27, window.x2 - 5, window.y1 + 27, 0);
  drawLine(window.x1 + 5, window.y1 + 28, window.x2 - 5, window.y1 + 28, 0);
  WidgetRect buttons[13];
  for (int s = 0; s < 13; ++s) {
    const IntervalButtonPlace& p = INTERVAL_BUTTONS[s];
    auto x = static_cast<uint16_t>(p.right ? window.x2 - 180 : window.x1 + 10);
    smallLabelBox(buttons[s], x, static_cast<uint16_t>(window.y1 + p.y), p.characters, "%s", INTERVAL_NAMES[s]);
  }
  // Practice mode's Repeat sits in the right column, below its last button.
  Button repeat{};
  bool practice = practiceMode();
  if (practice) initButton(repeat, window.x2 - 180 + 56, window.y1 + 212, 6, 0, "Repeat");

  Answer answer{false, false, 0};
  PlayedKeys keys;
  startPlayedKeys(keys);
  for (;;) {
    if (closeRequested()) {
      answer.abandoned = true;
      break;
    }
    int played;
    if (intervalPlayed(keys, settings, played)) {
      answer = Answer{true, false, played, true};
      break;
    }
    showPlayedKeys(keys, window.x2 - 175, window.y1 + 237, 20);
    uint8_t keyFlag = keyAvailable();
    if (keyFlag) {
      readKey();
      if (lastKeyChar == KEY_ESC) break;
    }
    uint16_t pressFlag = takePressed();
    if (practice && isActivated(repeat, keyFlag, pressFlag)) {
      practiceRepeatAsked();
      replayExercise(settings, CURSOR_ARROW);
      continue;
    }
    if (pressFlag) {
      int hit = -1;
      for (int s = 0; s < 13 && hit < 0; ++s)
        if (widgetClicked(buttons[s])) hit = s;
      if (hit >= 0) {
        answer.given = true;
        answer.semitones = hit;
        break;
      }
    }
  }
  endPlayedKeys(keys, settings);
  closePopup(window);
  return answer;
}

// Practice mode keeps every verdict of a sequence: a question of notes on its own line, the
// roots' interval after the verdict of the later chord.
void listVerdict(const TrainingSettings& settings, uint8_t kind, uint8_t index, bool right, int folded,
                 const char* verdict) {
  if (kind == ASK_NOTES) {
    if (settings.sequenceLength[TRAINING_INTERVALS] > 1) showListedVerdict(index, verdict);
    return;
  }
  char roots[TEXT_BUFFER_SIZE];
  if (right) std::snprintf(roots, sizeof roots, "  Roots: Right!");
  else std::snprintf(roots, sizeof roots, "  Roots: Wrong! It was %d.", folded);
  appendListedVerdict(index, roots);
}

void judge(TrainingSettings& settings, int difference, const Answer& answer, uint8_t kind, uint8_t index) {
  // Compound intervals rising above an octave fold into it; falling ones are left as they are.
  if (difference > 12) difference %= 12;
  char name[INTERVAL_NAME_BYTES];
  intervalName(difference, name);
  char verdict[TEXT_BUFFER_SIZE];
  AnswerMode by = answer.played ? ANSWER_MIDI : static_cast<AnswerMode>(settings.answerMode);
  journalInterval(difference, answer.given, answer.semitones, answer.given && std::abs(answer.semitones) == std::abs(difference), by);
  if (answer.given && std::abs(answer.semitones) == std::abs(difference)) {
    ++settings.rightCount;
    std::snprintf(verdict, sizeof verdict, "Right! ...%s.", name);
  } else {
    ++settings.wrongCount;
    if (settings.answerMode == ANSWER_KEYBOARD || answer.played)
      std::snprintf(verdict, sizeof verdict, "Wrong! It was %d ...%s.", std::abs(difference), name);
    else
      std::snprintf(verdict, sizeof verdict, "Wrong! It was %s.", name);
  }
  showVerdict(verdict);
  if (practiceMode())
    listVerdict(settings, kind, index, answer.given && std::abs(answer.semitones) == std::abs(difference),
                std::abs(difference), verdict);
}

// Appends to the summary, never past its buffer.
void append(char* summary, size_t size, const char* text) {
  size_t used = std::strlen(summary);
  if (used + 1 < size) std::snprintf(summary + used, size - used, "%s", text);
}

} // namespace

bool playIntervalNotes(const TrainingSettings& t) {
  unsigned n = t.sequenceLength[TRAINING_INTERVALS];
  ToneTicks ticks = toneTicks(t.delaySeconds[TRAINING_INTERVALS], t.onTimePercent[TRAINING_INTERVALS]);
  // The speaker sounds one note at a time, so it plays harmonic intervals broken.
  if (optionFlags.practice && practiceSettings.sound == SOUND_HARMONIC && t.outputDevice != DEVICE_SPEAKER) {
    for (unsigned i = 0; i < n; ++i) {
      noteOn(t.outputDevice, t.midiChannel, t.drawnNotes[i], t.velocity);
      noteOn(t.outputDevice, t.midiChannel, t.drawnNotes[i + 1], t.velocity);
      bool open = waitPlaying(ticks.on);
      noteOff(t.outputDevice, t.midiChannel, t.drawnNotes[i], 0);
      noteOff(t.outputDevice, t.midiChannel, t.drawnNotes[i + 1], 0);
      if (!open || !waitPlaying(ticks.off)) return false;
    }
    return true;
  }
  for (unsigned i = 0; i <= n; ++i) {
    noteOn(t.outputDevice, t.midiChannel, t.drawnNotes[i], t.velocity);
    bool open = waitPlaying(ticks.on);
    noteOff(t.outputDevice, t.midiChannel, t.drawnNotes[i], 0);
    if (!open || !waitPlaying(ticks.off)) return false;
  }
  return true;
}

void askInterval(TrainingSettings& settings, uint8_t kind, uint8_t index) {
  int difference;
  char title[TEXT_BUFFER_SIZE];
  if (kind == ASK_NOTES) {
    difference = settings.drawnNotes[index + 1] - settings.drawnNotes[index];
    if (settings.sequenceLength[TRAINING_INTERVALS] == 1) std::snprintf(title, sizeof title, "Interval was:");
    else std::snprintf(title, sizeof title, "%u. interval was:", index + 1u);
  } else {
    // There is no root before the first chord.
    if (index == 0) return;
    difference = settings.drawnNotes[index] - settings.drawnNotes[index - 1];
    std::snprintf(title, sizeof title, "Interval between %u. and %u. chord was:", unsigned{index}, index + 1u);
  }
  Answer answer;
  if (settings.answerMode == ANSWER_KEYBOARD && practiceMode()) {
    TypedAnswer typed = askTypedInterval(settings, title);
    answer = Answer{true, typed.abandoned, typed.semitones, typed.played};
  } else if (settings.answerMode == ANSWER_KEYBOARD) {
    answer = askByKeyboard(settings.answerWindow, title);
  } else {
    answer = askByMouse(settings, title);
  }
  if (answer.abandoned) return;
  if (practiceMode())
    practiceAnswered(PracticeAnswer{kind == ASK_NOTES ? QUESTION_NOTES : QUESTION_ROOTS, index, answer.given,
                                    static_cast<int16_t>(answer.semitones), 0});
  judge(settings, difference, answer, kind, index);
}

uint16_t playIntervalExercise(TrainingSettings& settings) {
  TrainingSettings& t = settings;
  t.rightCount = 0;
  t.wrongCount = 0;
  setCursorShape(CURSOR_PLAYING);
  showTrainingLine(STATUS_LINE_ROW, "Playing...");

  unsigned n = t.sequenceLength[TRAINING_INTERVALS];
  uint8_t low = t.rangeLow[TRAINING_INTERVALS], high = t.rangeHigh[TRAINING_INTERVALS];
  if (optionFlags.practice && practiceSettings.focus == FOCUS_WEAK) loadFocusRecord();
  // A choice that fits nothing is refused when the training is armed; the plain draw stands in.
  if (!optionFlags.practice || !drawPracticeNotes(practiceSettings, low, high, n, t.drawnNotes))
    for (unsigned i = 0; i <= n; ++i) t.drawnNotes[i] = drawNote(low, high);

  playIntervalNotes(t);

  flushKeyboard();
  clearClickFlags();
  setCursorShape(CURSOR_ARROW);
  clearTrainingLine(STATUS_LINE_ROW);
  if (closeRequested()) return exerciseResult(t);

  for (unsigned i = 0; i < n; ++i) {
    askInterval(t, ASK_NOTES, static_cast<uint8_t>(i));
    if (closeRequested()) return exerciseResult(t);
  }

  char summary[TEXT_BUFFER_SIZE] = "Sequence was:  ";
  for (unsigned i = 0; i <= n; ++i) {
    char name[NOTE_NAME_BYTES];
    noteName(t.drawnNotes[i], name);
    append(summary, sizeof summary, name);
    append(summary, sizeof summary, " ");
  }
  showTrainingLine(SEQUENCE_LINE_ROW, summary);
  return exerciseResult(t);
}
