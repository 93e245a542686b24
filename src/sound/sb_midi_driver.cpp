// SPDX-License-Identifier: GPL-2.0-or-later
// DSP ports (Sound Blaster hardware programming guide): reset at sbPort + 6, read data at + Ah,
// write command or data at + Ch (bit 7 read set while busy), read status at + Eh (bit 7 set when
// a byte waits).
#include "sound/sb_midi_driver.h"

#include "pc/pc.h"
#include "sound/card_ports.h"

namespace {

constexpr uint16_t RESET_PORT = 0x6;
constexpr uint16_t READ_DATA_PORT = 0xA;
constexpr uint16_t WRITE_PORT = 0xC;
constexpr uint16_t READ_STATUS_PORT = 0xE;
constexpr uint8_t BIT7 = 0x80;
constexpr uint8_t RESET_ANSWER = 0xAA;
// The reset pulse must last 3 us: well over that in reads of the write-only reset port.
constexpr int RESET_PULSE_READS = 10;

uint16_t dspPort(uint16_t offset) { return static_cast<uint16_t>(sbPort + offset); }

// Reads the port until bit 7 reads `set`, at most DSP_POLL_LIMIT times.
bool waitForBit7(uint16_t offset, bool set) {
  for (uint32_t i = 0; i < DSP_POLL_LIMIT; ++i)
    if (((inPort8(dspPort(offset)) & BIT7) != 0) == set) return true;
  return false;
}

} // namespace

bool dspWrite(uint8_t byte) {
  if (!waitForBit7(WRITE_PORT, false)) return false;
  outPort8(dspPort(WRITE_PORT), byte);
  return true;
}

bool dspReset() {
  outPort8(dspPort(RESET_PORT), 1);
  for (int i = 0; i < RESET_PULSE_READS; ++i) inPort8(dspPort(RESET_PORT));
  outPort8(dspPort(RESET_PORT), 0);
  // A port with nothing behind it reads FFh, so this ends at once there and the answer is wrong.
  waitForBit7(READ_STATUS_PORT, true);
  return inPort8(dspPort(READ_DATA_PORT)) == RESET_ANSWER;
}

// A command the DSP never took is not followed by its byte, which would be read as a command.
void sbMidiWrite(uint8_t byte) {
  if (dspWrite(DSP_COMMAND_MIDI_OUT)) dspWrite(byte);
}
