// SPDX-License-Identifier: GPL-2.0-or-later
// The exercise driver shared by interval and chord training: the random draw, the timing of
// tones, the three training lines on the main screen, the meters and the two closing tunes.
#pragma once
#include <cstdint>

#include "training/training_settings.h"

// The three training lines, each centred over the whole width in white on black.
constexpr uint16_t STATUS_LINE_ROW = 250;
constexpr uint16_t SEQUENCE_LINE_ROW = 380;
constexpr uint16_t RESULT_LINE_ROW = 460;
// Clearing a line touches only the strip between the meter panels.
constexpr uint16_t TRAINING_LINE_LEFT = 72;
constexpr uint16_t TRAINING_LINE_RIGHT = 568;
// The longest text that, centred over the screen, stays within that strip.
constexpr int TRAINING_LINE_CHARACTERS = 61;

extern const char* const PLAY_PROMPT;

// The linear congruential generator behind every draw.
struct RandomGenerator {
  uint32_t state;
};
extern RandomGenerator randomGenerator;

// The next value 0..32767: bits 16..30 of the advanced state.
uint16_t nextRandom();
// A value 0..n-1, (r x n) / 32768 in 32 bits; 0 for n of 0 or 1.
uint16_t randomBelow(uint16_t n);
// Seeds with the low 16 bits of the calendar time in seconds.
void seedRandom();
// A note of the range low..high, either way round, both bounds included.
uint8_t drawNote(uint8_t low, uint8_t high);

// Whole ticks of sound and of silence of one tone of a kind.
struct ToneTicks {
  uint16_t on;
  uint16_t off;
};
ToneTicks toneTicks(float delaySeconds, uint8_t onTimePercent);
// Blocks for `ticks` as waitTicks does, or not at all for 0; false as soon as the user asks the
// program to close, with the wait cut short.
bool waitPlaying(uint16_t ticks);

// The line's strip filled black at once.
void clearTrainingLine(uint16_t row);
// The text shown as it stands, cut to the strip.
void showTrainingLine(uint16_t row, const char* text);
// The result line wiped from its edges to the middle by the timer, while the program goes on.
void wipeResultLine();
// The verdict on the result line at once; a wipe of the line still under way ends there.
void showVerdict(const char* text);

// Clears the status and sequence lines, wipes the result line and disarms the training.
void clearTrainingLines(TrainingSettings& settings);

// True while a training is armed: Enter or a right click on the main screen runs an exercise.
bool armed();

// Runs one exercise of the armed training and moves the meters by its answers; a full meter ends
// the training with its tune.
void runExercise();

// An exercise's counts as one 16-bit value: right answers low, wrong answers high.
inline uint16_t exerciseResult(const TrainingSettings& settings) {
  return static_cast<uint16_t>(settings.wrongCount << 8 | settings.rightCount);
}
