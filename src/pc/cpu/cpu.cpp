// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cpu/cpu.h"

#include <array>
#include <chrono>

#include "pc/host_link.h"
#include "pc/pc.h"
#include "pc/cpu/pic.h"

namespace pc {

namespace {

constexpr int MAX_HOOKS = 16;
// In real time a safe point reads the host clock only every so many calls.
constexpr int REAL_TIME_SAFE_POINT_STRIDE = 64;
constexpr TimeNs HOST_POLL_INTERVAL_NS = NS_PER_MS;

struct Cpu {
  CpuClass cpuClass = CpuClass::I486;
  bool interruptFlag = true;
  uint32_t eflags = 0x0202; // the bits of EFLAGS besides IF, as last written
  std::array<Vector, 256> vectors{};
  std::array<BuiltinService, 16> builtins{};
  std::array<SafePointHook, MAX_HOOKS> hooks{};
  int hookCount = 0;
  std::array<SafePointHook, MAX_HOOKS> deliveryHooks{};
  int deliveryHookCount = 0;
  bool inService = false;
  uint64_t delivered = 0;
  uint64_t handlersRun = 0; // program routines run as handlers: hardware lines and driver events
  std::chrono::steady_clock::time_point lastHostPoll{};
  StrikeHook strike = nullptr;
  bool stopped = false;
};

Cpu g_cpu;

void resetCountdown() {
  if (g_cpu.strike) {
    g_safePointCountdown = 0; // a test strikes at every single safe point
    return;
  }
  g_safePointCountdown = timeMode() == TimeMode::Real ? REAL_TIME_SAFE_POINT_STRIDE : 1 << 30;
}

void dispatch(uint8_t number, Registers& regs) {
  Vector v = g_cpu.vectors[number];
  if (v.handler) {
    runHandler(v.handler, regs);
  } else if (v.builtin != BuiltinRoutine::None) {
    BuiltinService service = g_cpu.builtins[static_cast<size_t>(v.builtin)];
    if (service) service(regs);
  }
}

// One interrupt per safe point: the program makes progress between two, even when a test
// raises a line at every single safe point.
void deliverHardwareInterrupt() {
  int vector = picAcknowledge();
  if (vector < 0) return;
  ++g_cpu.delivered;
  Registers regs;
  dispatch(static_cast<uint8_t>(vector), regs);
}

void pollHost() {
  // Headless there is nothing to take, and reading the host clock would be the safe point's
  // largest cost in a virtual-time run.
  if (&frontend() == &NULL_FRONTEND) return;
  auto now = std::chrono::steady_clock::now();
  if (now - g_cpu.lastHostPoll < std::chrono::nanoseconds(HOST_POLL_INTERVAL_NS)) return;
  g_cpu.lastHostPoll = now;
  frontend().pollEvents();
}

} // namespace

void cpuReset(CpuClass cpuClass) {
  g_cpu = Cpu{};
  g_cpu.cpuClass = cpuClass;
  g_cpu.lastHostPoll = std::chrono::steady_clock::now();
  for (auto& v : g_cpu.vectors) v = Vector{};
  g_safePointCountdown = 0;
}

void requestAttention() { g_safePointCountdown = 0; }

void stopSafePoints() { g_cpu.stopped = true; }

void safePointService() {
  if (g_cpu.stopped) {
    g_safePointCountdown = 1 << 30;
    return;
  }
  resetCountdown();
  if (g_cpu.inService) {
    // A handler called from here: run what is due but deliver nothing; the flag is clear anyway.
    runDueEvents();
    return;
  }
  g_cpu.inService = true;
  struct Leave {
    ~Leave() { g_cpu.inService = false; }
  } leave;
  runDueEvents();
  pollHost();
  for (int i = 0; i < g_cpu.hookCount; ++i) g_cpu.hooks[i]();
  if (g_cpu.interruptFlag) {
    if (g_cpu.strike) g_cpu.strike();
    g_cpu.inService = false;
    deliverHardwareInterrupt();
    for (int i = 0; i < g_cpu.deliveryHookCount && g_cpu.interruptFlag; ++i) g_cpu.deliveryHooks[i]();
  }
  // Work that arrived while we were busy is looked at on the next safe point.
  if (picPending() && g_cpu.interruptFlag) g_safePointCountdown = 0;
}

Vector getVector(uint8_t number) { return g_cpu.vectors[number]; }
void setVector(uint8_t number, Vector vector) { g_cpu.vectors[number] = vector; }

void registerBuiltin(BuiltinRoutine routine, BuiltinService service) {
  g_cpu.builtins[static_cast<size_t>(routine)] = service;
}

void addSafePointHook(SafePointHook hook) {
  if (g_cpu.hookCount < MAX_HOOKS) g_cpu.hooks[g_cpu.hookCount++] = hook;
}
void addDeliveryHook(SafePointHook hook) {
  if (g_cpu.deliveryHookCount < MAX_HOOKS) g_cpu.deliveryHooks[g_cpu.deliveryHookCount++] = hook;
}

void runHandler(InterruptHandler handler, Registers& regs) {
  bool saved = g_cpu.interruptFlag;
  g_cpu.interruptFlag = false;
  ++g_cpu.handlersRun;
  handler(regs);
  g_cpu.interruptFlag = saved;
  if (saved) requestAttention();
}

void idleUntilNextEvent() {
  TimeNs next = nextEventTime();
  if (timeMode() == TimeMode::Virtual) {
    if (next != INT64_MAX) advanceTo(next);
  } else {
    TimeNs now = machineTime();
    hostIdleWait(next == INT64_MAX ? 20 * NS_PER_MS : next - now);
    g_cpu.lastHostPoll = {};
  }
  requestAttention();
}

uint64_t deliveredInterrupts() { return g_cpu.delivered; }
void setStrikeHook(StrikeHook hook) { g_cpu.strike = hook; }

} // namespace pc

using namespace pc;

void disableInterrupts() {
  safePoint();
  g_cpu.interruptFlag = false;
}

void enableInterrupts() {
  g_cpu.interruptFlag = true;
  requestAttention();
  safePoint();
}

bool interruptsEnabled() { return g_cpu.interruptFlag; }

void callInterrupt(uint8_t number, Registers& regs) {
  safePoint();
  chargeTime(SERVICE_CALL_COST_NS);
  dispatch(number, regs);
}

void waitForInterrupt() {
  // Any program routine run counts, so a mouse driver's event handler ends the wait as a
  // hardware interrupt does.
  uint64_t before = g_cpu.handlersRun;
  uint64_t deliveredBefore = g_cpu.delivered;
  safePoint();
  // Quirk: hlt with interrupts off would stop a real PC for good; here it waits for one event.
  bool once = !g_cpu.interruptFlag;
  while (g_cpu.handlersRun == before && g_cpu.delivered == deliveredBefore && !g_cpu.stopped) {
    TimeNs next = nextEventTime();
    if (next == INT64_MAX) next = machineTime() + 20 * NS_PER_MS;
    advanceTo(next);
    requestAttention();
    safePoint();
    if (once) break;
  }
}

// The flag model: which bits each processor class lets software change.
void writeFlags16(uint16_t value) {
  safePoint();
  uint32_t v = (g_cpu.eflags & 0xFFFF0000u) | value;
  g_cpu.eflags = v | 0x0002;
  g_cpu.interruptFlag = (value & 0x0200) != 0;
}

uint16_t readFlags16() {
  safePoint();
  uint16_t v = static_cast<uint16_t>((g_cpu.eflags & 0x7FD5) | 0x0002);
  if (g_cpu.interruptFlag) v |= 0x0200;
  switch (g_cpu.cpuClass) {
  case CpuClass::I8086: v |= 0xF000; break;             // bits 12-15 always read 1
  case CpuClass::I286: v &= 0x0FFF; break;              // real mode: IOPL and NT always 0
  case CpuClass::I386:
  case CpuClass::I486: break;
  }
  return v;
}

void writeFlags32(uint32_t value) {
  safePoint();
  if (g_cpu.cpuClass == CpuClass::I386) value &= ~0x40000u; // no alignment-check flag
  g_cpu.eflags = (value & 0x00047FD5u) | 0x0002;
  g_cpu.interruptFlag = (value & 0x0200) != 0;
}

uint32_t readFlags32() {
  safePoint();
  uint32_t v = g_cpu.eflags;
  if (g_cpu.interruptFlag) v |= 0x0200;
  return v;
}
