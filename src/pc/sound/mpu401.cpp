// SPDX-License-Identifier: GPL-2.0-or-later
// The MPU-401 on the port bus. Both status bits are worked out from stored times when the status
// port is read: the interface is busy until the command it took is done or, in UART mode, until
// the byte on the cable has left; an acknowledge waits at the data port from the moment the
// command is done, and in UART mode each byte that comes in on the MIDI IN cable from the moment
// its last bit has arrived, one byte time after the one before it.
#include "pc/sound/mpu401.h"

#include <cstddef>

#include "pc/cpu/clock.h"
#include "pc/sound/midi_cable.h"
#include "pc/cpu/ports.h"
#include "pc/sound/timed_bytes.h"

namespace pc {

namespace {

// How long the interface's own processor takes over a command before it answers.
constexpr TimeNs COMMAND_TIME_NS = 10 * NS_PER_US;
constexpr uint8_t COMMAND_RESET = 0xFF;
constexpr uint8_t COMMAND_UART_MODE = 0x3F;
// The receive buffer: room for a chord of eight notes in full messages, twice over, while the
// program looks away.
constexpr size_t INPUT_CAPACITY = 64;

struct Mpu401 {
  bool present = false;
  uint16_t basePort = 0;
  bool uartMode = false;
  TimeNs busyUntil_ns = 0;
  TimedBytes<INPUT_CAPACITY> input;
  TimeNs lastReceived_ns = 0; // when the last byte from MIDI IN was all there
};

Mpu401 g_mpu;

uint8_t readStatus(TimeNs now) {
  uint8_t status = 0;
  if (now < g_mpu.busyUntil_ns) {
    status |= MPU_STATUS_DRR;
    // A program waiting to write waits for this bit: it can sleep until the byte has left.
    portSteadyUntil(g_mpu.busyUntil_ns, MPU_STATUS_DRR);
  }
  if (!g_mpu.input.waiting(now)) status |= MPU_STATUS_DSR;
  return status;
}

// Reset leaves UART mode from either mode; in UART mode every other command is ignored, and in
// intelligent mode each command is acknowledged. The reset that leaves UART mode is the one
// command that sends no acknowledge (Roland's technical reference, "UART mode").
void writeCommand(uint8_t command, TimeNs now) {
  if (now < g_mpu.busyUntil_ns) return;
  if (g_mpu.uartMode && command != COMMAND_RESET) return;
  const bool acknowledged = !g_mpu.uartMode;
  if (command == COMMAND_RESET) {
    g_mpu.uartMode = false;
    g_mpu.input.clear();
  } else if (command == COMMAND_UART_MODE) {
    g_mpu.uartMode = true;
  }
  g_mpu.busyUntil_ns = now + COMMAND_TIME_NS;
  if (acknowledged) g_mpu.input.add(MPU_ACKNOWLEDGE, g_mpu.busyUntil_ns);
}

// A data byte while the interface is busy overruns it and is lost; in intelligent mode a data
// byte would be a command's parameter, and no command taken here has one.
void writeData(uint8_t value, TimeNs now) {
  if (!g_mpu.uartMode || now < g_mpu.busyUntil_ns) return;
  midiCableSend(MidiPort::Mpu, value, now);
  g_mpu.busyUntil_ns = now + MIDI_BYTE_TIME_NS;
}

uint8_t readMpu(void*, uint16_t port) {
  TimeNs now = machineTime();
  return port == g_mpu.basePort ? g_mpu.input.take(now) : readStatus(portReadTime());
}

void writeMpu(void*, uint16_t port, uint8_t value) {
  TimeNs now = machineTime();
  if (port == g_mpu.basePort) writeData(value, now);
  else writeCommand(value, now);
}

} // namespace

void mpu401Init(uint16_t basePort) {
  g_mpu = Mpu401{};
  g_mpu.present = true;
  g_mpu.basePort = basePort;
  claimPort(basePort, readMpu, writeMpu);
  claimPort(static_cast<uint16_t>(basePort + 1), readMpu, writeMpu);
}

void mpu401Reset() { g_mpu = Mpu401{}; }

void mpu401Receive(uint8_t byte) {
  // Only UART mode passes what comes in to the data port; the intelligent mode's input, which
  // wants its own commands first, is none of what a DOS program here uses.
  if (!g_mpu.present || !g_mpu.uartMode) return;
  TimeNs now = machineTime();
  TimeNs ready_ns = (now > g_mpu.lastReceived_ns ? now : g_mpu.lastReceived_ns) + MIDI_BYTE_TIME_NS;
  g_mpu.lastReceived_ns = ready_ns;
  g_mpu.input.add(byte, ready_ns);
}

} // namespace pc
