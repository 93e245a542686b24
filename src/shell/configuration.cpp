// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/configuration.h"

#include <cmath>
#include <cstring>

#include "chords/chord_library.h"
#include "files/file_io.h"
#include "shell/startup.h"
#include "training/training_settings.h"

Configuration configuration;

Configuration DEFAULT_CONFIGURATION = {
    .outputDevice = 3,
    .answerMode = ANSWER_MOUSE,
    .midiChannel = 0,
    .velocity = 100,
    .delaySeconds = {1.0f, 1.0f},
    .onTimePercent = {80, 80},
    .sequenceLength = {1, 1},
    .arpeggio = 0,
    .rangeLow = {60, 60},
    .rangeHigh = {72, 65},
    .midiBank = 0,
    .midiProgram = 0,
    .chordLibraryPath = {},
};

namespace {

uint8_t atMost(uint8_t value, uint8_t limit) { return value > limit ? limit : value; }

float checkedDelay(float seconds) {
  if (std::isnan(seconds)) return 1.0f;
  // The delay editor takes a typed value's magnitude, so a negative delay reads the same way.
  seconds = std::fabs(seconds);
  return seconds > MAX_DELAY_SECONDS ? MAX_DELAY_SECONDS : seconds;
}

// A hand-edited file must not take the program outside the ranges its dialogs keep; the output
// device is left to start-up, which replaces one that is not available.
void keepInRange(Configuration& c) {
  c.answerMode = atMost(c.answerMode, ANSWER_MOUSE);
  c.midiChannel = atMost(c.midiChannel, 15);
  c.velocity = atMost(c.velocity, 127);
  c.arpeggio = atMost(c.arpeggio, 1);
  c.midiBank = atMost(c.midiBank, 127);
  c.midiProgram = atMost(c.midiProgram, 127);
  for (int k = 0; k < 2; ++k) {
    c.delaySeconds[k] = checkedDelay(c.delaySeconds[k]);
    c.onTimePercent[k] = atMost(c.onTimePercent[k], MAX_ON_TIME_PERCENT);
    c.sequenceLength[k] = atMost(c.sequenceLength[k], MAX_SEQUENCE_LENGTH);
    if (c.sequenceLength[k] < MIN_SEQUENCE_LENGTH) c.sequenceLength[k] = MIN_SEQUENCE_LENGTH;
    c.rangeLow[k] = atMost(c.rangeLow[k], MAX_NOTE);
    c.rangeHigh[k] = atMost(c.rangeHigh[k], MAX_NOTE);
  }
  // A path with no terminator in its field names no file; the start-up falls back to STANDARD.CRD.
  if (std::memchr(c.chordLibraryPath, 0, PATH_BUFFER) == nullptr) c.chordLibraryPath[0] = 0;
}

} // namespace

void loadConfiguration() {
  Configuration fromFile;
  bool loaded = false;
  if (fileExists(startupPaths.configuration) && fileLength(startupPaths.configuration) == CONFIG_SIZE)
    // A read that fails part-way would leave half a record; the defaults are sounder.
    loaded = readWholeFile(startupPaths.configuration, &fromFile, CONFIG_SIZE) == FILE_RESULT_OK;
  configuration = loaded ? fromFile : DEFAULT_CONFIGURATION;
  keepInRange(configuration);

  TrainingSettings& t = trainingSettings;
  t.outputDevice = configuration.outputDevice;
  t.answerMode = configuration.answerMode;
  t.midiChannel = configuration.midiChannel;
  t.velocity = configuration.velocity;
  for (int k = 0; k < 2; ++k) {
    t.delaySeconds[k] = configuration.delaySeconds[k];
    t.onTimePercent[k] = configuration.onTimePercent[k];
    t.sequenceLength[k] = configuration.sequenceLength[k];
    t.rangeLow[k] = configuration.rangeLow[k];
    t.rangeHigh[k] = configuration.rangeHigh[k];
  }
  t.arpeggio = configuration.arpeggio;
}

void saveConfiguration() {
  const TrainingSettings& t = trainingSettings;
  configuration.outputDevice = t.outputDevice;
  configuration.answerMode = t.answerMode;
  configuration.midiChannel = t.midiChannel;
  configuration.velocity = t.velocity;
  for (int k = 0; k < 2; ++k) {
    configuration.delaySeconds[k] = t.delaySeconds[k];
    configuration.onTimePercent[k] = t.onTimePercent[k];
    configuration.sequenceLength[k] = t.sequenceLength[k];
    configuration.rangeLow[k] = t.rangeLow[k];
    configuration.rangeHigh[k] = t.rangeHigh[k];
  }
  configuration.arpeggio = t.arpeggio;

  // Up to the terminator only: the bytes after it keep what the record held.
  const size_t length = strnlen(libraryPath, PATH_BUFFER - 1);
  std::memcpy(configuration.chordLibraryPath, libraryPath, length);
  configuration.chordLibraryPath[length] = 0;

  writeWholeFile(startupPaths.configuration, &configuration, CONFIG_SIZE);
}
