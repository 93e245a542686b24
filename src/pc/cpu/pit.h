// SPDX-License-Identifier: GPL-2.0-or-later
// The 8254 programmable interval timer and the system control port 61h.
// Channel 0 drives interrupt line 0; channel 2, gated by port 61h, drives the speaker.
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"

namespace pc {

constexpr uint32_t PIT_CLOCK_HZ = 1193182;

void pitInit();

// The time of timer tick n since the machine started, at the BIOS's divisor of 65,536.
TimeNs tickTime(uint64_t n);
uint64_t ticksSinceStart();

struct SpeakerState {
  uint8_t mode;      // channel 2's counting mode
  uint32_t divisor;  // 1..65536 (0 as written counts 65,536)
  bool gate;         // port 61h bit 0: channel 2 counts
  bool speakerData;  // port 61h bit 1: its output reaches the speaker
  TimeNs loaded_ns;  // when the divisor was last loaded
};
SpeakerState speakerState();

// Called before any write that changes what the speaker does, so the renderer can catch up.
void setSpeakerListener(void (*beforeChange)());

} // namespace pc
