// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/host_work.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "pc/cpu/clock.h"
#include "pc/sound/mixer.h"

namespace pc {

namespace {

// How often the program thread tops the ring up while the helper works: well within its depth.
constexpr auto REFILL_PERIOD = std::chrono::milliseconds(1);

// One helper for the whole run, started at the first work and given a job at a time: a directory
// walk reads a directory per path name, and a thread for each would cost more than the read.
struct Worker {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable doneSignal;
  const std::function<void()>* job = nullptr;
  bool done = false;
  bool stopping = false;
  std::thread thread;

  void run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wake.wait(guard, [&] { return job != nullptr || stopping; });
      if (stopping) return;
      const std::function<void()>* work = job;
      guard.unlock();
      (*work)();
      guard.lock();
      job = nullptr;
      done = true;
      doneSignal.notify_one();
    }
  }
  ~Worker() {
    if (!thread.joinable()) return;
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
    }
    wake.notify_one();
    thread.join();
  }
};

Worker& worker() {
  static Worker w;
  return w;
}

std::mutex g_callers; // work is handed over one job at a time

} // namespace

void runHostWork(const std::function<void()>& work) {
  // Virtual time keeps every run the same, and with no device ring nothing can run dry.
  if (timeMode() != TimeMode::Real || !mixerRingEnabled()) {
    work();
    return;
  }
  std::lock_guard<std::mutex> caller(g_callers);
  Worker& w = worker();
  std::unique_lock<std::mutex> guard(w.lock);
  if (!w.thread.joinable()) w.thread = std::thread([&w] { w.run(); });
  w.job = &work;
  w.done = false;
  w.wake.notify_one();
  while (!w.done) {
    if (w.doneSignal.wait_for(guard, REFILL_PERIOD, [&] { return w.done; })) break;
    guard.unlock();
    mixerRenderToNow();
    guard.lock();
  }
}

} // namespace pc
