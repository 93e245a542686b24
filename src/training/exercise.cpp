// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/exercise.h"

#include <cmath>
#include <cstring>

#include "graphics/text.h"
#include "machine/timer.h"
#include "pc/pc.h"
#include "shell/main_screen.h"
#include "sound/note_interface.h"
#include "training/chord_exercise.h"
#include "training/interval_exercise.h"
#include "training/journal.h"
#include "training/practice_exercise.h"
#include "training/practice_score.h"
#include "ui/meter.h"

const char* const PLAY_PROMPT = "Press Enter or click right mouse button to play...";

RandomGenerator randomGenerator = {1};

namespace {

constexpr uint8_t LINE_FOREGROUND = 15;
constexpr uint8_t LINE_BACKGROUND = 0;
constexpr uint16_t WIPE_PERIOD_TICKS = 2;

constexpr uint8_t SUCCESS_TUNE[] = {60, 64, 67, 72};
constexpr uint8_t FAILURE_TUNE[] = {55, 54, 53, 52};
constexpr uint32_t TUNE_STEP_MS = 400;
constexpr uint32_t TUNE_LAST_MS = 1000;

void playTune(const uint8_t (&notes)[4]) {
  const TrainingSettings& t = trainingSettings;
  for (int i = 0; i < 4; ++i) {
    noteOn(t.outputDevice, t.midiChannel, notes[i], t.velocity);
    delayMilliseconds(i < 3 ? TUNE_STEP_MS : TUNE_LAST_MS);
  }
  for (uint8_t note : notes) noteOff(t.outputDevice, t.midiChannel, note, 0);
}

void resetMeters() {
  setMeterLevel(rightMeter, 0.0f, RIGHT_METER_COLOUR);
  setMeterLevel(wrongMeter, 0.0f, WRONG_METER_COLOUR);
}

} // namespace

uint16_t nextRandom() {
  randomGenerator.state = randomGenerator.state * 22695477u + 1u;
  return static_cast<uint16_t>((randomGenerator.state >> 16) & 0x7FFF);
}

uint16_t randomBelow(uint16_t n) {
  uint32_t r = nextRandom();
  return static_cast<uint16_t>((r * n) / 32768u);
}

void seedRandom() { randomGenerator.state = trainingSeed(); }

uint8_t drawNote(uint8_t low, uint8_t high) {
  uint8_t bottom = low < high ? low : high;
  uint16_t span = static_cast<uint16_t>((low < high ? high - low : low - high) + 1);
  return static_cast<uint8_t>(bottom + randomBelow(span));
}

ToneTicks toneTicks(float delaySeconds, uint8_t onTimePercent) {
  // Single precision in the order the timing is defined, then truncated toward zero.
  float onTicks = delaySeconds * TICKS_PER_SECOND * static_cast<float>(onTimePercent) / 100.0f;
  float offTicks = delaySeconds * TICKS_PER_SECOND * static_cast<float>(100 - onTimePercent) / 100.0f;
  return ToneTicks{static_cast<uint16_t>(onTicks), static_cast<uint16_t>(offTicks)};
}

bool waitPlaying(uint16_t ticks) {
  // A wait of n ticks ends on the (n + 1)-th tick; made of single-tick waits, it can stop when the
  // window is closed instead of holding the program for up to ten seconds.
  if (ticks == 0) return !closeRequested();
  for (uint32_t i = 0; i <= ticks; ++i) {
    if (closeRequested()) return false;
    waitTicks(0);
  }
  return !closeRequested();
}

void clearTrainingLine(uint16_t row) {
  fillTextLine(TRAINING_LINE_LEFT, TRAINING_LINE_RIGHT, row, LINE_BACKGROUND, 0, 0);
}

void showTrainingLine(uint16_t row, const char* text) {
  char cut[TRAINING_LINE_CHARACTERS + 1];
  std::strncpy(cut, text, TRAINING_LINE_CHARACTERS);
  cut[TRAINING_LINE_CHARACTERS] = 0;
  printCentered(0, 639, row, LINE_FOREGROUND, LINE_BACKGROUND, "%s", cut);
}

void wipeResultLine() {
  fillTextLine(TRAINING_LINE_LEFT, TRAINING_LINE_RIGHT, RESULT_LINE_ROW, LINE_BACKGROUND, 1, WIPE_PERIOD_TICKS);
}

void showVerdict(const char* text) {
  // Clearing the line at once ends a wipe of it still under way, so no step can eat the verdict.
  clearTrainingLine(RESULT_LINE_ROW);
  showTrainingLine(RESULT_LINE_ROW, text);
}

void clearTrainingLines(TrainingSettings& settings) {
  clearTrainingLine(STATUS_LINE_ROW);
  clearTrainingLine(SEQUENCE_LINE_ROW);
  wipeResultLine();
  settings.armed = 0;
  if (practiceMode()) {
    clearVerdictList();
    showHearHint(false);
    practiceExercise.hearable = false;
  }
}

bool armed() { return trainingSettings.armed == 1; }

void runExercise() {
  TrainingSettings& t = trainingSettings;
  clearTrainingLine(STATUS_LINE_ROW);
  clearTrainingLine(SEQUENCE_LINE_ROW);
  wipeResultLine();

  uint16_t result = 0;
  journalExerciseStarted();
  practiceExerciseStarted();
  if (practiceMode()) {
    clearVerdictList();
    showHearHint(false);
  }
  if (t.trainingKind == TRAINING_INTERVALS) result = playIntervalExercise(t);
  else if (t.trainingKind == TRAINING_CHORDS) result = playChordExercise(t);
  // The main screen ends the program next; nothing more is shown or played.
  if (closeRequested()) return;
  journalExerciseEnded(t);

  for (unsigned i = 0; i < (result & 0xFFu); ++i) stepMeter(rightMeter, RIGHT_METER_COLOUR);
  for (unsigned i = 0; i < (result >> 8); ++i) stepMeter(wrongMeter, WRONG_METER_COLOUR);
  if (practiceMode()) {
    drawPracticeScore();
    practiceExercise.hearable = practiceExercise.questions > 0;
    showHearHint(practiceExercise.hearable);
  }

  bool rightFull = meterFull(rightMeter);
  bool wrongFull = meterFull(wrongMeter);
  if (!rightFull && !wrongFull) {
    showTrainingLine(STATUS_LINE_ROW, PLAY_PROMPT);
    return;
  }
  if (rightFull) playTune(SUCCESS_TUNE);
  if (wrongFull) playTune(FAILURE_TUNE);
  clearTrainingLines(t);
  resetMeters();
  if (practiceMode()) drawPracticeScore();
}
