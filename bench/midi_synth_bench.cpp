// SPDX-License-Identifier: GPL-2.0-or-later
// What the built-in synthesizer costs: rendering one second of audio (core_fraction: seconds of
// one core per second of sound) idle and with a four-note piano chord sounding, heard (a sink takes
// the frames) and with no one listening; starting it; its first note, which loads the soundfont,
// with the levels in the cache and without; measuring the level of a preset at its first program
// change; and in real time the delay from a note-on byte leaving a port to its first frame handed
// over to the audio device's ring. The levels go to a cache folder of the benchmark's own.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "host/midi/midi_synth.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/midi_cable.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"

namespace {

using bench::benchConfig;

void send(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) pc::midiCableSend(pc::MidiPort::Mpu, b, pc::machineTime());
}

// XDG_CACHE_HOME in a folder of its own for as long as it lives.
struct OwnCache {
  std::string path = (std::filesystem::temp_directory_path() / ("vantor_bench_cache_" + std::to_string(::getpid()))).string();
  OwnCache() { setenv("XDG_CACHE_HOME", path.c_str(), 1); }
  ~OwnCache() { std::filesystem::remove_all(path); }
  void forget() { std::filesystem::remove_all(path); }
};

bool startSynth(benchmark::State& state) {
  std::string error;
  if (host::startMidiSynth("", error)) return true;
  state.SkipWithError(error.c_str());
  return false;
}

constexpr uint8_t CHORD[] = {60, 64, 67, 72};

// Every second the chord is struck again, so four notes sound all the time (and the released
// ones ring on beside them for a moment, as in an exercise).
void renderSeconds(benchmark::State& state, bool chord, bool heard) {
  OwnCache cache;
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  if (!startSynth(state)) return;
  if (heard) bench::listen();
  send({0xB0, 0, 0, 0xB0, 32, 0, 0xC0, 0});
  pc::TimeNs t = pc::machineTime();
  for (auto _ : state) {
    if (chord) {
      for (uint8_t note : CHORD) send({0x80, note, 0});
      for (uint8_t note : CHORD) send({0x90, note, 100});
    }
    t += pc::NS_PER_S;
    pc::advanceTo(t);
    pc::mixerRenderToNow();
  }
  state.counters["core_fraction"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  host::stopMidiSynth();
  pc::shutdownMachine();
}

void BM_SynthSecondIdle(benchmark::State& state) { renderSeconds(state, false, true); }
void BM_SynthSecondFourNoteChord(benchmark::State& state) { renderSeconds(state, true, true); }
void BM_SynthSecondFourNoteChordUnheard(benchmark::State& state) { renderSeconds(state, true, false); }
BENCHMARK(BM_SynthSecondIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthSecondFourNoteChord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SynthSecondFourNoteChordUnheard)->Unit(benchmark::kMillisecond);

// Untimed: the synthesizer stopped and a fresh machine for the next start.
void freshMachine(benchmark::State& state) {
  state.PauseTiming();
  host::stopMidiSynth();
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  state.ResumeTiming();
}

// A fresh FluidSynth for the default GM soundfont, as at every start with a MIDI card; the
// soundfont itself waits for the first note.
void BM_SynthStart(benchmark::State& state) {
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  for (auto _ : state) {
    if (!startSynth(state)) break;
    freshMachine(state);
  }
  pc::shutdownMachine();
}
BENCHMARK(BM_SynthStart)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first note of a run: the default soundfont loads, the piano's samples are read and its
// level is taken from the cache (warm: a run before has measured it) or measured there and then,
// as virtual time does (cold).
void firstNote(benchmark::State& state, bool warm) {
  OwnCache cache;
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  auto pianoNote = [] {
    send({0xB0, 0, 0, 0xB0, 32, 0, 0xC0, 0});
    send({0x90, 60, 100});
  };
  if (warm && startSynth(state)) {
    pianoNote();
    host::stopMidiSynth();
    pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!warm) cache.forget();
    bool started = startSynth(state);
    state.ResumeTiming();
    if (!started) break;
    pianoNote();
    freshMachine(state);
  }
  pc::shutdownMachine();
}
void BM_SynthFirstNoteLevelsKnown(benchmark::State& state) { firstNote(state, true); }
void BM_SynthFirstNoteLevelsMeasured(benchmark::State& state) { firstNote(state, false); }
BENCHMARK(BM_SynthFirstNoteLevelsKnown)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SynthFirstNoteLevelsMeasured)->Unit(benchmark::kMillisecond)->Iterations(5);

// A program change to a preset no channel has played yet, whose level is measured then; the first
// note has loaded the soundfont and measured the strings and program 0.
void BM_SynthProgramChangeToNewPreset(benchmark::State& state) {
  OwnCache cache;
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  if (!startSynth(state)) return;
  send({0x90, 60, 100, 0x80, 60, 0});
  uint8_t program = 0;
  for (auto _ : state) {
    program = program == 127 ? 1 : program + 1;
    if (program == 48) ++program;
    send({0xC0, program});
  }
  host::stopMidiSynth();
  pc::shutdownMachine();
}
BENCHMARK(BM_SynthProgramChangeToNewPreset)->Unit(benchmark::kMillisecond)->Iterations(100);

using HostClock = std::chrono::steady_clock;

// Host time when the first frame with sound is handed over (to the ring and the sinks alike).
struct HandOver {
  HostClock::time_point firstSound{};
  bool waiting = false;
};
HandOver g_handOver;

void watchFrames(void*, const int16_t* stereo, size_t frames) {
  if (!g_handOver.waiting) return;
  if (std::any_of(stereo, stereo + 2 * frames, [](int16_t s) { return s != 0; })) {
    g_handOver.firstSound = HostClock::now();
    g_handOver.waiting = false;
  }
}

// Real time, with the ring at the depth the SDL device uses: a note-on leaves the MPU-401 while
// the program idles as in a keyboard poll. Measured: the byte to the hand-over of its first
// frame with sound. The frame then reaches the device buffer once the frames ahead of it in the
// ring have been taken: at most ring_ms more, which total_max_ms adds.
void BM_NoteOnToDeviceRing(benchmark::State& state) {
  OwnCache cache;
  pc::buildMachine(benchConfig(pc::TimeMode::Real));
  if (!startSynth(state)) return;
  constexpr size_t BUFFER_FRAMES = 256; // what the SDL device asks for
  size_t period_frames = static_cast<size_t>(pc::mixerFrameAt(pc::MIXER_RENDER_PERIOD_NS));
  size_t ring_frames = BUFFER_FRAMES + period_frames + pc::mixerRate_hz() / 1000;
  pc::mixerEnableRing(ring_frames);
  pc::mixerAddSink(watchFrames, nullptr);
  // Nothing reads the ring here: it is kept from overflowing by hand.
  std::vector<int16_t> drain(2 * 16384);
  auto idleFor = [&](pc::TimeNs ns) {
    pc::TimeNs until = pc::machineTime() + ns;
    while (pc::machineTime() < until) {
      pc::idleUntilNextEvent();
      inPort8(0x80);
      pc::mixerRingRead(drain.data(), pc::mixerRingDepth_frames());
    }
  };
  send({0xC0, 0});
  idleFor(100 * pc::NS_PER_MS);
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    // Bytes fall anywhere between two renders and two of FluidSynth's blocks.
    idleFor((7 + latencies_ms.size() % 5) * pc::NS_PER_MS + 371 * pc::NS_PER_US * (latencies_ms.size() % 7));
    g_handOver.waiting = true;
    HostClock::time_point sent = HostClock::now();
    send({0x90, 60, 100});
    while (g_handOver.waiting) idleFor(100 * pc::NS_PER_US);
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(g_handOver.firstSound - sent).count());
    send({0x80, 60, 0, 0xB0, 120, 0}); // note-off and All Sound Off: silence for the next one
    idleFor(60 * pc::NS_PER_MS);
  }
  std::sort(latencies_ms.begin(), latencies_ms.end());
  if (!latencies_ms.empty()) {
    double sum = 0;
    for (double l : latencies_ms) sum += l;
    double ring_ms = 1000.0 * static_cast<double>(ring_frames) / pc::mixerRate_hz();
    state.counters["mean_ms"] = sum / static_cast<double>(latencies_ms.size());
    state.counters["p95_ms"] = latencies_ms[latencies_ms.size() * 95 / 100];
    state.counters["max_ms"] = latencies_ms.back();
    state.counters["ring_ms"] = ring_ms;
    state.counters["total_max_ms"] = latencies_ms.back() + ring_ms;
  }
  pc::mixerDisableRing();
  host::stopMidiSynth();
  pc::shutdownMachine();
}
BENCHMARK(BM_NoteOnToDeviceRing)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
