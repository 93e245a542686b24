// SPDX-License-Identifier: GPL-2.0-or-later
// What a user waits for when the Load dialog opens on a directory of 970 entries: the listing
// alone (search, sort, drive probe), and the whole dialog opened, listed, drawn and closed by Esc.
// Each reports the host time and, as a counter, the machine time the emulated PC spends.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_screen.h"
#include "files/directory_listing.h"
#include "files/load_dialog.h"
#include "files/paths.h"
#include "machine/dos_memory.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

namespace fs = std::filesystem;

constexpr int ENTRY_COUNT = 970;

// Drive C: holding C:\BIG with 968 CRD files, which with "." and ".." are 970 entries, on a PC in
// mode 12h with the pointer shown.
struct BigDirectory {
  std::string path;
  BigDirectory() {
    std::string pattern = (fs::temp_directory_path() / "vantor-files-bench-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    fs::create_directory(fs::path(path) / "BIG");
    for (int i = 0; i < ENTRY_COUNT - 2; ++i) {
      char name[16];
      // Host order is not name order, so the sort has work to do.
      std::snprintf(name, sizeof name, "F%04d.CRD", (i * 389) % (ENTRY_COUNT - 2));
      std::ofstream(fs::path(path) / "BIG" / name) << "x";
    }
    pc::MachineConfig config;
    config.timeMode = pc::TimeMode::Virtual;
    config.headless = true;
    config.drives['C'] = path;
    pc::buildMachine(config);
    bench::prepareScreen();
  }
  ~BigDirectory() {
    pc::shutdownMachine();
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void reportMachineTime(benchmark::State& state, pc::TimeNs start) {
  double machineMs = static_cast<double>(pc::machineTime() - start) / pc::NS_PER_MS;
  state.counters["machine_ms"] = benchmark::Counter(machineMs, benchmark::Counter::kAvgIterations);
}

void BM_ListDirectoryOf970Entries(benchmark::State& state) {
  BigDirectory big;
  FarPointer block = dosAllocate(sizeof(DirectoryListing));
  auto* listing = reinterpret_cast<DirectoryListing*>(farToHost(block));
  pc::TimeNs start = pc::machineTime();
  for (auto _ : state) {
    char directory[PATH_BUFFER] = "c:\\big";
    if (!buildDirectoryListing(*listing, directory, "CRD", true, SORT_BY_NAME) ||
        listing->directoryCount + listing->fileCount != ENTRY_COUNT)
      state.SkipWithError("the listing is not the 970 entries");
  }
  reportMachineTime(state, start);
  dosFree(block);
}
BENCHMARK(BM_ListDirectoryOf970Entries)->Unit(benchmark::kMillisecond);

void BM_OpenLoadDialogOn970EntriesAndEsc(benchmark::State& state) {
  BigDirectory big;
  pc::KeyCode esc;
  pc::keyCodeForName("Esc", esc);
  pc::TimeNs start = pc::machineTime();
  for (auto _ : state) {
    pc::pushKey(esc);
    char path[PATH_BUFFER];
    if (openLoadDialog(path, "c:\\big", "CRD", true, SORT_BY_NAME)) state.SkipWithError("a file was chosen");
  }
  reportMachineTime(state, start);
}
BENCHMARK(BM_OpenLoadDialogOn970EntriesAndEsc)->Unit(benchmark::kMillisecond);

} // namespace
