// SPDX-License-Identifier: GPL-2.0-or-later
// The OPL2 on the port bus. Sound: the core runs at its own 49,716 Hz, brought up to the current
// machine time before every register write, and the mixer pulls its samples through the
// resampler. Timers: worked out from stored expiry times when the status port is read.
//
// [timers]  registers 02h-04h and the status port
// [sound]   native samples, catching up, the mixer source
// [ports]   388h and 389h
#include "pc/sound/opl2.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstring>
#include <vector>

#include "pc/sound/mixer.h"
#include "pc/sound/opl2_core.h"
#include "pc/cpu/ports.h"
#include "pc/sound/resampler.h"

namespace pc {

namespace {

constexpr TimeNs TIMER1_UNIT_NS = 80 * NS_PER_US;
constexpr TimeNs TIMER2_UNIT_NS = 320 * NS_PER_US;
// Quirk: an OPL2 reads bits 1 and 2 of its status as set (an OPL3 reads them clear).
constexpr uint8_t STATUS_FIXED_BITS = 0x06;
constexpr size_t FIFO_CAPACITY = 2048;
constexpr int QUIET_CHECK_SAMPLES = 64;
// The card's output stage: 0.8 dB above the chip's own full scale brings a note at velocity 100
// to the level of the other devices (about -31.5 dB(A)), with nine notes held still below -1 dBFS.
constexpr float SAMPLE_SCALE = 1.1f / 32768.0f;

struct Opl2Timer {
  TimeNs unit_ns = 0;
  uint8_t preset = 0;   // register 02h or 03h: counts up from here to 256
  bool running = false; // register 04h start bit
  bool masked = false;  // register 04h mask bit: an overflow leaves the flag alone
  bool flag = false;
  TimeNs nextExpiry_ns = 0;
};

struct Opl2 {
  Opl2Core core;
  uint8_t address = 0;
  std::array<Opl2Timer, 2> timers;
  // Native samples already due on the timeline but not yet taken by the resampler.
  std::array<float, FIFO_CAPACITY> fifo;
  size_t fifoStart = 0;
  size_t fifoCount = 0;
  uint64_t generated = 0; // native samples made since the machine started
  bool quiet = true;
  int untilQuietCheck = 0;
  bool frozen = false; // the core stood still while it had sound that no one heard
  Resampler resampler;
  std::vector<float> input;
  std::vector<float> output;
};

Opl2 g_opl2;

// [timers]

TimeNs timerPeriod(const Opl2Timer& t) { return (256 - t.preset) * t.unit_ns; }

// Brings a timer's flag and expiry up to `now`; overflows repeat, each reloading the preset.
void settleTimer(Opl2Timer& t, TimeNs now) {
  if (!t.running || now < t.nextExpiry_ns) return;
  if (!t.masked) t.flag = true;
  TimeNs period = timerPeriod(t);
  t.nextExpiry_ns += ((now - t.nextExpiry_ns) / period + 1) * period;
}

void settleTimers(TimeNs now) {
  for (auto& t : g_opl2.timers) settleTimer(t, now);
}

// Register 04h (YM3812 application manual, section 2.3): bit 7 resets the flags and then the
// other bits are ignored; bits 6 and 5 mask timers 1 and 2; bits 0 and 1 start them.
void writeTimerControl(uint8_t value) {
  TimeNs now = machineTime();
  settleTimers(now);
  if (value & 0x80) {
    for (auto& t : g_opl2.timers) t.flag = false;
    return;
  }
  for (int i = 0; i < 2; ++i) {
    Opl2Timer& t = g_opl2.timers[i];
    t.masked = (value & (i == 0 ? 0x40 : 0x20)) != 0;
    bool start = (value & (1 << i)) != 0;
    if (start && !t.running) t.nextExpiry_ns = now + timerPeriod(t);
    t.running = start;
  }
}

void writeTimerPreset(int index, uint8_t value) {
  settleTimers(machineTime());
  g_opl2.timers[index].preset = value;
}

// The flags only rise, at a running timer's expiry. A status read with a flag still to rise is
// taken as a wait for it; with none (a delay loop between register writes) nothing is promised.
void promiseSteadyFlags() {
  TimeNs rise_ns = INT64_MAX;
  for (const Opl2Timer& t : g_opl2.timers)
    if (t.running && !t.masked && !t.flag && t.nextExpiry_ns < rise_ns) rise_ns = t.nextExpiry_ns;
  if (rise_ns != INT64_MAX) portSteadyUntil(rise_ns);
}

uint8_t readStatus388() {
  settleTimers(machineTime());
  promiseSteadyFlags();
  bool t1 = g_opl2.timers[0].flag, t2 = g_opl2.timers[1].flag;
  return static_cast<uint8_t>((t1 || t2 ? OPL2_STATUS_IRQ : 0) | (t1 ? OPL2_STATUS_TIMER1 : 0) |
                              (t2 ? OPL2_STATUS_TIMER2 : 0) | STATUS_FIXED_BITS);
}

// [sound]

// Unheard, the core does not run: its registers take every write, and once something listens it
// sounds from there, with the notes released meanwhile died away. The timers never depended on it.
bool sounding() { return !g_opl2.quiet && mixerHeard(); }

void generateNative(float* out, size_t count) {
  Opl2& o = g_opl2;
  if (!sounding()) {
    std::memset(out, 0, count * sizeof(float));
    o.generated += count;
    o.frozen = o.frozen || !o.quiet;
    return;
  }
  if (o.frozen) {
    opl2CoreSettleReleased(o.core);
    o.frozen = false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (o.quiet) {
      out[i] = 0;
      continue;
    }
    out[i] = opl2CoreSample(o.core) * SAMPLE_SCALE;
    if (--o.untilQuietCheck <= 0) {
      o.untilQuietCheck = QUIET_CHECK_SAMPLES;
      o.quiet = opl2CoreQuiet(o.core);
    }
  }
  o.generated += count;
}

// Native samples whose time has come at `time_ns`: sample m sounds at m / 49,716 s.
uint64_t nativeDue(TimeNs time_ns) {
  return static_cast<uint64_t>((static_cast<__int128>(time_ns) * OPL2_RATE_HZ) / NS_PER_S) + 1;
}

// Render up to now: the mixer first, then the chip's own samples up to the present, so the
// write that follows lands on the chip's exact sample.
void catchUp() {
  Opl2& o = g_opl2;
  mixerRenderToNow();
  uint64_t due = nativeDue(machineTime());
  if (o.generated >= due) return;
  if (o.fifoStart + o.fifoCount + (due - o.generated) > FIFO_CAPACITY) {
    std::memmove(o.fifo.data(), o.fifo.data() + o.fifoStart, o.fifoCount * sizeof(float));
    o.fifoStart = 0;
  }
  size_t room = FIFO_CAPACITY - o.fifoCount;
  size_t count = static_cast<size_t>(std::min<uint64_t>(due - o.generated, room));
  generateNative(o.fifo.data() + o.fifoStart + o.fifoCount, count);
  o.fifoCount += count;
}

void renderOpl2(void*, float* mix, size_t frames) {
  Opl2& o = g_opl2;
  size_t need = resamplerInputsNeeded(o.resampler, frames);
  if (o.input.size() < need) o.input.resize(need);
  if (o.output.size() < frames) o.output.resize(frames);
  size_t fromFifo = std::min(need, o.fifoCount);
  std::memcpy(o.input.data(), o.fifo.data() + o.fifoStart, fromFifo * sizeof(float));
  o.fifoStart += fromFifo;
  o.fifoCount -= fromFifo;
  if (o.fifoCount == 0) o.fifoStart = 0;
  generateNative(o.input.data() + fromFifo, need - fromFifo);
  resamplerProcess(o.resampler, o.input.data(), o.output.data(), frames);
  for (size_t i = 0; i < frames; ++i) {
    mix[2 * i] += o.output[i];
    mix[2 * i + 1] += o.output[i];
  }
}

// Every envelope below the floor (or no one listening), and no sample left in the fifo or the resampler's
// window that is not zero: the output is zero until a register write, which renders up to now
// first. The timers need nothing from the sound: they run on stored expiry times.
bool opl2Silent(void*) {
  const Opl2& o = g_opl2;
  if (sounding() || !resamplerSilent(o.resampler)) return false;
  const float* waiting = o.fifo.data() + o.fifoStart;
  return std::all_of(waiting, waiting + o.fifoCount, [](float x) { return x == 0.0f; });
}

// What rendering `frames` frames would leave behind while silent: a quiet chip's core does not
// run, so only the count of its samples, the fifo and the resampler move on.
void skipOpl2(void*, uint64_t frames) {
  Opl2& o = g_opl2;
  uint64_t need = resamplerSkipSilence(o.resampler, frames);
  size_t fromFifo = static_cast<size_t>(std::min<uint64_t>(need, o.fifoCount));
  o.fifoStart += fromFifo;
  o.fifoCount -= fromFifo;
  if (o.fifoCount == 0) o.fifoStart = 0;
  o.generated += need - fromFifo;
}

void writeRegister(uint8_t reg, uint8_t value) {
  switch (reg) {
  case 0x02: writeTimerPreset(0, value); return;
  case 0x03: writeTimerPreset(1, value); return;
  case 0x04: writeTimerControl(value); return;
  default: break;
  }
  catchUp();
  opl2CoreWrite(g_opl2.core, reg, value);
  g_opl2.quiet = false;
  g_opl2.untilQuietCheck = QUIET_CHECK_SAMPLES;
}

// [ports]

uint8_t read388(void*, uint16_t port) { return port == OPL2_ADDRESS_PORT ? readStatus388() : 0xFF; }

void write388(void*, uint16_t port, uint8_t value) {
  if (port == OPL2_ADDRESS_PORT) {
    g_opl2.address = value;
  } else {
    writeRegister(g_opl2.address, value);
  }
}

} // namespace

void opl2Init() {
  Opl2& o = g_opl2;
  opl2CoreReset(o.core);
  o.address = 0;
  o.timers = {};
  o.timers[0].unit_ns = TIMER1_UNIT_NS;
  o.timers[1].unit_ns = TIMER2_UNIT_NS;
  o.fifoStart = 0;
  o.fifoCount = 0;
  o.generated = 0;
  o.quiet = true;
  o.untilQuietCheck = 0;
  o.frozen = false;
  resamplerInit(o.resampler, OPL2_RATE_HZ, mixerRate_hz());
  claimPort(OPL2_ADDRESS_PORT, read388, write388);
  claimPort(OPL2_DATA_PORT, read388, write388);
  mixerAddSource(renderOpl2, nullptr, opl2Silent, skipOpl2);
}

} // namespace pc
