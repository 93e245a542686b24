// SPDX-License-Identifier: GPL-2.0-or-later
// A program that spins on a MIDI port's busy bit while a byte is on the cable is waiting for a known
// moment: the machine jumps there after a few reads instead of charging a read per microsecond.
#include <gtest/gtest.h>

#include "pc/cpu/clock.h"
#include "pc/sound/midi_cable.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

struct PortCase {
  const char* name;
  uint16_t dataPort, busyPort;
  uint8_t busyBit;
  bool busyWhenClear; // the bit says "ready" rather than "busy"
  // Puts the port in the mode where a data byte goes out on the cable.
  void (*prepare)();
  // Writes one MIDI byte.
  void (*send)(uint8_t byte);
};

void mpuUartMode() {
  outPort8(0x331, 0x3F);
  while (inPort8(0x331) & 0x80) {
  }
  inPort8(0x330);
}
void mpuSend(uint8_t byte) { outPort8(0x330, byte); }
void sbNothing() {}
void sbSend(uint8_t byte) {
  outPort8(0x22C, 0x38);
  while (inPort8(0x22C) & 0x80) {
  }
  outPort8(0x22C, byte);
}

// The UltraSound's 6850 at 240h + 100h: control 03h (master reset) then 00h, data at 341h.
void gusUartOn() {
  outPort8(0x340, 0x03);
  outPort8(0x340, 0x00);
}
void gusSend(uint8_t byte) { outPort8(0x341, byte); }

const PortCase PORTS[] = {
    {"MPU-401", 0x330, 0x331, 0x40, false, mpuUartMode, mpuSend},
    {"SB DSP", 0x22C, 0x22C, 0x80, false, sbNothing, sbSend},
    {"UltraSound MIDI", 0x341, 0x340, 0x02, true, gusUartOn, gusSend},
};

class MidiPortPolling : public testing_pc::MachineTest {};

TEST_F(MidiPortPolling, SpinningOnTheBusyBitJumpsToTheEndOfTheByte) {
  for (const PortCase& c : PORTS) {
    SCOPED_TRACE(c.name);
    c.prepare();
    c.send(0x90);
    pc::TimeNs start = pc::machineTime();
    int reads = 1;
    while (((inPort8(c.busyPort) & c.busyBit) != 0) != c.busyWhenClear) ++reads;
    pc::TimeNs waited = pc::machineTime() - start;
    EXPECT_GE(waited, pc::MIDI_BYTE_TIME_NS - 10 * pc::NS_PER_US);
    EXPECT_LE(waited, pc::MIDI_BYTE_TIME_NS + 10 * pc::NS_PER_US);
    // Without the jump this wait would take one read per microsecond of the byte's time.
    EXPECT_LT(reads, 20);
  }
}

} // namespace
