// SPDX-License-Identifier: GPL-2.0-or-later
// Runs build/vantor as a user would and collects what it gives back.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the program with these words (host options and program words) and waits for it; `before`
// is a command that runs the program in turn (a tracer), looked up on PATH.
RunResult runVantor(const std::vector<std::string>& words, const std::vector<std::string>& before = {});

// A fresh drive C: in a temporary directory, with VANTOR\ holding the built data files (all of
// them, or none when `withData` is false). Removed when the object goes.
struct TempDrive {
  explicit TempDrive(bool withData = true);
  ~TempDrive();
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;
  std::string root;                     // the host directory mapped as C:
  std::string vantorDir() const { return root + "/VANTOR"; }
  std::string driveOption() const { return "C=" + root; }
  std::vector<std::string> baseWords() const; // --headless --virtual-time --drive C=... --timeout 600
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
std::string dataDirectory();

// A CRD file of one group: 25 bytes of header and 21 bytes for each (symbol, offsets) chord.
std::string crdFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chords,
                    const std::string& groupName = "E2E chords");

} // namespace e2e
