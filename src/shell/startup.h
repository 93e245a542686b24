// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry point: start-up in its fixed order, and the orderly way out.
#pragma once
#include <cstdint>

#include "files/paths.h"
#include "pc/registers.h"


struct StartupPaths {
  char programDirectory[PATH_BUFFER];
  char dataFile[PATH_BUFFER];
  char pianoSamples[PATH_BUFFER];
  char stringsSamples[PATH_BUFFER];
  char pianoInstrument[PATH_BUFFER];
  char stringsInstrument[PATH_BUFFER];
  char configuration[PATH_BUFFER];
  char standardChords[PATH_BUFFER];
};

// One flag per option word, all false at start.
struct OptionFlags {
  bool nogus, gus, nosb, sb, noadlib, adlib, nompu, mpu;
  bool journal, seed; // the training journal; a fixed seed for every training (replay)
  bool practice;      // practice mode: repeats, chosen intervals and chords, the score
};

extern StartupPaths startupPaths;
extern OptionFlags optionFlags;
// The seed given after the word `seed`, used while optionFlags.seed is set.
extern uint16_t replaySeed;
// One flag per output device, indexed by device number; entry 0 (the speaker) is always 1.
extern uint8_t deviceAvailable[6];
// The Load dialog's starting directory, a copy of the program directory at start.
extern char loadDirectory[PATH_BUFFER];

// The program's main function. It does not return: the program ends through DOS.
void vantorMain(int argc, char** argv);

// The only normal way out: settings saved, handlers given back, palette faded, text mode, exit 0.
[[noreturn]] void shutDown();

// The text phase of start-up (steps up to loading the data file); exposed for tests.
void parseOptionWords(int argc, char** argv);
void findProgramDirectory(const char* argv0);
