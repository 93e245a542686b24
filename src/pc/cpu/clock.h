// SPDX-License-Identifier: GPL-2.0-or-later
// The machine clock and its one event scheduler.
//
// Real time follows the host's monotonic clock; virtual time advances only as the program works
// (a fixed cost per port access and per service call) and jumps to the next event when the
// program waits.
#pragma once
#include <cstdint>

namespace pc {

using TimeNs = int64_t;
constexpr TimeNs NS_PER_US = 1000;
constexpr TimeNs NS_PER_MS = 1000000;
constexpr TimeNs NS_PER_S = 1000000000;

// What the program's work costs in virtual time.
constexpr TimeNs PORT_ACCESS_COST_NS = 1000;  // one ISA bus cycle
constexpr TimeNs SERVICE_CALL_COST_NS = 2000; // an INT into the BIOS, DOS or a driver
constexpr TimeNs VIDEO_ACCESS_COST_NS = 250;  // a display memory byte

enum class TimeMode : uint8_t { Real, Virtual };

using EventCallback = void (*)(void* data);
constexpr int NO_EVENT = -1;

void clockReset(TimeMode mode);
TimeMode timeMode();

// The current machine time. In real time this reads the host clock.
TimeNs machineTime();
// The machine time as of the last safe point; cheap, for devices that need no finer grain.
TimeNs lastKnownTime();

// Virtual time: charge the cost of some work. Real time: nothing.
void chargeTime(TimeNs cost_ns);

// Events: a min-heap of (time, callback, data) that never drops one: it starts with room for more
// than the devices keep pending and grows past that. An id cancels an event.
int scheduleEvent(TimeNs at_ns, EventCallback callback, void* data);
void cancelEvent(int id);
TimeNs nextEventTime(); // INT64_MAX when nothing is scheduled

// Runs every event due at the current machine time, in time order. Returns how many ran.
int runDueEvents();

// Virtual time: move the clock forward to `at_ns` (never backwards). Real time: sleep until then
// (the idle wait; returns early when the host has something to say).
void advanceTo(TimeNs at_ns);

// Counts down at every safe point; at zero the safe point does its work (events due, host
// events, interrupts to deliver). Anything that needs attention sets it to 0.
extern int g_safePointCountdown;

} // namespace pc
