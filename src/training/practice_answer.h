// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's keyboard answer window: the answer box takes a number of semitones or a short
// interval name, and R or the Repeat button plays the exercise again while the window stays.
#pragma once
#include <cstdint>

#include "training/training_settings.h"

struct TypedAnswer {
  bool abandoned; // no window could be shown, or the user closed the program: not judged
  int semitones;
  bool played; // two keys of a MIDI keyboard gave it
};

// The typed text as an answer: a short name (m2 M2 m3 M3 P4 TT A4 d5 P5 m6 M6 m7 M7 P8, and P1
// for unison; a leading sign allowed) or else a signed number read as the plain window reads it.
int intervalAnswer(const char* text);

// The window's place, which callers that answer it need to know.
constexpr uint16_t TYPED_WINDOW_TOP = 180;
constexpr uint16_t TYPED_WINDOW_BOTTOM = 322;

// Opens the window with `title` in settings.answerWindow, reads the answer and closes it.
TypedAnswer askTypedInterval(TrainingSettings& settings, const char* title);
