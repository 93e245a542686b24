// SPDX-License-Identifier: GPL-2.0-or-later
// What practice mode keeps of the exercise under way and of the last one: the chords drawn, how
// often each question was heard again, and what was answered, so that the exercise and the
// answers can be played again until the next exercise starts.
#pragma once
#include <cstdint>

#include "training/chord_exercise.h"
#include "training/training_settings.h"

// An exercise asks at most five chords and four intervals between their roots.
constexpr int PRACTICE_QUESTIONS = 2 * MAX_EXERCISE_CHORDS;

enum PracticeQuestionKind : uint8_t { QUESTION_NOTES = 0, QUESTION_CHORD = 1, QUESTION_ROOTS = 2 };

struct PracticeAnswer {
  uint8_t kind;     // PracticeQuestionKind
  uint8_t index;    // the drawn note (QUESTION_NOTES, its first note), the chord, or the later root
  bool given;       // false for Esc in the "Mouse" window
  int16_t semitones; // the interval answered
  uint8_t chordSlot; // the chord answered
};

struct PracticeExercise {
  uint8_t chordCount;
  uint8_t chordSlots[MAX_EXERCISE_CHORDS]; // the library slot of each chord played
  uint8_t questions;                       // judged so far
  uint8_t repeats[PRACTICE_QUESTIONS];     // times each question was played again while asked
  PracticeAnswer answers[PRACTICE_QUESTIONS];
  bool hearable; // an exercise was judged and the next has not started
};

extern PracticeExercise practiceExercise;

// True with the option word `practice`.
bool practiceMode();

// A new exercise: nothing of the last is kept.
void practiceExerciseStarted();
// The question now asked was played again.
void practiceRepeatAsked();
// The question now asked was judged with this answer.
void practiceAnswered(const PracticeAnswer& answer);

// Plays the exercise's notes or chords again exactly as first played, the pointer showing that
// it plays, then `cursorAfter`; what was typed or clicked meanwhile is thrown away, and nothing is
// counted.
void replayExercise(const TrainingSettings& settings, uint8_t cursorAfter);
// Plays what was answered, question by question, from each question's own first note or root and
// in the exercise's manner; questions without an answer, and the roots' intervals, are skipped.
void playAnswers(const TrainingSettings& settings);
