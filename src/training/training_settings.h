// SPDX-License-Identifier: GPL-2.0-or-later
// What the user has chosen for the ear training and the output of notes, and the exercise under
// way. Every pair holds the interval training's value first and the chord training's second.
#pragma once
#include <cstdint>

#include "ui/popup.h"

enum TrainingKind : uint8_t { TRAINING_INTERVALS = 0, TRAINING_CHORDS = 1 };
// The settings hold the first two; ANSWER_MIDI only says how a question was answered.
enum AnswerMode : uint8_t { ANSWER_KEYBOARD = 0, ANSWER_MOUSE = 1, ANSWER_MIDI = 2 };

// The limits the setup dialog keeps.
constexpr uint8_t MIN_SEQUENCE_LENGTH = 1;
constexpr uint8_t MAX_SEQUENCE_LENGTH = 5;
constexpr float MAX_DELAY_SECONDS = 10.0f;
constexpr uint8_t MAX_ON_TIME_PERCENT = 100;
constexpr uint8_t MAX_NOTE = 127;

constexpr int DRAWN_NOTES_SIZE = 256;

struct TrainingSettings {
  uint8_t answerMode;   // AnswerMode
  uint8_t outputDevice; // note interface device number
  uint8_t midiChannel;
  uint8_t velocity;
  uint8_t trainingKind; // TrainingKind; indexes every pair below
  uint8_t armed;        // 1 while a training is armed
  float delaySeconds[2];
  uint8_t onTimePercent[2];
  uint8_t sequenceLength[2];
  uint8_t arpeggio;
  uint8_t rangeLow[2];
  uint8_t rangeHigh[2];
  uint8_t rightCount;
  uint8_t wrongCount;
  PopupWindow answerWindow;
  uint8_t drawnNotes[DRAWN_NOTES_SIZE]; // notes or chord roots of the exercise; at most 6 used
};

extern TrainingSettings trainingSettings;
