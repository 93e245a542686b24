// SPDX-License-Identifier: GPL-2.0-or-later
// Scripted input: one command per line, run in order on the machine clock, each at the machine
// time the previous one left off.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"

namespace host {

struct ScriptCommand {
  enum class Kind { Wait, Keys, Move, Click, Drag, Shot, MidiIn, Quit } kind;
  int line = 0;
  double wait_ns = 0;
  std::vector<std::string> keys; // key names, for Keys
  int x = 0, y = 0;
  int toX = 0, toY = 0; // where a Drag lets go
  int button = 0; // 0 left, 1 right, 2 middle
  std::string path;
  std::vector<uint8_t> bytes; // for MidiIn
};

struct Script {
  std::string fileName;
  std::vector<ScriptCommand> commands;
};

// False with "FILE:LINE: message" in `error`.
bool parseScript(const std::string& text, const std::string& fileName, Script& script, std::string& error);
bool loadScript(const std::string& path, Script& script, std::string& error);

// Starts the script at the current machine time. The script must outlive the machine's run. A
// command that cannot be carried out ends the run with exit status EXIT_USAGE and one line naming
// it on stderr.
void startScript(const Script& script);

// What a script's pointer and screenshot commands do; the screen and mouse fill these in.
struct ScriptDevices {
  void (*movePointer)(int x, int y) = nullptr;
  void (*setButton)(int button, bool down) = nullptr;
  bool (*writeShot)(const std::string& path, std::string& error) = nullptr;
};
void setScriptDevices(const ScriptDevices& devices);

// The script's commands as --help lists them, a line each, and their names.
std::string scriptHelp();
std::vector<std::string> scriptCommandNames();

} // namespace host
