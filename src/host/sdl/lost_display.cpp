// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sdl/lost_display.h"

#include <atomic>

namespace host {

namespace {
std::atomic<bool> g_lost{false};
} // namespace

bool displayLost() { return g_lost.load(); }

// The exchange hands back the old value, so of two racing threads only one gets true.
bool markDisplayLost() { return !g_lost.exchange(true); }

void forgetLostDisplay() { g_lost = false; }

LostDisplayExit& lostDisplayExit() {
  // Per thread, since longjmp may only return into its own thread's stack.
  thread_local LostDisplayExit exit;
  return exit;
}

void leaveLostDisplayCall() {
  LostDisplayExit& exit = lostDisplayExit();
  // Unarmed, `at` is unset or names a frame already left.
  if (exit.armed) std::longjmp(exit.at, 1);
}

} // namespace host
