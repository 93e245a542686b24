// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/machine.h"

#include <cstring>

#include "pc/bios/bios_irq2.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/bios/bios_timer.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/dma8237.h"
#include "pc/dos/dos_services.h"
#include "pc/sound/gus.h"
#include "pc/cpu/memory.h"
#include "pc/sound/midi_cable.h"
#include "pc/sound/mixer.h"
#include "pc/dos/mouse_driver.h"
#include "pc/sound/mpu401.h"
#include "pc/sound/opl2.h"
#include "pc/pc.h"
#include "pc/cpu/pic.h"
#include "pc/cpu/pit.h"
#include "pc/cpu/ports.h"
#include "pc/sound/sb_dsp.h"
#include "pc/sound/speaker.h"
#include "pc/vga/vga.h"

namespace pc {

namespace {

struct MachineState {
  MachineConfig config;
  bool closeRequested = false;
  std::vector<void (*)()> shutdownHooks;
};

MachineState g_machine;

// The DOS environment block of the program, in the arena as DOS keeps it.
constexpr uint16_t ENVIRONMENT_SEGMENT = 0x0800;
constexpr uint32_t ENVIRONMENT_BYTES = 4096;

void buildEnvironment() {
  uint8_t* env = arena() + ENVIRONMENT_SEGMENT * 16;
  uint32_t at = 0;
  for (const auto& [name, value] : g_machine.config.environment) {
    std::string entry = name + "=" + value;
    if (at + entry.size() + 2 > ENVIRONMENT_BYTES) break;
    std::memcpy(env + at, entry.c_str(), entry.size() + 1);
    at += static_cast<uint32_t>(entry.size()) + 1;
  }
  env[at] = 0;
}

} // namespace

void buildMachine(const MachineConfig& config) {
  g_machine = MachineState{};
  g_machine.config = config;
  clockReset(config.timeMode);
  cpuReset(config.cpu);
  portsReset();
  memoryReset(config.memory_kb);
  buildEnvironment();

  picInit();
  pitInit();
  mixerInit(config.audioRate_hz); // before every device that makes sound
  midiCableReset();                // before every MIDI port
  speakerInit();
  if (config.opl) opl2Init();
  dma8237Init();
  gusInit(config.gusPort);
  if (config.sbPort) sbDspInit(config.sbPort);
  mpu401Reset();
  if (config.mpuPort) mpu401Init(config.mpuPort);
  biosTimerInit();
  biosIrq2Init(); // after the timer's default vectors, which it replaces on 71h
  keyboardInit();
  mouseDriverInit();
  vgaInit();
  dosInit();
  // Devices and services that come with later work add their initialisation here, one line each.
}

const MachineConfig& machineConfig() { return g_machine.config; }

void endProgram(int code) {
  stopSafePoints();
  throw ProgramExit{code};
}

void requestClose() {
  g_machine.closeRequested = true;
  requestAttention();
}

void addShutdownHook(void (*hook)()) { g_machine.shutdownHooks.push_back(hook); }

void shutdownMachine() {
  for (auto hook : g_machine.shutdownHooks) hook();
  g_machine.shutdownHooks.clear();
}

} // namespace pc

using namespace pc;

bool closeRequested() {
  safePoint();
  return g_machine.closeRequested;
}

void delayMilliseconds(uint32_t ms) {
  safePoint();
  TimeNs until = machineTime() + static_cast<TimeNs>(ms) * NS_PER_MS;
  while (machineTime() < until) {
    TimeNs next = nextEventTime();
    advanceTo(next < until ? next : until);
    requestAttention();
    safePoint();
  }
}

int64_t calendarTime() {
  safePoint();
  return g_machine.config.clockStart_s + machineTime() / NS_PER_S;
}

const char* environmentVariable(const char* name) {
  safePoint();
  const char* env = reinterpret_cast<const char*>(arena() + ENVIRONMENT_SEGMENT * 16);
  size_t length = std::strlen(name);
  while (*env) {
    if (std::strncmp(env, name, length) == 0 && env[length] == '=') return env + length + 1;
    env += std::strlen(env) + 1;
  }
  return nullptr;
}
