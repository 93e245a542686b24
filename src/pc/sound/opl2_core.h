// SPDX-License-Identifier: GPL-2.0-or-later
// The OPL2's sound core: register values in, samples at the chip's own rate out. No clock, no
// ports. Built on the Nuked OPL3 core, kept in OPL2 mode, with what an OPL3 does differently
// filtered out before it.
#pragma once
#include <array>
#include <cstdint>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace pc {

// 14.31818 MHz / 288: one sample per pass over the chip's 18 operators.
constexpr uint32_t OPL2_RATE_HZ = 49716;

struct Opl2Core {
  opl3_chip chip;                        // holds pointers into itself: never copied
  std::array<uint8_t, 0x16> waveSelect;  // registers E0h-F5h as written
  bool waveSelectEnabled;                // register 01h bit 5
};

void opl2CoreReset(Opl2Core& core);

// One register write. The timer registers (02h-04h) are not the core's and are ignored here.
void opl2CoreWrite(Opl2Core& core, uint8_t reg, uint8_t value);

// The next sample of the chip's (mono) output.
int16_t opl2CoreSample(Opl2Core& core);

// True when no envelope is rising and every one has fallen below the 16-bit floor: the output
// is zero (to the last bit of the mix) and stays so until the next register write.
bool opl2CoreQuiet(const Opl2Core& core);

// Every operator that is not keyed on goes to the end of its release, as after a long time.
void opl2CoreSettleReleased(Opl2Core& core);

} // namespace pc
