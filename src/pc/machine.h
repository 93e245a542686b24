// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC as a whole: what it is built from, building it, and how the program leaves it.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pc/cpu/clock.h"
#include "pc/cpu/cpu.h"

namespace pc {

struct MachineConfig {
  TimeMode timeMode = TimeMode::Virtual;
  CpuClass cpu = CpuClass::I486;
  uint32_t memory_kb = 640;
  bool mouse = true;
  bool vga = true;              // false: a display that fails the VGA test
  bool floppy = true;           // drive A: with no disk
  std::map<char, std::string> drives; // letter (upper case) -> host directory
  std::vector<std::pair<std::string, std::string>> environment; // in order
  uint16_t gusPort = 0x240;     // 0: no card
  uint16_t sbPort = 0x220;
  uint16_t mpuPort = 0x330;
  bool opl = true;
  uint32_t audioRate_hz = 48000;
  std::string recordPath;       // WAV of all sound, empty for none
  std::string midiLogPath;
  std::string midiSink = "synth"; // synth[=SF2] | out[=PORT] | none
  int64_t clockStart_s = 0;     // the PC's calendar at start, seconds since 1970, local time
  bool headless = true;
};

// Builds a fresh PC: every device in its power-on state, the BIOS and DOS vectors in place.
void buildMachine(const MachineConfig& config);
const MachineConfig& machineConfig();

// Thrown by DOS function 4Ch (and by the host for --timeout): unwinds the program to the host.
struct ProgramExit {
  int code;
};

// Ends the program with `code`: from here on nothing of the program runs (no interrupt reaches its
// handlers while its stack unwinds, say through a drawing unit that sets the flag again), then
// ProgramExit.
[[noreturn]] void endProgram(int code);

// The host asks the program to end (window closed, script `quit`).
void requestClose();

// Called by the host after the program has ended: flush what devices still hold (the WAV file).
void shutdownMachine();

// Devices that need to finish something when the machine stops register here.
void addShutdownHook(void (*hook)());

} // namespace pc
