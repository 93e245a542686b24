// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC's own costs: a safe point with nothing pending, a port access to a device.
#include <benchmark/benchmark.h>

#include "pc/cpu/cpu.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

pc::MachineConfig virtualMachine() {
  pc::MachineConfig config;
  config.timeMode = pc::TimeMode::Virtual;
  config.headless = true;
  return config;
}

void BM_SafePointNothingPending(benchmark::State& state) {
  pc::buildMachine(virtualMachine());
  for (auto _ : state) pc::safePoint();
  pc::shutdownMachine();
}
BENCHMARK(BM_SafePointNothingPending);

void BM_SafePointNothingPendingRealTime(benchmark::State& state) {
  auto config = virtualMachine();
  config.timeMode = pc::TimeMode::Real;
  pc::buildMachine(config);
  disableInterrupts(); // the timer's ticks must not be delivered into nothing
  for (auto _ : state) pc::safePoint();
  pc::shutdownMachine();
}
BENCHMARK(BM_SafePointNothingPendingRealTime);

// Reading the interrupt controller's mask register: a claimed port, with its safe point and cost.
void BM_PortReadDevice(benchmark::State& state) {
  pc::buildMachine(virtualMachine());
  for (auto _ : state) benchmark::DoNotOptimize(inPort8(0x21));
  pc::shutdownMachine();
}
BENCHMARK(BM_PortReadDevice);

void BM_PortWriteDevice(benchmark::State& state) {
  pc::buildMachine(virtualMachine());
  uint8_t mask = inPort8(0x21);
  for (auto _ : state) outPort8(0x21, mask);
  pc::shutdownMachine();
}
BENCHMARK(BM_PortWriteDevice);

} // namespace
