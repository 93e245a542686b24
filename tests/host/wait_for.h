// SPDX-License-Identifier: GPL-2.0-or-later
// Waiting for what another thread or process does: a loaded machine makes it late, never wrong, so
// a test waits for the event itself, with a generous limit, and never a fixed time.
#pragma once
#include <chrono>
#include <thread>

namespace testing_host {

// Asks `event` every `poll` until it answers true (then true) or `limit` has passed (then false).
// `event` may do the work that brings the event on (send a note, pump the port) before it answers.
template <class Event>
bool waitFor(Event event, std::chrono::milliseconds limit, std::chrono::milliseconds poll = std::chrono::milliseconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (event()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(poll);
  }
}

} // namespace testing_host
