// SPDX-License-Identifier: GPL-2.0-or-later
// What sound costs: rendering one second of audio (core_fraction: seconds of one core per second
// of sound), and in real time the delay from a port write to the frame's hand-over to the audio
// device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench_machine.h"
#include "pc/cpu/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/host_work.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"

namespace {

using bench::benchConfig;

void oplWrite(uint8_t reg, uint8_t value) {
  outPort8(0x388, reg);
  outPort8(0x389, value);
}

// Nine voices, each a two-operator FM note with vibrato and tremolo, held.
void soundNineOplVoices() {
  const uint8_t operators[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
  oplWrite(0x01, 0x20);
  oplWrite(0xBD, 0xC0);
  for (int c = 0; c < 9; ++c) {
    uint8_t op = operators[c];
    oplWrite(0x20 + op, 0xE1);
    oplWrite(0x23 + op, 0xE1);
    oplWrite(0x40 + op, 0x10);
    oplWrite(0x43 + op, 0x00);
    oplWrite(0x60 + op, 0xF2);
    oplWrite(0x63 + op, 0xF2);
    oplWrite(0x80 + op, 0x24);
    oplWrite(0x83 + op, 0x24);
    oplWrite(0xE0 + op, static_cast<uint8_t>(c & 3));
    oplWrite(0xC0 + c, 0x0C);
    uint16_t fnumber = static_cast<uint16_t>(363 + 36 * c);
    oplWrite(0xA0 + c, fnumber & 0xFF);
    oplWrite(0xB0 + c, static_cast<uint8_t>(0x20 | (4 << 2) | (fnumber >> 8)));
  }
}

void speakerOn(uint16_t divisor) {
  outPort8(0x43, 0xB6);
  outPort8(0x42, divisor & 0xFF);
  outPort8(0x42, divisor >> 8);
  outPort8(0x61, inPort8(0x61) | 0x03);
}

enum class Sounding { Nothing, Speaker, OplNineVoices };

void renderOneSecond(benchmark::State& state, Sounding what) {
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  bench::listen();
  if (what == Sounding::Speaker) speakerOn(2712);
  if (what == Sounding::OplNineVoices) soundNineOplVoices();
  pc::TimeNs t = pc::machineTime();
  for (auto _ : state) {
    t += pc::NS_PER_S;
    pc::advanceTo(t);
    pc::mixerRenderToNow();
  }
  state.counters["core_fraction"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  pc::shutdownMachine();
}

void BM_RenderSecondOfSilence(benchmark::State& state) { renderOneSecond(state, Sounding::Nothing); }
void BM_RenderSecondOfSpeaker(benchmark::State& state) { renderOneSecond(state, Sounding::Speaker); }
void BM_RenderSecondOfOplNineVoices(benchmark::State& state) { renderOneSecond(state, Sounding::OplNineVoices); }

BENCHMARK(BM_RenderSecondOfSilence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSecondOfSpeaker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderSecondOfOplNineVoices)->Unit(benchmark::kMillisecond);

using HostClock = std::chrono::steady_clock;

// A stand-in for the SDL callback: every device buffer's worth of time it takes one buffer from
// the ring and notes when the first sound reached it.
struct DeviceThread {
  size_t buffer_frames;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> firstSound_ns{0}; // host time of the hand-over with the first sound
  std::thread thread;

  void start() {
    thread = std::thread([this] {
      std::vector<int16_t> buffer(2 * buffer_frames);
      auto period = std::chrono::nanoseconds(pc::NS_PER_S * buffer_frames / pc::mixerRate_hz());
      auto next = HostClock::now() + period;
      while (!stop.load()) {
        std::this_thread::sleep_until(next);
        next += period;
        pc::mixerRingRead(buffer.data(), buffer_frames);
        bool sound = std::any_of(buffer.begin(), buffer.end(), [](int16_t s) { return s != 0; });
        if (sound && firstSound_ns.load() == 0) firstSound_ns.store(HostClock::now().time_since_epoch().count());
      }
    });
  }
};

constexpr size_t DEVICE_BUFFER_FRAMES = 256; // what the SDL device asks for

// A real-time machine whose ring is as deep as the SDL front end makes it.
void buildWithDeviceRing() {
  pc::buildMachine(benchConfig(pc::TimeMode::Real));
  size_t period_frames = static_cast<size_t>(pc::mixerFrameAt(pc::MIXER_RENDER_PERIOD_NS));
  pc::mixerEnableRing(DEVICE_BUFFER_FRAMES + period_frames + pc::mixerRate_hz() / 1000);
}

// The program idling as in a keyboard poll.
void idleFor(pc::TimeNs ns) {
  pc::TimeNs until = pc::machineTime() + ns;
  while (pc::machineTime() < until) {
    pc::idleUntilNextEvent();
    inPort8(0x80);
  }
}

// The program idles as in a keyboard poll; the speaker opens; how long until the device has it.
void BM_PortWriteToDeviceBuffer(benchmark::State& state) {
  buildWithDeviceRing();
  DeviceThread device{DEVICE_BUFFER_FRAMES};
  device.start();
  idleFor(100 * pc::NS_PER_MS);
  std::vector<double> latencies_ms;
  for (auto _ : state) {
    device.firstSound_ns.store(0);
    // Writes fall anywhere between two renders and two device buffers.
    idleFor((7 + latencies_ms.size() % 5) * pc::NS_PER_MS + 371 * pc::NS_PER_US * (latencies_ms.size() % 7));
    int64_t written = HostClock::now().time_since_epoch().count();
    speakerOn(2712);
    while (device.firstSound_ns.load() == 0) {
      pc::idleUntilNextEvent();
      inPort8(0x80);
    }
    latencies_ms.push_back((device.firstSound_ns.load() - written) / 1e6);
    outPort8(0x61, inPort8(0x61) & 0xFC);
    idleFor(30 * pc::NS_PER_MS);
  }
  device.stop.store(true);
  device.thread.join();
  pc::mixerDisableRing();
  std::sort(latencies_ms.begin(), latencies_ms.end());
  if (!latencies_ms.empty()) {
    double sum = 0;
    for (double l : latencies_ms) sum += l;
    state.counters["mean_ms"] = sum / latencies_ms.size();
    state.counters["p95_ms"] = latencies_ms[latencies_ms.size() * 95 / 100];
    state.counters["max_ms"] = latencies_ms.back();
  }
  pc::MixerRingStats stats = pc::mixerRingStats();
  state.counters["underrun_frames"] = static_cast<double>(stats.underrun_frames);
  pc::shutdownMachine();
}

BENCHMARK(BM_PortWriteToDeviceBuffer)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tone plays while the program thread stalls for 50 ms, ten times: in a slow host call run as
// host work (argument 1, as a file's fsync or a directory scan runs), or on the program thread
// itself (argument 0, for comparison). underrun_frames counts the silence the device got.
void BM_FiftyMsStalls(benchmark::State& state) {
  bool asHostWork = state.range(0) == 1;
  buildWithDeviceRing();
  DeviceThread device{DEVICE_BUFFER_FRAMES};
  device.start();
  speakerOn(2712);
  idleFor(100 * pc::NS_PER_MS);
  uint64_t before = pc::mixerRingStats().underrun_frames;
  auto stall = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      if (asHostWork) pc::runHostWork(stall);
      else stall();
      idleFor(20 * pc::NS_PER_MS);
    }
  }
  state.counters["underrun_frames"] = static_cast<double>(pc::mixerRingStats().underrun_frames - before);
  device.stop.store(true);
  device.thread.join();
  pc::mixerDisableRing();
  pc::shutdownMachine();
}

BENCHMARK(BM_FiftyMsStalls)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
