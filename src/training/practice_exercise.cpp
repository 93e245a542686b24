// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_exercise.h"

#include "chords/chord_library.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "shell/startup.h"
#include "sound/note_interface.h"
#include "training/exercise.h"
#include "training/interval_exercise.h"

// Keeps one global record of the exercise under way and plays the exercise or its answers back.
// practiceExerciseStarted clears it; while a question is open, `questions` is its index, so
// repeats are counted there until practiceAnswered stores the answer and moves on. Playback takes
// its notes from the settings passed in, which must still hold the notes of the recorded exercise.
PracticeExercise practiceExercise;

namespace {

// Plays one interval of `from` and `to` as the exercise plays its notes: a tone after a tone, or
// together when harmonic.
bool playPair(const TrainingSettings& t, uint8_t from, uint8_t to) {
  // A copy is changed, so the caller's drawn notes and sequence length survive the playback.
  TrainingSettings pair = t;
  pair.sequenceLength[TRAINING_INTERVALS] = 1;
  pair.drawnNotes[0] = from;
  pair.drawnNotes[1] = to;
  return playIntervalNotes(pair);
}

void endPlaying() {
  flushKeyboard();
  clearClickFlags();
}

} // namespace

bool practiceMode() { return optionFlags.practice; }

void practiceExerciseStarted() { practiceExercise = PracticeExercise{}; }

void practiceRepeatAsked() {
  uint8_t q = practiceExercise.questions;
  // The count stops at 255 instead of wrapping to 0.
  if (q < PRACTICE_QUESTIONS && practiceExercise.repeats[q] < UINT8_MAX) ++practiceExercise.repeats[q];
}

void practiceAnswered(const PracticeAnswer& answer) {
  PracticeExercise& e = practiceExercise;
  if (e.questions >= PRACTICE_QUESTIONS) return;
  e.answers[e.questions++] = answer;
}

void replayExercise(const TrainingSettings& t, uint8_t cursorAfter) {
  setCursorShape(CURSOR_PLAYING);
  if (t.trainingKind == TRAINING_INTERVALS) playIntervalNotes(t);
  else playExerciseChords(t, practiceExercise.chordSlots, practiceExercise.chordCount);
  endPlaying();
  setCursorShape(cursorAfter);
}

void playAnswers(const TrainingSettings& t) {
  const PracticeExercise& e = practiceExercise;
  setCursorShape(CURSOR_PLAYING);
  for (uint8_t q = 0; q < e.questions; ++q) {
    const PracticeAnswer& a = e.answers[q];
    if (!a.given) continue;
    bool open = true;
    if (a.kind == QUESTION_NOTES) {
      uint8_t from = t.drawnNotes[a.index];
      // The answer rises or falls as the question did; the verdict ignores direction.
      int magnitude = a.semitones < 0 ? -a.semitones : a.semitones;
      // If the question went from 60 down to 55 and the answer was 7 or -7, this plays 60 to 53. A
      // question on two equal notes counts as rising.
      int to = t.drawnNotes[a.index + 1] >= from ? from + magnitude : from - magnitude;
      if (to < 0 || to > MAX_NOTE) continue;
      open = playPair(t, from, static_cast<uint8_t>(to));
    } else if (a.kind == QUESTION_CHORD) {
      // The copy carries the chord's root as its first note, to go with a slot list of one.
      TrainingSettings one = t;
      one.drawnNotes[0] = t.drawnNotes[a.index];
      uint8_t slot = a.chordSlot;
      open = playExerciseChords(one, &slot, 1);
    }
    // A false result from either player ends the remaining answers, but the input is still flushed
    // and the pointer restored.
    if (!open) break;
  }
  endPlaying();
  setCursorShape(CURSOR_ARROW);
}
