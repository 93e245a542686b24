// SPDX-License-Identifier: GPL-2.0-or-later
// What a 64 KB read through DOS costs on the host: one read call of 65535 bytes from an open
// file, and the program's whole-file read of 65536 bytes (open, two pieces, close).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t FILE_BYTES = 65536;

// Drive C: in a directory of its own holding one 64 KB file.
struct BenchDrive {
  std::string path;
  BenchDrive() {
    std::string pattern = (fs::temp_directory_path() / "vantor-dos-bench-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    std::ofstream(fs::path(path) / "SAMPLE.SND", std::ios::binary) << std::string(FILE_BYTES, 'x');
    pc::MachineConfig config;
    config.timeMode = pc::TimeMode::Virtual;
    config.headless = true;
    config.drives['C'] = path;
    pc::buildMachine(config);
  }
  ~BenchDrive() {
    pc::shutdownMachine();
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_DosReadCall64K(benchmark::State& state) {
  BenchDrive drive;
  char name[] = "C:\\SAMPLE.SND";
  Registers open;
  open.ax = 0x3D00;
  open.pointer = name;
  callInterrupt(0x21, open);
  std::vector<uint8_t> buffer(FILE_BYTES);
  for (auto _ : state) {
    Registers seek;
    seek.ax = 0x4200;
    seek.bx = open.ax;
    callInterrupt(0x21, seek);
    Registers read;
    read.ax = 0x3F00;
    read.bx = open.ax;
    read.cx = 0xFFFF;
    read.pointer = buffer.data();
    callInterrupt(0x21, read);
    if (read.carry || read.ax != 0xFFFF) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 0xFFFF);
}
BENCHMARK(BM_DosReadCall64K);

void BM_ReadWholeFile64K(benchmark::State& state) {
  BenchDrive drive;
  std::vector<uint8_t> buffer(FILE_BYTES);
  for (auto _ : state) {
    if (readWholeFile("c:\\sample.snd", buffer.data(), FILE_BYTES) != FILE_RESULT_OK)
      state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FILE_BYTES);
}
BENCHMARK(BM_ReadWholeFile64K);

} // namespace
