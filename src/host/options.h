// The host command line: every word that starts with `--` is the host's, all others are the
// program's.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

struct Options {
  pc::MachineConfig machine;
  bool install = false;
  bool driveCGiven = false;
  std::string scriptPath;
  double timeout_s = 0; // 0: none
  int scale = 2;
  bool fullscreen = false;
  bool help = false;
  bool version = false;
  bool listMidi = false;
  std::vector<std::string> programWords; // after argv[0]
};

// False with a one-line message in `error` for a bad option.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

const char* usageText();

} // namespace host
