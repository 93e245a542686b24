// SPDX-License-Identifier: GPL-2.0-or-later
// The processor: the interrupt flag, safe points, the vector table, and the flag model behind the
// processor check.
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"
#include "pc/registers.h"

namespace pc {

enum class CpuClass : uint8_t { I8086, I286, I386, I486 };

void cpuReset(CpuClass cpuClass);

// Interrupts are delivered only here: on entry to any PC interface call while the interrupt flag
// is set. Normally this is one decrement and one test.
void safePointService();
inline void safePoint() {
  if (--g_safePointCountdown <= 0) safePointService();
}

// The program has ended and its stack unwinds to the host: until the next reset no safe point
// runs anything, so neither a handler of the program nor a device event strikes on the way out.
void stopSafePoints();

// A hardware line wants attention: the next safe point looks at the interrupt controllers.
void requestAttention();

// The vector table.
Vector getVector(uint8_t number);
void setVector(uint8_t number, Vector vector);

// The PC's own routines, registered by the device or service that provides them.
using BuiltinService = void (*)(Registers&);
void registerBuiltin(BuiltinRoutine routine, BuiltinService service);

// Something a safe point runs besides events, in order of registration: the audio renderer, the
// mouse driver's event delivery. `deliver` hooks run only while the interrupt flag is set.
using SafePointHook = void (*)();
void addSafePointHook(SafePointHook hook);
void addDeliveryHook(SafePointHook hook);

// Run a program routine as an interrupt handler: interrupt flag clear, restored afterwards.
void runHandler(InterruptHandler handler, Registers& regs);

// The idle wait: a poll that keeps finding nothing lets the machine sleep (real time) or jump
// (virtual time) to the next scheduled event.
void idleUntilNextEvent();

// How many hardware interrupts were delivered so far (tests watch it).
uint64_t deliveredInterrupts();

// Set at the start of every safe point that can deliver, so a test can strike there.
using StrikeHook = void (*)();
void setStrikeHook(StrikeHook hook);

} // namespace pc
