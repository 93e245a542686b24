// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cpu/clock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "pc/host_link.h"

namespace pc {

int g_safePointCountdown = 0;

namespace {

struct Event {
  TimeNs at_ns;
  uint64_t order; // ties run in the order they were scheduled
  EventCallback callback;
  void* data;
  int id;
};

// The heap starts with room for this many events, more than the devices ever keep pending at
// once; past it the heap grows rather than drop an event, since a dropped timer tick would stop
// the clock interrupt for good.
constexpr size_t EVENT_CAPACITY = 512;

struct Clock {
  TimeMode mode = TimeMode::Virtual;
  TimeNs now_ns = 0;
  std::chrono::steady_clock::time_point hostStart;
  std::vector<Event> heap;
  uint64_t nextOrder = 0;
  int nextId = 1;
};

Clock g_clock;

bool earlier(const Event& a, const Event& b) {
  return a.at_ns != b.at_ns ? a.at_ns < b.at_ns : a.order < b.order;
}

void siftUp(size_t i) {
  auto& h = g_clock.heap;
  while (i > 0) {
    size_t parent = (i - 1) / 2;
    if (!earlier(h[i], h[parent])) break;
    std::swap(h[i], h[parent]);
    i = parent;
  }
}

void siftDown(size_t i) {
  auto& h = g_clock.heap;
  for (;;) {
    size_t l = 2 * i + 1, r = l + 1, best = i;
    if (l < h.size() && earlier(h[l], h[best])) best = l;
    if (r < h.size() && earlier(h[r], h[best])) best = r;
    if (best == i) return;
    std::swap(h[i], h[best]);
    i = best;
  }
}

// Takes the event at heap position i out, so that a cancelled event frees its place at once.
Event removeAt(size_t i) {
  auto& h = g_clock.heap;
  Event taken = h[i];
  h[i] = h.back();
  h.pop_back();
  if (i < h.size()) {
    siftUp(i);
    siftDown(i);
  }
  return taken;
}

TimeNs hostNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              g_clock.hostStart)
      .count();
}

void updateDue() {
  if (!g_clock.heap.empty() && g_clock.heap[0].at_ns <= g_clock.now_ns) g_safePointCountdown = 0;
}

} // namespace

void clockReset(TimeMode mode) {
  g_clock = Clock{};
  g_clock.heap.reserve(EVENT_CAPACITY);
  g_clock.mode = mode;
  g_clock.hostStart = std::chrono::steady_clock::now();
  g_safePointCountdown = 0;
}

TimeMode timeMode() { return g_clock.mode; }

TimeNs machineTime() {
  if (g_clock.mode == TimeMode::Real) {
    g_clock.now_ns = std::max(g_clock.now_ns, hostNow());
    updateDue();
  }
  return g_clock.now_ns;
}

TimeNs lastKnownTime() { return g_clock.now_ns; }

void chargeTime(TimeNs cost_ns) {
  if (g_clock.mode != TimeMode::Virtual) return;
  g_clock.now_ns += cost_ns;
  updateDue();
}

int scheduleEvent(TimeNs at_ns, EventCallback callback, void* data) {
  int id = g_clock.nextId++;
  if (g_clock.nextId <= 0) g_clock.nextId = 1;
  g_clock.heap.push_back(Event{at_ns, g_clock.nextOrder++, callback, data, id});
  siftUp(g_clock.heap.size() - 1);
  updateDue();
  return id;
}

void cancelEvent(int id) {
  if (id == NO_EVENT) return;
  for (size_t i = 0; i < g_clock.heap.size(); ++i) {
    if (g_clock.heap[i].id == id) {
      removeAt(i);
      return;
    }
  }
}

TimeNs nextEventTime() { return g_clock.heap.empty() ? INT64_MAX : g_clock.heap[0].at_ns; }

int runDueEvents() {
  int ran = 0;
  TimeNs now = machineTime();
  while (!g_clock.heap.empty() && g_clock.heap[0].at_ns <= now) {
    Event e = removeAt(0);
    e.callback(e.data);
    ++ran;
  }
  updateDue();
  return ran;
}

void advanceTo(TimeNs at_ns) {
  if (g_clock.mode == TimeMode::Virtual) {
    g_clock.now_ns = std::max(g_clock.now_ns, at_ns);
    updateDue();
    return;
  }
  TimeNs wait_ns = at_ns - machineTime();
  if (wait_ns > 0) hostIdleWait(wait_ns);
  machineTime();
}

} // namespace pc
