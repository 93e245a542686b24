// SPDX-License-Identifier: GPL-2.0-or-later
// DOS names, paths and find-first patterns from outside: the input's first line is a path given
// to the DOS services (open, change directory, find first / next), the rest names tried with
// the name functions. Nothing found or opened may lie outside the drive's directory.
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "pc/dos/dos_names.h"
#include "pc/drives/drives.h"
#include "pc/pc.h"

namespace {

// A drive with a few names to find, a subdirectory and a link that leads out of it.
void furnishDrive() {
  static bool furnished = false;
  if (furnished) return;
  const std::string& drive = fuzzing::driveDirectory();
  std::filesystem::create_directories(drive + "/music/chords");
  for (const char* name : {"STANDARD.CRD", "music/a.crd", "music/chords/LONGNAME.TXT", "vantor/VANTOR.CFG"})
    std::ofstream(drive + "/" + name) << "x";
  std::filesystem::create_directory_symlink("/", drive + "/outside");
  std::filesystem::create_symlink("/etc/passwd", drive + "/passwd.txt");
  furnished = true;
}

void checkName(const std::string& name) {
  std::string canonical;
  if (pc::canonicalDosName(name, canonical)) {
    if (canonical.empty() || canonical.size() > 12) std::abort();
    std::string again;
    if (!pc::canonicalDosName(canonical, again) || again != canonical) std::abort();
    pc::hostNameForDos(canonical);
  }
  std::string shown;
  pc::dosNameForHost(name, shown);
  pc::SearchTemplate pattern;
  if (pc::makeSearchTemplate(name, pattern)) {
    pc::templateMatches(pattern, canonical);
    pc::templateMatches(pattern, "STANDARD.CRD");
  }
}

void tryServices(const std::string& path) {
  Registers r;
  r.ax = 0x3D00; // open for reading
  r.pointer = const_cast<char*>(path.c_str());
  callInterrupt(0x21, r);
  if (!r.carry) {
    Registers close;
    close.ax = 0x3E00;
    close.bx = r.ax;
    callInterrupt(0x21, close);
  }

  static uint8_t dta[128];
  Registers set;
  set.ax = 0x1A00;
  set.pointer = dta;
  callInterrupt(0x21, set);
  Registers find;
  find.ax = 0x4E00;
  find.cx = 0x37;
  find.pointer = const_cast<char*>(path.c_str());
  callInterrupt(0x21, find);
  for (int found = 0; !find.carry && found < 64; ++found) {
    // The name DOS leaves is zero-terminated within its 13 bytes.
    if (std::memchr(dta + 0x1E, 0, 13) == nullptr) std::abort();
    find = {};
    find.ax = 0x4F00;
    callInterrupt(0x21, find);
  }

  Registers chdir;
  chdir.ax = 0x3B00;
  chdir.pointer = const_cast<char*>(path.c_str());
  callInterrupt(0x21, chdir);
  static char current[64];
  Registers get;
  get.ax = 0x4700;
  get.dx = 0;
  get.pointer = current;
  callInterrupt(0x21, get);
  if (!get.carry && std::memchr(current, 0, sizeof current) == nullptr) std::abort();
  pc::setCurrentDirectory(pc::currentDrive(), {});

  pc::DosPath parsed;
  if (pc::parseDosPath(path.c_str(), true, parsed) == 0) {
    std::string hostRelative;
    pc::resolveDirectory(parsed.drive, parsed.components, parsed.components.size(), hostRelative);
    if (hostRelative.find("..") != std::string::npos) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::startMachine();
  furnishDrive();
  const std::vector<std::string> lines = fuzzing::splitInput(data, size, '\n');
  std::string path = lines[0];
  path.erase(std::find(path.begin(), path.end(), '\0'), path.end());
  tryServices(path);
  for (const std::string& line : lines) checkName(line);
  return 0;
}
