// SPDX-License-Identifier: GPL-2.0-or-later
// The Sound Blaster's DSP at its base port: reset at base + 6, read data at base + Ah, write
// command or data at base + Ch (read: busy), read status at base + Eh. It takes the reset
// handshake, the polled MIDI output command 38h and the version query E1h. The card's FM chip is
// the OPL2 at 388h, a device of its own.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint8_t DSP_RESET_ANSWER = 0xAA;
// The DSP version E1h reports: a Sound Blaster 2.0 (major, minor).
constexpr uint8_t DSP_VERSION_MAJOR = 2;
constexpr uint8_t DSP_VERSION_MINOR = 1;

// Called from buildMachine when the machine has the card, after the MIDI cable is in place.
void sbDspInit(uint16_t basePort);

} // namespace pc
