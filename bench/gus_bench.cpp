// SPDX-License-Identifier: GPL-2.0-or-later
// What the UltraSound costs: rendering one second with 14 looping voices and with the card idle
// (core_fraction: seconds of one core per second of sound), and uploading card memory by DMA, in
// virtual time (host time only) and in real time (the wall time a program's upload takes).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_machine.h"
#include "pc/cpu/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/machine.h"
#include "pc/cpu/memory.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"

namespace {

constexpr uint16_t BASE = 0x240;

pc::MachineConfig benchConfig(pc::TimeMode mode, uint16_t gusPort = BASE) {
  pc::MachineConfig config = bench::benchConfig(mode);
  config.gusPort = gusPort;
  return config;
}

void write8(uint8_t reg, uint8_t value) {
  outPort8(BASE + 0x103, reg);
  outPort8(BASE + 0x105, value);
}
void write16(uint8_t reg, uint16_t value) {
  outPort8(BASE + 0x103, reg);
  outPort16(BASE + 0x104, value);
}
void writeAddress(uint8_t high, uint32_t a) {
  write16(high, static_cast<uint16_t>((a >> 7) & 0x1FFF));
  write16(static_cast<uint8_t>(high + 1), static_cast<uint16_t>((a & 0x7F) << 9));
}

void startCard() {
  write8(0x4C, 0);
  write8(0x4C, 1);
  write8(0x0E, 0xC0 | 13);
  write8(0x4C, 7);
  outPort8(BASE, 0x09);
}

// 14 voices, each looping a 4,000-sample stretch of noise-like data at its own pitch.
void playFourteenVoices() {
  for (uint32_t i = 0; i < 60000; ++i) {
    write16(0x43, static_cast<uint16_t>(i));
    write8(0x44, 0);
    outPort8(BASE + 0x107, static_cast<uint8_t>(std::lround(100 * std::sin(i * 0.05) + 20 * std::sin(i * 0.31))));
  }
  for (int v = 0; v < 14; ++v) {
    outPort8(BASE + 0x102, static_cast<uint8_t>(v));
    uint32_t start = 4000u * v;
    write16(0x01, static_cast<uint16_t>(400 + 97 * v));
    writeAddress(0x02, start);
    writeAddress(0x04, start + 4000);
    writeAddress(0x0A, start);
    write8(0x0C, static_cast<uint8_t>(v));
    write16(0x09, static_cast<uint16_t>(0xC00 << 4));
    write8(0x0D, 0x03);
    write8(0x00, 0x08);
  }
}

void renderOneSecond(benchmark::State& state, uint16_t gusPort, bool play) {
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual, gusPort));
  if (gusPort != 0) startCard();
  if (play) playFourteenVoices();
  pc::TimeNs t = pc::machineTime();
  for (auto _ : state) {
    t += pc::NS_PER_S;
    pc::advanceTo(t);
    pc::runDueEvents();
    pc::mixerRenderToNow();
  }
  state.counters["core_fraction"] =
      benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  pc::shutdownMachine();
}

void BM_GusRenderSecondFourteenVoices(benchmark::State& state) { renderOneSecond(state, BASE, true); }
void BM_GusRenderSecondIdleCard(benchmark::State& state) { renderOneSecond(state, BASE, false); }
void BM_GusRenderSecondNoCard(benchmark::State& state) { renderOneSecond(state, 0, false); }
BENCHMARK(BM_GusRenderSecondFourteenVoices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GusRenderSecondIdleCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GusRenderSecondNoCard)->Unit(benchmark::kMillisecond);

// The DMA end as the program waits for it: the handler on line 5 acknowledges and sets a flag.
volatile bool g_dmaDone = true;
void dmaHandler(Registers&) {
  if (inPort8(BASE + 0x006) & 0x80) {
    outPort8(BASE + 0x103, 0x41);
    inPort8(BASE + 0x105);
    g_dmaDone = true;
  }
  outPort8(0x20, 0x20);
}

void prepareDma() {
  startCard();
  disableInterrupts();
  outPort8(BASE, 0x09);
  outPort8(BASE + 0x00B, 0x41);
  outPort8(BASE, 0x49);
  outPort8(BASE + 0x00B, 0x02);
  outPort8(BASE, 0x09);
  pc::setVector(0x0D, Vector{dmaHandler});
  outPort8(0x21, static_cast<uint8_t>(inPort8(0x21) & ~0x20));
  enableInterrupts();
}

// The program's upload of `length` bytes from physical address `p` to card address `a` on
// channel 1, in pieces that never cross a 64 KiB boundary, each waited for.
void upload(uint32_t p, uint32_t a, uint32_t length) {
  while (length > 0) {
    while (!g_dmaDone) waitForInterrupt();
    g_dmaDone = false;
    uint32_t n = std::min(length, 65536 - (p & 0xFFFF));
    write16(0x42, static_cast<uint16_t>(a >> 4));
    write8(0x41, 0x21);
    outPort8(0x0A, 5);
    outPort8(0x0C, 0);
    outPort8(0x02, static_cast<uint8_t>(p));
    outPort8(0x02, static_cast<uint8_t>(p >> 8));
    outPort8(0x83, static_cast<uint8_t>(p >> 16));
    outPort8(0x0B, 0x49);
    outPort8(0x0C, 0);
    outPort8(0x03, static_cast<uint8_t>(n - 1));
    outPort8(0x03, static_cast<uint8_t>((n - 1) >> 8));
    outPort8(0x0A, 1);
    p += n;
    a += n;
    length -= n;
  }
  while (!g_dmaDone) waitForInterrupt();
}

// 1 MiB of card memory filled from a 64 KiB block of PC memory, sixteen times over.
void BM_GusUploadOneMiB(benchmark::State& state) {
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  prepareDma();
  pc::TimeNs machine_ns = 0;
  for (auto _ : state) {
    pc::TimeNs before = pc::machineTime();
    for (uint32_t a = 0; a < (1u << 20); a += 0x10000) upload(0x20000, a, 0x10000);
    machine_ns += pc::machineTime() - before;
  }
  state.counters["machine_ms_per_MiB"] = static_cast<double>(machine_ns) / pc::NS_PER_MS / static_cast<double>(state.iterations());
  pc::shutdownMachine();
}
BENCHMARK(BM_GusUploadOneMiB)->Unit(benchmark::kMillisecond);

// The program's start-up upload in real time: a 100,000-byte piano at 2F000h and a 130,000-byte
// strings block after it, 230 KB in all; the wall time is what a user waits.
void BM_GusStartupUploadRealTime(benchmark::State& state) {
  pc::buildMachine(benchConfig(pc::TimeMode::Real));
  prepareDma();
  for (auto _ : state) {
    upload(0x2F000, 16, 100000);
    upload(0x50000, 130000 & ~15u, 130000);
  }
  pc::shutdownMachine();
}
BENCHMARK(BM_GusStartupUploadRealTime)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
