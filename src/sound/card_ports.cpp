// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/card_ports.h"

#include <cstdio>

uint16_t gusPort = 0x240;
UltrasndSettings ultrasnd = {1, 1, 5, 11};
uint16_t sbPort = 0x220;
uint16_t mpuPort = 0x330;

void parseUltrasnd(const char* text) {
  unsigned port = gusPort;
  int fields[4] = {ultrasnd.playbackDma, ultrasnd.recordDma, ultrasnd.waveIrq, ultrasnd.midiIrq};
  std::sscanf(text, "%x,%d,%d,%d,%d", &port, &fields[0], &fields[1], &fields[2], &fields[3]);
  gusPort = static_cast<uint16_t>(port);
  ultrasnd.playbackDma = static_cast<uint8_t>(fields[0]);
  ultrasnd.recordDma = static_cast<uint8_t>(fields[1]);
  ultrasnd.waveIrq = static_cast<uint8_t>(fields[2]);
  ultrasnd.midiIrq = static_cast<uint8_t>(fields[3]);
}
