// SPDX-License-Identifier: GPL-2.0-or-later
// The host command line: every word that starts with `--` is the host's, all others are the
// program's.
#pragma once
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

// The exit status for a bad host option, an output that cannot be made, no display, or a script
// line that cannot be carried out.
constexpr int EXIT_USAGE = 2;

struct Options {
  pc::MachineConfig machine;
  bool install = false;
  bool driveCGiven = false;
  std::vector<std::string> portOptions; // the card options given, "--sb", "--gus" ..., in order
  bool ultrasndGiven = false;           // --env set or removed ULTRASND: the card's default is not added
  std::string scriptPath;
  double timeout_s = 0; // 0: none
  int scale = 0; // 0: the largest that fits the display
  bool fullscreen = false;
  bool help = false;
  bool version = false;
  bool listMidi = false;
  bool midiInGiven = false; // --midi in[=PORT]
  std::string midiInPort;
  bool stats = false;       // --stats: the report over the journal instead of a run
  std::string statsPage;    // its HTML page, when one was named
  std::string replaySeed;   // --replay-seed: a seed or a session id of the journal
  std::vector<std::string> programWords; // after argv[0]
};

// False with a one-line message in `error` for a bad option.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

// The file system's side of the options, before the machine starts: every --drive directory
// exists and is one, and the --record and --midi-log files can be created. False with one line.
bool checkOptionPaths(const Options& options, std::string& error);

// The cards' ports, before the machine starts: no two cards answer at the same port. False with one
// line naming both and how to move one.
bool checkCardPorts(const Options& options, std::string& error);

// The program words the program does not know, each once, in order: it ignores them, as it
// always has, and the host says so.
std::vector<std::string> unknownProgramWords(const std::vector<std::string>& words);

const char* usageText();

// One entry of --help: the name and its argument, then the help line in the help column (its
// further lines indented to it).
std::string helpLine(const char* name, const char* argument, const char* help);

// The host options' names, in the order --help lists them.
std::vector<std::string> hostOptionNames();

} // namespace host
