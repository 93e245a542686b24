// SPDX-License-Identifier: GPL-2.0-or-later
// The timer service: a small table of software timers on the system timer interrupt, and the
// blocking wait that times every tone.
#pragma once
#include <cstdint>

constexpr int TIMER_SLOTS = 30;
constexpr float TICKS_PER_SECOND = 18.2f;

using TimerCallback = void (*)(uint16_t argument);

struct TimerEntry {
  uint16_t period;
  uint16_t repeats; // 0xFFFF: without end; 0: spent
  uint16_t countdown;
  TimerCallback callback;
  uint16_t argument;
};

struct TimerTable {
  TimerEntry entries[TIMER_SLOTS];
  volatile uint8_t count;
};

extern TimerTable timerTable;

void installTimerService();
void removeTimerService();
bool addTimer(TimerCallback callback, uint16_t argument, uint16_t period, uint16_t repeats);
bool removeTimer(TimerCallback callback);
// Whether an entry of `callback` still has calls to come.
bool timerPending(TimerCallback callback);
void waitTicks(uint16_t ticks);
