// SPDX-License-Identifier: GPL-2.0-or-later
// The GF1's two timers (UltraSound SDK, 2.6.1.4-5 and 2.10): counts in registers 46h / 47h
// that run up to 256 in steps of 80 and 320 us, started and masked through the AdLib-style pair
// at +8 / +9, with their interrupts enabled by register 45h. Flags are worked out from stored
// expiry times when they are looked at; an event comes only for an enabled interrupt.
#include <algorithm>
#include <cstdint>

#include "pc/sound/gus_state.h"

namespace pc {

namespace {

constexpr TimeNs TIMER1_UNIT_NS = 80 * NS_PER_US;
constexpr TimeNs TIMER2_UNIT_NS = 320 * NS_PER_US;
constexpr uint8_t TIMER_SELECT = 0x04; // the +8 value that makes +9 reach the timers
constexpr uint8_t CONTROL_ENABLE[2] = {0x04, 0x08}; // register 45h

TimeNs period(const GusTimer& t) { return (256 - t.preset) * t.unit_ns; }

void settle(GusTimer& t, int index, TimeNs now) {
  if (!t.running || now < t.nextExpiry_ns) return;
  if (!t.masked) t.flag = true;
  if (g_gus.timerControl & CONTROL_ENABLE[index]) t.pending = true;
  TimeNs p = period(t);
  t.nextExpiry_ns += ((now - t.nextExpiry_ns) / p + 1) * p;
}

void onTimerEvent(void*);

// The earliest expiry whose interrupt is enabled, as a clock event.
void scheduleTimerEvent() {
  GusCard& c = g_gus;
  cancelEvent(c.timerEvent);
  c.timerEvent = NO_EVENT;
  TimeNs soonest = INT64_MAX;
  for (int i = 0; i < 2; ++i) {
    const GusTimer& t = c.timers[i];
    if (t.running && (c.timerControl & CONTROL_ENABLE[i]) && !t.pending) soonest = std::min(soonest, t.nextExpiry_ns);
  }
  if (soonest != INT64_MAX) c.timerEvent = scheduleEvent(soonest, onTimerEvent, nullptr);
}

void onTimerEvent(void*) {
  g_gus.timerEvent = NO_EVENT;
  gusSettleTimers();
  gusUpdateInterrupts();
  scheduleTimerEvent();
}

} // namespace

void gusSettleTimers() {
  TimeNs now = machineTime();
  for (int i = 0; i < 2; ++i) settle(g_gus.timers[i], i, now);
}

void gusTimersReset() {
  GusCard& c = g_gus;
  c.timerControl = 0;
  c.timers = {};
  c.timers[0].unit_ns = TIMER1_UNIT_NS;
  c.timers[1].unit_ns = TIMER2_UNIT_NS;
  scheduleTimerEvent();
}

// Register 45h: an interrupt whose enable is cleared is no longer pending (the SDK's handler
// acknowledges a timer by turning its enable off and on again).
void gusWriteTimerControl(uint8_t value) {
  GusCard& c = g_gus;
  gusSettleTimers();
  c.timerControl = value;
  for (int i = 0; i < 2; ++i) {
    if (!(value & CONTROL_ENABLE[i])) c.timers[i].pending = false;
  }
  gusUpdateInterrupts();
  scheduleTimerEvent();
}

void gusWriteTimerCount(int timer, uint8_t value) {
  gusSettleTimers();
  g_gus.timers[timer].preset = value;
}

// +9 after +8 was given 4 (SDK 2.11): bit 7 clears the flags and interrupts and ignores the
// rest; bits 6 and 5 mask timers 1 and 2; bits 0 and 1 start them.
void gusWriteAdlibData(uint8_t value) {
  GusCard& c = g_gus;
  if (c.adlibIndex != TIMER_SELECT) return;
  TimeNs now = machineTime();
  gusSettleTimers();
  if (value & 0x80) {
    for (GusTimer& t : c.timers) t.flag = t.pending = false;
  } else {
    for (int i = 0; i < 2; ++i) {
      GusTimer& t = c.timers[i];
      t.masked = value & (i == 0 ? 0x40 : 0x20);
      bool start = value & (1 << i);
      if (start && !t.running) t.nextExpiry_ns = now + period(t);
      t.running = start;
    }
  }
  gusUpdateInterrupts();
  scheduleTimerEvent();
}

uint8_t gusReadAdlibStatus() {
  gusSettleTimers();
  bool t1 = g_gus.timers[0].flag, t2 = g_gus.timers[1].flag;
  return static_cast<uint8_t>((t1 || t2 ? 0x80 : 0) | (t1 ? 0x40 : 0) | (t2 ? 0x20 : 0));
}

} // namespace pc
