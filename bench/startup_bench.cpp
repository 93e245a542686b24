// SPDX-License-Identifier: GPL-2.0-or-later
// Wall time from the program's start to its main screen's first frame, run as a user runs it in
// real time: with the UltraSound (both samples uploaded into its memory at start-up) and without.
// The counter first_frame_ms is the host's own trace line (VANTOR_TRACE_STARTUP=1).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path vantorExecutable() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path() / "vantor";
}

// One start on a fresh drive C:; the milliseconds of the trace line, or -1.
double firstFrame_ms(const std::vector<std::string>& extraWords) {
  std::string pattern = (fs::temp_directory_path() / "vantor-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return -1;
  fs::path drive = pattern;
  std::ofstream(drive / "script") << "wait 500ms\nquit\n";
  std::vector<std::string> words = {vantorExecutable().string(), "--headless", "--install",
                                    "--drive", "C=" + drive.string(), "--script", (drive / "script").string()};
  words.insert(words.end(), extraWords.begin(), extraWords.end());
  pid_t pid = fork();
  if (pid == 0) {
    std::freopen((drive / "stderr").c_str(), "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    setenv("VANTOR_TRACE_STARTUP", "1", 1);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(drive / "stderr");
  std::string err((std::istreambuf_iterator<char>(in)), {});
  fs::remove_all(drive);
  double ms = -1;
  size_t at = err.find("first main-screen frame at ");
  if (at != std::string::npos) std::sscanf(err.c_str() + at, "first main-screen frame at %lf", &ms);
  return ms;
}

void run(benchmark::State& state, const std::vector<std::string>& words) {
  double total = 0;
  int runs = 0;
  for (auto _ : state) {
    double ms = firstFrame_ms(words);
    if (ms < 0) {
      state.SkipWithError("no first-frame line from build/vantor");
      break;
    }
    total += ms;
    ++runs;
  }
  state.counters["first_frame_ms"] = runs ? total / runs : 0;
}

void BM_StartupWithUltraSoundSamples(benchmark::State& state) { run(state, {}); }
BENCHMARK(BM_StartupWithUltraSoundSamples)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StartupWithoutUltraSound(benchmark::State& state) { run(state, {"--gus", "none"}); }
BENCHMARK(BM_StartupWithoutUltraSound)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
