// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/host_work.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pc/clock.h"
#include "pc/mixer.h"

namespace pc {

namespace {

// How often the program thread tops the ring up while the helper works: well within its depth.
constexpr auto REFILL_PERIOD = std::chrono::milliseconds(1);

} // namespace

void runHostWork(const std::function<void()>& work) {
  // Virtual time keeps every run the same, and with no device ring nothing can run dry.
  if (timeMode() != TimeMode::Real || !mixerRingEnabled()) {
    work();
    return;
  }
  std::mutex lock;
  std::condition_variable doneSignal;
  bool done = false;
  std::thread helper([&] {
    work();
    std::lock_guard<std::mutex> guard(lock);
    done = true;
    doneSignal.notify_one();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    while (!done) {
      if (doneSignal.wait_for(guard, REFILL_PERIOD, [&] { return done; })) break;
      guard.unlock();
      mixerRenderToNow();
      guard.lock();
    }
  }
  helper.join();
}

} // namespace pc
