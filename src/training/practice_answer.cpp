// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_answer.h"

#include <cctype>
#include <cstring>

#include "graphics/text.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "training/practice_exercise.h"
#include "training/practice_keys.h"
#include "ui/popup.h"
#include "ui/text_edit.h"
#include "ui/value_box.h"
#include "ui/widget.h"

namespace {

struct IntervalShortName {
  const char* name;
  int semitones;
};
// m and M differ (minor, major); the other letters are taken in either case.
constexpr IntervalShortName SHORT_NAMES[] = {
    {"P1", 0}, {"m2", 1}, {"M2", 2},  {"m3", 3},  {"M3", 4},  {"P4", 5},  {"TT", 6}, {"A4", 6},
    {"d5", 6}, {"P5", 7}, {"m6", 8},  {"M6", 9},  {"m7", 10}, {"M7", 11}, {"P8", 12},
};

bool sameName(const char* typed, const char* name) {
  for (; *name; ++typed, ++name) {
    if (*name == 'm' || *name == 'M') {
      if (*typed != *name) return false;
    } else if (std::toupper(static_cast<unsigned char>(*typed)) != std::toupper(static_cast<unsigned char>(*name))) {
      return false;
    }
  }
  while (*typed == ' ') ++typed;
  return *typed == 0;
}

// The typed text: at most four characters, "-127" or "-TT".
constexpr size_t TYPED_BYTES = 5;
constexpr uint8_t REPEAT_CHARACTERS = 6;

struct TypedWindow {
  ValueBox box;
  Button repeat;
  char text[TYPED_BYTES];
};

void showTyped(const TypedWindow& w) {
  showValueText(w.box, COLOUR_LIGHT_BLUE, COLOUR_BLACK, w.text);
  drawCaret(static_cast<uint16_t>(w.box.rect.x1 + 3 + 8 * std::strlen(w.text)), w.box.rect.y1 + 3, true);
}

} // namespace

int intervalAnswer(const char* text) {
  const char* t = text;
  while (*t == ' ') ++t;
  // The verdict ignores direction, so a sign before a name says nothing more.
  const char* name = *t == '-' || *t == '+' ? t + 1 : t;
  for (const IntervalShortName& n : SHORT_NAMES)
    if (sameName(name, n.name)) return n.semitones;
  return static_cast<int16_t>(readLong(text) & 0xFFFF);
}

TypedAnswer askTypedInterval(TrainingSettings& t, const char* title) {
  PopupWindow& window = t.answerWindow;
  // Widened about its middle when the title would not fit, as the question between two chords
  // would not.
  int half = 100;
  int titleHalf = 4 * static_cast<int>(std::strlen(title)) + 12;
  if (titleHalf > half) half = titleHalf;
  openPopup(window, static_cast<uint16_t>(320 - half), TYPED_WINDOW_TOP, static_cast<uint16_t>(320 + half),
            TYPED_WINDOW_BOTTOM);
  if (window.buffer.isNull()) return TypedAnswer{true, 0, false};
  printCentered(window.x1, window.x2, window.y1 + 20, 0, TRANSPARENT_BACKGROUND, "%s", title);
  TypedWindow w{};
  initValueBox(w.box, window.x1 + half - 80, window.y1 + 45, 5, COLOUR_LIGHT_BLUE, "%s", "");
  printAt(w.box.rect.x2 + 5, w.box.rect.y1 + 3, 0, TRANSPARENT_BACKGROUND, "%s", "semitones");
  printCentered(window.x1, window.x2, window.y1 + 74, 0, TRANSPARENT_BACKGROUND, "%s", "or P5 m3 TT ...");
  initButton(w.repeat, static_cast<uint16_t>(320 - (8 * REPEAT_CHARACTERS + 10) / 2), window.y1 + 98,
             REPEAT_CHARACTERS, 0, "Repeat");

  setCursorShape(CURSOR_TEXT);
  TypedAnswer answer{false, 0, false};
  PlayedKeys keys;
  startPlayedKeys(keys);
  for (bool done = false; !done;) {
    showTyped(w);
    while (!keyAvailable() && !closeRequested() && !answer.played) {
      answer.played = intervalPlayed(keys, t, answer.semitones);
      showPlayedKeys(keys, window.x1 + half - 80, window.y1 + 122, 20);
      if (takePressed() && widgetClicked(w.repeat.rect)) {
        drawCaret(0, 0, false);
        practiceRepeatAsked();
        replayExercise(t, CURSOR_TEXT);
        showTyped(w);
      }
    }
    drawCaret(0, 0, false);
    if (closeRequested()) {
      answer.abandoned = true;
      break;
    }
    if (answer.played) break;
    readKey();
    uint8_t c = lastKeyChar;
    size_t length = std::strlen(w.text);
    if (lastKeyExtended) continue;
    if (c == 'r' || c == 'R') {
      practiceRepeatAsked();
      replayExercise(t, CURSOR_TEXT);
    } else if (c == KEY_ENTER || c == KEY_TAB) {
      done = true;
    } else if (c == KEY_ESC) {
      // Esc once clears the field; Esc on an empty field answers it as it stands, unison.
      if (length == 0) done = true;
      w.text[0] = 0;
    } else if (c == KEY_BACKSPACE) {
      if (length > 0) w.text[length - 1] = 0;
    } else if (c > ' ' && c < 0x7F && length + 1 < TYPED_BYTES) {
      w.text[length] = static_cast<char>(c);
      w.text[length + 1] = 0;
    }
  }
  endPlayedKeys(keys, t);
  setCursorShape(CURSOR_ARROW);
  if (!answer.abandoned && !answer.played) answer.semitones = intervalAnswer(w.text);
  closePopup(window);
  return answer;
}
