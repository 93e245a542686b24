// SPDX-License-Identifier: GPL-2.0-or-later
// How fast virtual time runs a whole training: the host runs a scripted interval training of 221
// answers (about eleven minutes of machine time) headless, with and without a recording. The FM
// runs switch the UltraSound off, since start-up would otherwise choose its MIDI port before the
// FM chip; the GM runs keep the default machine, whose start-up choice (the UltraSound's MIDI port)
// plays through the built-in synthesizer. times_real_time is machine seconds per wall second,
// per_cpu_second per second of processor time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/run.h"

namespace {

constexpr int ANSWERS = 221;

// The script and the machine time its waits add up to, in milliseconds.
struct Script {
  std::string text;
  double machine_ms = 0;
};

// The interval dialog armed with its defaults, then each exercise played with Enter and answered
// "Unison" in the mouse window once its two tones have sounded.
Script intervalTraining() {
  Script s;
  auto wait = [&s](int ms) {
    s.text += "wait " + std::to_string(ms) + "ms\n";
    s.machine_ms += ms;
  };
  wait(2000);
  s.text += "key i\n";
  wait(300);
  s.text += "key Enter\n";
  wait(500);
  for (int i = 0; i < ANSWERS; ++i) {
    s.text += "key Enter\n";
    wait(2500);
    s.text += "click 227 142\n";
    wait(300);
  }
  s.text += "quit\n";
  return s;
}

enum class Device { Fm, DefaultGm };

void runTraining(benchmark::State& state, Device device, bool record) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vantor_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "drive");
  Script script = intervalTraining();
  std::ofstream(dir / "script.txt") << script.text;
  std::vector<std::string> words = {"vantor", "--headless", "--virtual-time", "--clock", "2026-01-01T10:00:00",
                                    "--install", "--drive", "C=" + (dir / "drive").string(),
                                    "--script", (dir / "script.txt").string()};
  if (device == Device::Fm) words.insert(words.end(), {"--mpu", "none", "--sb", "none", "--gus", "none"});
  if (record) words.insert(words.end(), {"--record", (dir / "sound.wav").string()});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The program's start-up text is not the benchmark's output.
  std::fflush(stdout);
  int savedStdout = dup(STDOUT_FILENO);
  std::FILE* devNull = std::freopen("/dev/null", "w", stdout);
  double wall_s = 0;
  double cpu_s = 0;
  int status = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::clock_t cpuStart = std::clock();
    status = host::runHost(static_cast<int>(argv.size() - 1), argv.data());
    wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu_s += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  }
  std::fflush(stdout);
  dup2(savedStdout, STDOUT_FILENO);
  close(savedStdout);
  (void)devNull;
  std::filesystem::remove_all(dir);
  if (status != 0) state.SkipWithError("the training run failed");
  double machine_s = script.machine_ms / 1000.0 * static_cast<double>(state.iterations());
  state.counters["times_real_time"] = machine_s / wall_s;
  // The same per second of the process's processor time, which a busy host does not distort.
  state.counters["per_cpu_second"] = machine_s / cpu_s;
}

void BM_FmIntervalTrainingRecorded(benchmark::State& state) { runTraining(state, Device::Fm, true); }
void BM_FmIntervalTrainingUnheard(benchmark::State& state) { runTraining(state, Device::Fm, false); }
void BM_GmIntervalTrainingRecorded(benchmark::State& state) { runTraining(state, Device::DefaultGm, true); }
void BM_GmIntervalTrainingUnheard(benchmark::State& state) { runTraining(state, Device::DefaultGm, false); }

} // namespace

BENCHMARK(BM_FmIntervalTrainingRecorded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FmIntervalTrainingUnheard)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GmIntervalTrainingRecorded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GmIntervalTrainingUnheard)->Unit(benchmark::kMillisecond)->Iterations(1);
