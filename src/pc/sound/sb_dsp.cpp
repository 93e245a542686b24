// SPDX-License-Identifier: GPL-2.0-or-later
// The DSP on the port bus. Its busy bit and its data-available bit are worked out from stored
// times when they are read: busy until the command taken is done or, after command 38h, until the
// MIDI byte it sent has left on the cable; a byte is available from the moment the DSP has it.
#include "pc/sound/sb_dsp.h"

#include <cstddef>
#include <initializer_list>

#include "pc/cpu/clock.h"
#include "pc/sound/midi_cable.h"
#include "pc/cpu/ports.h"
#include "pc/sound/timed_bytes.h"

namespace pc {

namespace {

constexpr uint16_t RESET_OFFSET = 0x6;
constexpr uint16_t READ_DATA_OFFSET = 0xA;
constexpr uint16_t WRITE_OFFSET = 0xC;
constexpr uint16_t READ_STATUS_OFFSET = 0xE;

// The DSP's firmware comes up this long after the end of the reset pulse.
constexpr TimeNs RESET_TIME_NS = 100 * NS_PER_US;
// How long the DSP takes to read a command byte from its write buffer.
constexpr TimeNs COMMAND_TIME_NS = 2 * NS_PER_US;

constexpr uint8_t COMMAND_MIDI_OUT = 0x38;
constexpr uint8_t COMMAND_VERSION = 0xE1;

// Bit 7 of the write and read-status ports; the other bits read set.
constexpr uint8_t BIT7 = 0x80;
constexpr uint8_t OTHER_BITS = 0x7F;
constexpr size_t OUTPUT_CAPACITY = 4;

struct SbDsp {
  uint16_t basePort = 0;
  bool inReset = false;
  bool midiByteNext = false; // command 38h was taken: the next write is the byte to send
  TimeNs busyUntil_ns = 0;
  TimedBytes<OUTPUT_CAPACITY> output;
};

SbDsp g_dsp;

// Bit 0 of the reset port: while it is 1 the DSP is held in reset; the fall to 0 starts it,
// and it says it is ready with AAh at the data port.
void writeReset(uint8_t value, TimeNs now) {
  bool hold = (value & 1) != 0;
  if (hold) {
    g_dsp.inReset = true;
    g_dsp.midiByteNext = false;
    g_dsp.output.clear();
    return;
  }
  if (!g_dsp.inReset) return;
  g_dsp.inReset = false;
  g_dsp.busyUntil_ns = now + RESET_TIME_NS;
  g_dsp.output.add(DSP_RESET_ANSWER, g_dsp.busyUntil_ns);
}

// A byte written while the DSP is busy or held in reset is not read by it and is lost; commands
// other than those below are taken and do nothing.
void writeCommandOrData(uint8_t value, TimeNs now) {
  if (g_dsp.inReset || now < g_dsp.busyUntil_ns) return;
  if (g_dsp.midiByteNext) {
    g_dsp.midiByteNext = false;
    midiCableSend(MidiPort::Sb, value, now);
    g_dsp.busyUntil_ns = now + MIDI_BYTE_TIME_NS;
    return;
  }
  g_dsp.busyUntil_ns = now + COMMAND_TIME_NS;
  if (value == COMMAND_MIDI_OUT) {
    g_dsp.midiByteNext = true;
  } else if (value == COMMAND_VERSION) {
    g_dsp.output.add(DSP_VERSION_MAJOR, g_dsp.busyUntil_ns);
    g_dsp.output.add(DSP_VERSION_MINOR, g_dsp.busyUntil_ns);
  }
}

uint8_t readDsp(void*, uint16_t port) {
  TimeNs now = machineTime();
  switch (port - g_dsp.basePort) {
  case READ_DATA_OFFSET: return g_dsp.output.take(now);
  case WRITE_OFFSET: {
    // A program waiting to write waits for the busy bit: it can sleep until the DSP is done.
    TimeNs at = portReadTime();
    bool busy = !g_dsp.inReset && at < g_dsp.busyUntil_ns;
    if (busy) portSteadyUntil(g_dsp.busyUntil_ns, BIT7);
    return static_cast<uint8_t>(OTHER_BITS | (g_dsp.inReset || busy ? BIT7 : 0));
  }
  case READ_STATUS_OFFSET: return static_cast<uint8_t>(OTHER_BITS | (g_dsp.output.waiting(now) ? BIT7 : 0));
  default: return 0xFF;
  }
}

void writeDsp(void*, uint16_t port, uint8_t value) {
  TimeNs now = machineTime();
  switch (port - g_dsp.basePort) {
  case RESET_OFFSET: writeReset(value, now); return;
  case WRITE_OFFSET: writeCommandOrData(value, now); return;
  default: return;
  }
}

} // namespace

void sbDspInit(uint16_t basePort) {
  g_dsp = SbDsp{};
  g_dsp.basePort = basePort;
  for (uint16_t offset : {RESET_OFFSET, READ_DATA_OFFSET, WRITE_OFFSET, READ_STATUS_OFFSET})
    claimPort(static_cast<uint16_t>(basePort + offset), readDsp, writeDsp);
}

} // namespace pc
