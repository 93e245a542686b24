// SPDX-License-Identifier: GPL-2.0-or-later
// The OPL2 (YM3812) of an AdLib or Sound Blaster card at 388h (address, status) and 389h
// (data): the sound core rendered at the chip's rate and resampled into the mixer, with the two
// timers and the status port kept here on the machine clock.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint16_t OPL2_ADDRESS_PORT = 0x388;
constexpr uint16_t OPL2_DATA_PORT = 0x389;

// Status port bits (YM3812 application manual, section 2.2).
constexpr uint8_t OPL2_STATUS_IRQ = 0x80;
constexpr uint8_t OPL2_STATUS_TIMER1 = 0x40;
constexpr uint8_t OPL2_STATUS_TIMER2 = 0x20;

// Called from buildMachine when the machine has the chip, after the mixer is in place.
void opl2Init();

} // namespace pc
