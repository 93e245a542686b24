// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/fuzz_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pc/machine.h"

namespace fuzzing {

namespace {

std::string g_drive;
bool g_started = false;

void removeDrive() {
  pc::shutdownMachine();
  std::error_code ignored;
  std::filesystem::remove_all(g_drive, ignored);
}

pc::MachineConfig fuzzConfig() {
  pc::MachineConfig config;
  config.timeMode = pc::TimeMode::Virtual;
  config.headless = true;
  config.clockStart_s = 1700000000;
  config.midiSink = "none";
  config.drives['C'] = g_drive;
  return config;
}

} // namespace

void startMachine() {
  if (g_started) return;
  // Every run writes and syncs real files; on a memory file system a sync costs nothing, so the
  // fuzzer spends its time in the readers rather than waiting for a disk.
  char pattern[] = "/dev/shm/vantor-fuzz-XXXXXX";
  if (!std::filesystem::is_directory("/dev/shm")) std::memcpy(pattern, "/tmp/vantor-fuzz-XXXXXX", sizeof pattern);
  if (mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_drive = pattern;
  std::filesystem::create_directory(g_drive + "/vantor");
  pc::buildMachine(fuzzConfig());
  std::atexit(removeDrive);
  g_started = true;
}

void rebuildMachine() {
  if (!g_started) return startMachine();
  pc::shutdownMachine();
  pc::buildMachine(fuzzConfig());
}

const std::string& driveDirectory() { return g_drive; }

void writeDriveFile(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream out(g_drive + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<std::string> splitInput(const uint8_t* data, size_t size, char separator) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (static_cast<char>(data[i]) == separator)
      pieces.emplace_back();
    else
      pieces.back().push_back(static_cast<char>(data[i]));
  }
  return pieces;
}

} // namespace fuzzing
