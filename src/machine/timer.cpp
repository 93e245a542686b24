// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/timer.h"

#include "pc/pc.h"

TimerTable timerTable;

namespace {

Vector savedTimerVector;
volatile uint8_t waitFlag;

void timerHandler(Registers&) {
  // The count is read again before every entry: a callback may not add, but removal shifts.
  for (uint8_t i = 0; i < timerTable.count; ++i) {
    TimerEntry& e = timerTable.entries[i];
    if (e.repeats == 0) continue;
    if (e.countdown != 0) {
      --e.countdown;
      continue;
    }
    e.callback(e.argument);
    e.countdown = e.period;
    if (e.repeats != 0xFFFF) --e.repeats;
    --e.countdown;
  }
  outPort8(0x20, 0x20);
  // The previous handler is not called: the BIOS tick count stands still meanwhile.
}

void waitCallback(uint16_t) { waitFlag = 1; }

} // namespace

void installTimerService() {
  Registers r;
  r.ax = 0x3508;
  callInterrupt(0x21, r);
  savedTimerVector = r.vector;
  Registers s;
  s.ax = 0x2508;
  s.vector = Vector{timerHandler};
  callInterrupt(0x21, s);
}

void removeTimerService() {
  Registers r;
  r.ax = 0x2508;
  r.vector = savedTimerVector;
  callInterrupt(0x21, r);
}

bool addTimer(TimerCallback callback, uint16_t argument, uint16_t period, uint16_t repeats) {
  if (timerTable.count >= TIMER_SLOTS) return false;
  // The slot is complete before the count makes it visible to the handler.
  TimerEntry& e = timerTable.entries[timerTable.count];
  e.callback = callback;
  e.argument = argument;
  e.period = period;
  e.countdown = period;
  e.repeats = repeats;
  timerTable.count = timerTable.count + 1;
  return true;
}

bool removeTimer(TimerCallback callback) {
  uint8_t count = timerTable.count;
  uint8_t found = 0;
  while (found < count && timerTable.entries[found].callback != callback) ++found;
  if (found == count) return false;
  disableInterrupts();
  for (uint8_t i = found; i + 1 < count; ++i) timerTable.entries[i] = timerTable.entries[i + 1];
  timerTable.count = count - 1;
  enableInterrupts();
  return true;
}

bool timerPending(TimerCallback callback) {
  for (uint8_t i = 0; i < timerTable.count; ++i) {
    if (timerTable.entries[i].callback == callback && timerTable.entries[i].repeats != 0) return true;
  }
  return false;
}

void waitTicks(uint16_t ticks) {
  waitFlag = 0;
  if (!addTimer(waitCallback, 0, ticks, 1)) return;
  while (waitFlag == 0) waitForInterrupt();
  removeTimer(waitCallback);
}
