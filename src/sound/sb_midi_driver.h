// SPDX-License-Identifier: GPL-2.0-or-later
// The Sound Blaster's MIDI port, reached through its DSP: every MIDI byte is the polled MIDI
// output command 38h followed by the byte. The waits on the DSP are bounded like the MPU-401's,
// so that a missing or misconfigured card costs a fixed number of reads and loses the byte.
#pragma once
#include <cstdint>

// The most reads any wait on the DSP makes.
constexpr uint32_t DSP_POLL_LIMIT = 100000;

constexpr uint8_t DSP_COMMAND_MIDI_OUT = 0x38;

// Writes one byte to the DSP; false (and the byte not written) when the DSP stayed busy.
bool dspWrite(uint8_t byte);
// Resets the DSP at sbPort; true when it answers with AAh.
bool dspReset();
void sbMidiWrite(uint8_t byte);
