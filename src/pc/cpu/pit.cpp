// SPDX-License-Identifier: GPL-2.0-or-later
// Intel 8254: control word at 43h (SC1-0, RW1-0, M2-0, BCD), counters at 40h-42h with the
// low-then-high byte flip-flop. Counts are worked out from the time the counter was loaded.
#include "pc/cpu/pit.h"

#include <array>

#include "pc/cpu/pic.h"
#include "pc/cpu/ports.h"

namespace pc {

namespace {

struct Counter {
  uint8_t mode = 3;
  uint8_t access = 3;    // 1 low byte, 2 high byte, 3 low then high
  bool writeHigh = false; // the flip-flop: next byte written is the high one
  bool readHigh = false;
  uint16_t pendingLow = 0;
  uint32_t divisor = 65536;
  TimeNs loaded_ns = 0;
  bool latched = false;
  uint16_t latch = 0;
};

struct Pit {
  std::array<Counter, 3> counters{};
  uint8_t port61 = 0;
  uint64_t tickNumber = 0;  // channel 0 periods since `epoch_ns`
  TimeNs epoch_ns = 0;
  int tickEvent = NO_EVENT;
  void (*speakerListener)() = nullptr;
};

Pit g_pit;

TimeNs periodStart(uint64_t n, uint32_t divisor) {
  return static_cast<TimeNs>((static_cast<__int128>(n) * divisor * NS_PER_S) / PIT_CLOCK_HZ);
}

void scheduleTick();

void onTick(void*) {
  g_pit.tickEvent = NO_EVENT;
  ++g_pit.tickNumber;
  raiseIrq(0);
  scheduleTick();
}

void scheduleTick() {
  const Counter& c = g_pit.counters[0];
  g_pit.tickEvent =
      scheduleEvent(g_pit.epoch_ns + periodStart(g_pit.tickNumber + 1, c.divisor), onTick, nullptr);
}

uint16_t currentCount(const Counter& c) {
  TimeNs elapsed = lastKnownTime() - c.loaded_ns;
  uint64_t pulses = static_cast<uint64_t>((static_cast<__int128>(elapsed) * PIT_CLOCK_HZ) / NS_PER_S);
  uint32_t period = c.divisor;
  // Mode 3 counts down by two, twice per period.
  uint32_t step = c.mode == 3 ? 2 : 1;
  uint32_t within = static_cast<uint32_t>((pulses * step) % period);
  return static_cast<uint16_t>(period - within);
}

void notifySpeaker(int channel) {
  if (channel == 2 && g_pit.speakerListener) g_pit.speakerListener();
}

void loadCounter(int channel, uint32_t value) {
  notifySpeaker(channel);
  Counter& c = g_pit.counters[channel];
  c.divisor = value == 0 ? 65536 : value;
  c.loaded_ns = machineTime();
  if (channel == 0) {
    cancelEvent(g_pit.tickEvent);
    g_pit.epoch_ns = c.loaded_ns;
    g_pit.tickNumber = 0;
    scheduleTick();
  }
}

void writeCounter(void*, uint16_t port, uint8_t value) {
  int channel = port - 0x40;
  Counter& c = g_pit.counters[channel];
  switch (c.access) {
  case 1: loadCounter(channel, value); break;
  case 2: loadCounter(channel, static_cast<uint32_t>(value) << 8); break;
  default:
    if (!c.writeHigh) {
      c.pendingLow = value;
      c.writeHigh = true;
    } else {
      c.writeHigh = false;
      loadCounter(channel, c.pendingLow | (static_cast<uint32_t>(value) << 8));
    }
  }
}

uint8_t readCounter(void*, uint16_t port) {
  Counter& c = g_pit.counters[port - 0x40];
  uint16_t count = c.latched ? c.latch : currentCount(c);
  uint8_t result;
  switch (c.access) {
  case 1: result = count & 0xFF; c.latched = false; break;
  case 2: result = count >> 8; c.latched = false; break;
  default:
    result = c.readHigh ? count >> 8 : count & 0xFF;
    if (c.readHigh) c.latched = false;
    c.readHigh = !c.readHigh;
  }
  return result;
}

void write43(void*, uint16_t, uint8_t value) {
  int channel = value >> 6;
  if (channel == 3) return; // read-back command: not used by a real-mode program of this kind
  Counter& c = g_pit.counters[channel];
  uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    c.latched = true;
    c.latch = currentCount(c);
    return;
  }
  notifySpeaker(channel);
  c.access = access;
  c.mode = (value >> 1) & 7;
  if (c.mode > 5) c.mode -= 4; // 6 and 7 are aliases of 2 and 3
  c.writeHigh = false;
  c.readHigh = false;
}

// Channel 2's output for port 61h bit 5: a square wave in mode 3, high otherwise.
bool channel2Output() {
  const Counter& c = g_pit.counters[2];
  if (!(g_pit.port61 & 1) || c.mode != 3) return true;
  return currentCount(c) > c.divisor / 2;
}

uint8_t read61(void*, uint16_t) {
  // Bit 4 toggles with every memory refresh (about 15 us), which programs use for short delays.
  bool refresh = (lastKnownTime() / 15085) & 1;
  return static_cast<uint8_t>((g_pit.port61 & 0x0F) | (refresh ? 0x10 : 0) | (channel2Output() ? 0x20 : 0));
}

void write61(void*, uint16_t, uint8_t value) {
  if ((value ^ g_pit.port61) & 0x03) {
    notifySpeaker(2);
    if ((value & 1) && !(g_pit.port61 & 1)) g_pit.counters[2].loaded_ns = machineTime();
  }
  g_pit.port61 = value;
}

} // namespace

void pitInit() {
  g_pit = Pit{};
  for (uint16_t port = 0x40; port <= 0x42; ++port) claimPort(port, readCounter, writeCounter);
  claimPort(0x43, nullptr, write43);
  claimPort(0x61, read61, write61);
  g_pit.epoch_ns = 0;
  scheduleTick();
}

TimeNs tickTime(uint64_t n) { return periodStart(n, 65536); }
uint64_t ticksSinceStart() { return g_pit.tickNumber; }

SpeakerState speakerState() {
  const Counter& c = g_pit.counters[2];
  return SpeakerState{c.mode, c.divisor, (g_pit.port61 & 1) != 0, (g_pit.port61 & 2) != 0, c.loaded_ns};
}

void setSpeakerListener(void (*beforeChange)()) { g_pit.speakerListener = beforeChange; }

} // namespace pc
