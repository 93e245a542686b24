// SPDX-License-Identifier: GPL-2.0-or-later
// The card's sound on the machine timeline: the synthesizer runs at the card's own rate (617,400 /
// active voices), brought up to the current machine time before every access that reads or
// changes it, and the mixer pulls its frames through two resamplers. The voices' interrupts are
// clock events at the frame the synthesizer says they fall on.
//
// [timeline]    native frames and their machine times
// [mixer]       the mixer source: render, silence, skip
// [interrupts]  the next voice interrupt as a clock event
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/sound/gus_state.h"
#include "pc/sound/mixer.h"

namespace pc {

namespace {

// Stereo frames due on the timeline but not yet taken by the resampler; a render up to now
// leaves only a few, so this is room for a long stall.
constexpr size_t FIFO_FRAMES = 4096;
// Frames kept after they are made: more than a resampler's window and the few frames that
// bridge two rates' delays span, at the lowest rate.
constexpr size_t RECENT_FRAMES = 512;

bool muted() {
  const GusCard& c = g_gus;
  return !gusRunning() || !(c.reset & GUS_RESET_DAC) || (c.mix & GUS_MIX_LINE_OUT_OFF);
}

// [timeline]

// Frames whose time has come at `time_ns`: frame m sounds at segmentStart + (m - segmentFrame) / rate.
uint64_t framesDue(TimeNs time_ns) {
  const GusCard& c = g_gus;
  if (time_ns < c.segmentStart_ns) return c.segmentFrame;
  return c.segmentFrame + static_cast<uint64_t>(static_cast<__int128>(time_ns - c.segmentStart_ns) * c.rate_hz / NS_PER_S) + 1;
}

TimeNs timeOfFrame(uint64_t frame) {
  const GusCard& c = g_gus;
  __int128 span = static_cast<__int128>(frame - c.segmentFrame) * NS_PER_S;
  return c.segmentStart_ns + static_cast<TimeNs>((span + c.rate_hz - 1) / c.rate_hz);
}

// The synthesizer's next `frames` frames into `out` (zeros when muted), or only its motion when
// `out` is null.
// Frames [first, first + frames) as made: `stereo`, or silence when null.
void keepRecent(uint64_t first, const float* stereo, size_t frames) {
  GusCard& c = g_gus;
  if (!stereo && c.recentZero) return;
  if (!stereo && frames >= RECENT_FRAMES) {
    std::fill(c.recent.begin(), c.recent.end(), 0.0f);
    c.recentZero = true;
    return;
  }
  if (stereo) c.recentZero = false;
  for (size_t f = 0; f < frames; ++f) {
    size_t at = 2 * static_cast<size_t>((first + f) % RECENT_FRAMES);
    c.recent[at] = stereo ? stereo[2 * f] : 0.0f;
    c.recent[at + 1] = stereo ? stereo[2 * f + 1] : 0.0f;
  }
}

void generate(float* out, size_t frames) {
  GusCard& c = g_gus;
  if (out) std::memset(out, 0, frames * 2 * sizeof(float));
  const uint64_t first = c.synth.frame;
  if (!gusRunning() || !gusSynthMoving(c.synth)) {
    c.synth.frame += frames;
    keepRecent(first, nullptr, frames);
    return;
  }
  gusSynthRender(c.synth, muted() ? nullptr : out, frames);
  keepRecent(first, muted() ? nullptr : out, frames);
}

void takeFromFifo(float* out, size_t frames) {
  GusCard& c = g_gus;
  if (out) std::memcpy(out, c.fifo.data() + 2 * c.fifoStart, frames * 2 * sizeof(float));
  c.fifoStart += frames;
  c.fifoCount -= frames;
  if (c.fifoCount == 0) c.fifoStart = 0;
}

// [mixer]

bool fifoSilent() {
  const GusCard& c = g_gus;
  const float* waiting = c.fifo.data() + 2 * c.fifoStart;
  return std::all_of(waiting, waiting + 2 * c.fifoCount, [](float x) { return x == 0.0f; });
}

// Nothing the card does from now on can reach its output until a write changes that, and what
// the resamplers and the fifo still hold is zero.
bool gusSilent(void*) {
  const GusCard& c = g_gus;
  if (!muted() && gusSynthAudible(c.synth)) return false;
  return resamplerSilent(c.left) && resamplerSilent(c.right) && fifoSilent();
}

// Silent frames: the resamplers step over them, and the voices that still move (at the floor
// volume, or muted) move on exactly as they would have.
void skipGus(void*, uint64_t frames) {
  GusCard& c = g_gus;
  uint64_t need = resamplerSkipSilence(c.left, frames);
  resamplerSkipSilence(c.right, frames);
  size_t fromFifo = static_cast<size_t>(std::min<uint64_t>(need, c.fifoCount));
  takeFromFifo(nullptr, fromFifo);
  uint64_t rest = need - fromFifo;
  keepRecent(c.synth.frame, nullptr, static_cast<size_t>(rest));
  if (gusRunning() && gusSynthMoving(c.synth)) {
    gusSynthRender(c.synth, nullptr, static_cast<size_t>(rest));
    gusUpdateInterrupts();
  } else {
    c.synth.frame += rest;
  }
}

void renderGus(void*, float* mix, size_t frames) {
  GusCard& c = g_gus;
  if (gusSilent(nullptr)) {
    skipGus(nullptr, frames);
    return;
  }
  size_t need = resamplerInputsNeeded(c.left, frames);
  if (c.native.size() < 2 * need) {
    c.native.resize(2 * need);
    c.inLeft.resize(need);
    c.inRight.resize(need);
  }
  if (c.outLeft.size() < frames) {
    c.outLeft.resize(frames);
    c.outRight.resize(frames);
  }
  size_t fromFifo = std::min(need, c.fifoCount);
  takeFromFifo(c.native.data(), fromFifo);
  generate(c.native.data() + 2 * fromFifo, need - fromFifo);
  for (size_t i = 0; i < need; ++i) {
    c.inLeft[i] = c.native[2 * i];
    c.inRight[i] = c.native[2 * i + 1];
  }
  resamplerProcess(c.left, c.inLeft.data(), c.outLeft.data(), frames);
  resamplerProcess(c.right, c.inRight.data(), c.outRight.data(), frames);
  for (size_t i = 0; i < frames; ++i) {
    mix[2 * i] += c.outLeft[i];
    mix[2 * i + 1] += c.outRight[i];
  }
  gusUpdateInterrupts();
}

// Frames up to `due` into the fifo.
void generateIntoFifo(uint64_t due) {
  GusCard& c = g_gus;
  if (c.synth.frame >= due) return;
  if (c.fifoStart + c.fifoCount + (due - c.synth.frame) > FIFO_FRAMES) {
    std::memmove(c.fifo.data(), c.fifo.data() + 2 * c.fifoStart, c.fifoCount * 2 * sizeof(float));
    c.fifoStart = 0;
  }
  size_t room = FIFO_FRAMES - c.fifoCount;
  uint64_t missing = due - c.synth.frame;
  // Frames that find no room are lost to the output, but the voices still reach the present.
  if (missing > room) generate(nullptr, static_cast<size_t>(missing - room));
  size_t count = static_cast<size_t>(std::min<uint64_t>(missing, room));
  generate(c.fifo.data() + 2 * (c.fifoStart + c.fifoCount), count);
  c.fifoCount += count;
}

// The sound made so far at `time_ns` on the current rate's timeline, one channel: a cubic
// through the four frames around it (the last frame made stands for any not yet made).
float soundAt(TimeNs time_ns, int channel) {
  const GusCard& c = g_gus;
  const double u = static_cast<double>(c.segmentFrame) +
                   static_cast<double>(time_ns - c.segmentStart_ns) * 1e-9 * c.rate_hz;
  const double whole = std::floor(u);
  const float t = static_cast<float>(u - whole);
  const int64_t newest = static_cast<int64_t>(c.synth.frame) - 1;
  const int64_t oldest = std::max<int64_t>(0, newest - static_cast<int64_t>(RECENT_FRAMES) + 1);
  float p[4];
  for (int i = 0; i < 4; ++i) {
    int64_t frame = std::clamp<int64_t>(static_cast<int64_t>(whole) - 1 + i, oldest, std::max<int64_t>(newest, 0));
    p[i] = newest < 0 ? 0.0f : c.recent[2 * static_cast<size_t>(frame % static_cast<int64_t>(RECENT_FRAMES)) + channel];
  }
  // Catmull-Rom between p[1] and p[2].
  return p[1] + 0.5f * t * (p[2] - p[0] + t * (2 * p[0] - 5 * p[1] + 4 * p[2] - p[3] + t * (3 * (p[1] - p[2]) + p[3] - p[0])));
}

// [interrupts]

void onVoiceInterrupt(void*) {
  g_gus.interruptEvent = NO_EVENT;
  gusCatchUp();
  gusScheduleVoiceInterrupt();
}

} // namespace

void gusCatchUp() {
  GusCard& c = g_gus;
  mixerRenderToNow();
  uint64_t due = framesDue(machineTime());
  if (c.synth.frame >= due) return;
  generateIntoFifo(due);
  gusUpdateInterrupts();
}

void gusScheduleVoiceInterrupt() {
  GusCard& c = g_gus;
  cancelEvent(c.interruptEvent);
  c.interruptEvent = NO_EVENT;
  if (!gusRunning()) return;
  uint64_t frames = gusFramesToNextInterrupt(c.synth);
  if (frames == 0) return;
  TimeNs at = std::max(timeOfFrame(c.synth.frame + frames - 1), lastKnownTime());
  c.interruptEvent = scheduleEvent(at, onVoiceInterrupt, nullptr);
}

// The output rate follows the active voices. A card that is silent starts the new rate at the
// mixer's next frame. One that sounds loses nothing: what the old rate made and the resampler has
// not yet heard is converted to the new rate, and the new resampler starts with the old sound in
// its window, so one filter carries the sound across the change. The two rates' resamplers delay
// their input by different times; the new one starts where the sound comes out as before, and
// where its longer delay needs sound from further on, the old rate makes it first.
void gusSetActiveVoices(int count) {
  GusCard& c = g_gus;
  count = std::clamp(count, GUS_MIN_ACTIVE_VOICES, GUS_VOICES);
  if (count == c.synth.activeVoices) return;
  const uint32_t mixRate = mixerRate_hz();
  const uint32_t newRate = gusOutputRate_hz(count);
  gusCatchUp();
  const TimeNs mixAt_ns =
      static_cast<TimeNs>((static_cast<__int128>(mixerFramesRendered()) * NS_PER_S + mixRate - 1) / mixRate);
  Resampler next[2];
  resamplerInit(next[0], newRate, mixRate);
  resamplerInit(next[1], newRate, mixRate);
  if (gusSilent(nullptr)) {
    c.synth.activeVoices = count;
    c.rate_hz = newRate;
    c.fifoStart = 0;
    c.fifoCount = 0;
    c.segmentFrame = c.synth.frame;
    c.segmentStart_ns = mixAt_ns;
    c.soundDelay_s = resamplerDelay_samples(next[0]) / newRate;
    c.left = std::move(next[0]);
    c.right = std::move(next[1]);
    return;
  }
  const double oldDelay_s = c.soundDelay_s;
  const double newDelay_s = resamplerDelay_samples(next[0]) / newRate;
  // z: how many new-rate samples after the mixer's next frame the first new frame comes out.
  auto samplesAhead = [&]() {
    return (static_cast<double>(timeOfFrame(c.synth.frame) - mixAt_ns) * 1e-9 + oldDelay_s - newDelay_s) * newRate;
  };
  double z = samplesAhead();
  while (z < 0) {
    generateIntoFifo(c.synth.frame + 1);
    z = samplesAhead();
  }
  // New-rate samples j = -taps .. bridge-1 from the old sound, j = bridge on the new frames.
  const TimeNs nextOld_ns = timeOfFrame(c.synth.frame);
  const size_t bridge = static_cast<size_t>(std::floor(z)) + 2;
  const double q0 = static_cast<double>(bridge) - z; // the first output's place among them, in (1, 2]
  const size_t taps = next[0].taps;
  auto timeOf = [&](int64_t j) {
    return nextOld_ns + static_cast<TimeNs>(std::llround((static_cast<double>(j) - static_cast<double>(bridge)) * 1e9 / newRate));
  };
  for (int channel = 0; channel < 2; ++channel) {
    Resampler& r = next[channel];
    for (size_t i = 0; i < taps; ++i) {
      float x = soundAt(timeOf(static_cast<int64_t>(i) - static_cast<int64_t>(taps)), channel);
      r.history[i] = r.history[i + taps] = x;
      r.zerosAtEnd = x == 0.0f ? r.zerosAtEnd + 1 : 0;
    }
    r.zerosAtEnd = std::min(r.zerosAtEnd, taps);
    r.historyAt = 0;
    r.inputsTaken = taps;
    const double place = static_cast<double>(taps) + q0;
    uint64_t whole = static_cast<uint64_t>(std::floor(place));
    uint64_t remainder = static_cast<uint64_t>(std::llround((place - static_cast<double>(whole)) * mixRate));
    if (remainder >= mixRate) {
      ++whole;
      remainder -= mixRate;
    }
    r.nextNeeded = whole + 1;
    r.remainder = remainder;
  }
  std::vector<float> bridged(2 * bridge);
  for (size_t j = 0; j < bridge; ++j) {
    for (int channel = 0; channel < 2; ++channel) bridged[2 * j + channel] = soundAt(timeOf(static_cast<int64_t>(j)), channel);
  }
  std::copy(bridged.begin(), bridged.end(), c.fifo.begin());
  c.fifoStart = 0;
  c.fifoCount = bridge;

  c.synth.activeVoices = count;
  c.rate_hz = newRate;
  c.segmentFrame = c.synth.frame;
  c.segmentStart_ns = nextOld_ns;
  c.left = std::move(next[0]);
  c.right = std::move(next[1]);
}

void gusSoundInit() {
  GusCard& c = g_gus;
  c.rate_hz = gusOutputRate_hz(c.synth.activeVoices);
  c.fifo.assign(2 * FIFO_FRAMES, 0.0f);
  c.recent.assign(2 * RECENT_FRAMES, 0.0f);
  c.recentZero = true;
  resamplerInit(c.left, c.rate_hz, mixerRate_hz());
  resamplerInit(c.right, c.rate_hz, mixerRate_hz());
  c.soundDelay_s = resamplerDelay_samples(c.left) / c.rate_hz;
  mixerAddSource(renderGus, nullptr, gusSilent, skipGus);
}

} // namespace pc
