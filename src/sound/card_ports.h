// SPDX-License-Identifier: GPL-2.0-or-later
// Where the sound cards live: filled by the option words, the environment and the probes.
#pragma once
#include <cstdint>

struct UltrasndSettings {
  uint8_t playbackDma;
  uint8_t recordDma;
  uint8_t waveIrq;
  uint8_t midiIrq;
};

extern uint16_t gusPort;
extern UltrasndSettings ultrasnd;
extern uint16_t sbPort;
extern uint16_t mpuPort;

// Reads ULTRASND's "%x,%d,%d,%d,%d"; a field that does not parse and those after it keep their values.
void parseUltrasnd(const char* text);
