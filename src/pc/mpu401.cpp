// The MPU-401 on the port bus. Both status bits are worked out from stored times when the status
// port is read: the interface is busy until the command it took is done or, in UART mode, until
// the byte on the cable has left; an acknowledge waits at the data port from the moment the
// command is done.
//
// [input]   the bytes waiting at the data port
// [ports]   the data port and the status / command port
#include "pc/mpu401.h"

#include <array>
#include <cstddef>

#include "pc/clock.h"
#include "pc/midi_cable.h"
#include "pc/ports.h"

namespace pc {

namespace {

// How long the interface's own processor takes over a command before it answers.
constexpr TimeNs COMMAND_TIME_NS = 10 * NS_PER_US;
constexpr uint8_t COMMAND_RESET = 0xFF;
constexpr uint8_t COMMAND_UART_MODE = 0x3F;
constexpr size_t INPUT_CAPACITY = 8;

struct InputByte {
  uint8_t value;
  TimeNs arrival_ns;
};

struct Mpu401 {
  uint16_t basePort = 0;
  bool uartMode = false;
  TimeNs busyUntil_ns = 0;
  std::array<InputByte, INPUT_CAPACITY> input{};
  size_t inputCount = 0;
  uint8_t lastRead = 0xFF;
};

Mpu401 g_mpu;

// [input]

bool inputWaiting(TimeNs now) { return g_mpu.inputCount > 0 && g_mpu.input[0].arrival_ns <= now; }

// A byte the interface has for the program; one that finds the input full is lost, as on the card.
void queueInput(uint8_t value, TimeNs arrival_ns) {
  if (g_mpu.inputCount == INPUT_CAPACITY) return;
  g_mpu.input[g_mpu.inputCount++] = {value, arrival_ns};
}

uint8_t takeInput(TimeNs now) {
  if (!inputWaiting(now)) return g_mpu.lastRead;
  g_mpu.lastRead = g_mpu.input[0].value;
  for (size_t i = 1; i < g_mpu.inputCount; ++i) g_mpu.input[i - 1] = g_mpu.input[i];
  --g_mpu.inputCount;
  return g_mpu.lastRead;
}

// [ports]

uint8_t readStatus(TimeNs now) {
  uint8_t status = 0;
  if (now < g_mpu.busyUntil_ns) status |= MPU_STATUS_DRR;
  if (!inputWaiting(now)) status |= MPU_STATUS_DSR;
  return status;
}

// Reset leaves UART mode from either mode; in UART mode every other command is ignored, and in
// intelligent mode each command is acknowledged.
void writeCommand(uint8_t command, TimeNs now) {
  if (now < g_mpu.busyUntil_ns) return;
  if (g_mpu.uartMode && command != COMMAND_RESET) return;
  if (command == COMMAND_RESET) {
    g_mpu.uartMode = false;
    g_mpu.inputCount = 0;
  } else if (command == COMMAND_UART_MODE) {
    g_mpu.uartMode = true;
  }
  g_mpu.busyUntil_ns = now + COMMAND_TIME_NS;
  queueInput(MPU_ACKNOWLEDGE, g_mpu.busyUntil_ns);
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
  return port == g_mpu.basePort ? takeInput(now) : readStatus(now);
}

void writeMpu(void*, uint16_t port, uint8_t value) {
  TimeNs now = machineTime();
  if (port == g_mpu.basePort) writeData(value, now);
  else writeCommand(value, now);
}

} // namespace

void mpu401Init(uint16_t basePort) {
  g_mpu = Mpu401{};
  g_mpu.basePort = basePort;
  claimPort(basePort, readMpu, writeMpu);
  claimPort(static_cast<uint16_t>(basePort + 1), readMpu, writeMpu);
}

} // namespace pc
