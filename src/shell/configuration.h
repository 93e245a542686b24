// SPDX-License-Identifier: GPL-2.0-or-later
// VANTOR.CFG: the user's settings from one run to the next, a fixed 103-byte record with no
// header, stored byte for byte as the Configuration record.
#pragma once
#include <bit>
#include <cstdint>

#include "files/paths.h"

constexpr int CONFIG_SIZE = 103;

// The first two bytes are in the opposite order from TrainingSettings.
#pragma pack(push, 1)
struct Configuration {
  uint8_t outputDevice;
  uint8_t answerMode;
  uint8_t midiChannel;
  uint8_t velocity;
  float delaySeconds[2]; // IEEE single precision, little-endian
  uint8_t onTimePercent[2];
  uint8_t sequenceLength[2];
  uint8_t arpeggio;
  uint8_t rangeLow[2];
  uint8_t rangeHigh[2];
  uint8_t midiBank;
  uint8_t midiProgram;
  char chordLibraryPath[PATH_BUFFER]; // zero-terminated full path of the chord library
};
#pragma pack(pop)

static_assert(sizeof(Configuration) == CONFIG_SIZE);
static_assert(std::endian::native == std::endian::little, "the record is the file's bytes");

extern Configuration configuration;
// The settings of a first run. Start-up writes the path of STANDARD.CRD beside the program into
// its chordLibraryPath before the configuration is loaded.
extern Configuration DEFAULT_CONFIGURATION;

// Both work on startupPaths.configuration, VANTOR.CFG beside the program.
// Fills the record from VANTOR.CFG when that file is exactly CONFIG_SIZE bytes, otherwise from
// the defaults, keeps every field but the output device within the ranges the dialogs keep, and
// copies the training fields into TrainingSettings.
void loadConfiguration();
// Copies the training fields and libraryPath back and writes the record; a failed write is ignored.
void saveConfiguration();
