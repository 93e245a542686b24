// SPDX-License-Identifier: GPL-2.0-or-later
// What the sound drivers cost: host time per call, and the machine time each call takes (the
// port accesses a real PC would spend), as counters.
#include <benchmark/benchmark.h>

#include "bench_machine.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "sound/fm_driver.h"
#include "sound/note_interface.h"

namespace {

using bench::benchConfig;

void BM_FmNoteOnAndOff(benchmark::State& state) {
  pc::buildMachine(benchConfig());
  FmInstrument slots[1] = {};
  registerFmInstruments(slots, 1);
  uint8_t note = 40;
  pc::TimeNs start = pc::machineTime();
  for (auto _ : state) {
    noteOn(DEVICE_FM, 0, note, 100);
    noteOff(DEVICE_FM, 0, note, 0);
    note = note == 90 ? 40 : note + 1;
  }
  state.counters["machine_us_per_pair"] =
      static_cast<double>(pc::machineTime() - start) / pc::NS_PER_US / static_cast<double>(state.iterations());
  pc::shutdownMachine();
}
BENCHMARK(BM_FmNoteOnAndOff);

void BM_SpeakerNoteOnAndOff(benchmark::State& state) {
  pc::buildMachine(benchConfig());
  for (auto _ : state) {
    noteOn(DEVICE_SPEAKER, 0, 69, 100);
    noteOff(DEVICE_SPEAKER, 0, 69, 0);
  }
  pc::shutdownMachine();
}
BENCHMARK(BM_SpeakerNoteOnAndOff);

// Panic with the speaker and the FM chip available: 4,096 note-offs.
void BM_AllNotesOffSpeakerAndFm(benchmark::State& state) {
  pc::buildMachine(benchConfig());
  FmInstrument slots[1] = {};
  registerFmInstruments(slots, 1);
  deviceAvailable[DEVICE_SPEAKER] = 1;
  deviceAvailable[DEVICE_FM] = 1;
  pc::TimeNs start = pc::machineTime();
  for (auto _ : state) allNotesOff();
  state.counters["machine_ms_per_panic"] =
      static_cast<double>(pc::machineTime() - start) / pc::NS_PER_MS / static_cast<double>(state.iterations());
  deviceAvailable[DEVICE_FM] = 0;
  pc::shutdownMachine();
}
BENCHMARK(BM_AllNotesOffSpeakerAndFm)->Unit(benchmark::kMillisecond);

} // namespace
