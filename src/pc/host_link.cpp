// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/host_link.h"

#include <chrono>
#include <thread>

namespace pc {

namespace {
void nothing() {}
void sleepFor(TimeNs max_ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(max_ns)); }
const Frontend* g_frontend = &NULL_FRONTEND;
} // namespace

const Frontend NULL_FRONTEND = {"null", nothing, sleepFor, nothing};

void setFrontend(const Frontend* f) { g_frontend = f ? f : &NULL_FRONTEND; }
const Frontend& frontend() { return *g_frontend; }

void hostIdleWait(TimeNs max_ns) {
  // A front end's wait ends when a host event arrives; the cap is only a safety net for one that
  // misses an event, and at a tenth of a second it does not add wake-ups to an idle machine,
  // whose timer ticks come more often (and its sound renders, unless the mixer rests).
  constexpr TimeNs MAX_SLEEP_NS = 100 * NS_PER_MS;
  g_frontend->idleWait(max_ns < MAX_SLEEP_NS ? max_ns : MAX_SLEEP_NS);
}

} // namespace pc
