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
#include <cstring>

#include "pc/gus_state.h"
#include "pc/mixer.h"

namespace pc {

namespace {

// Stereo frames due on the timeline but not yet taken by the resampler; a render up to now
// leaves only a few, so this is room for a long stall.
constexpr size_t FIFO_FRAMES = 4096;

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
void generate(float* out, size_t frames) {
  GusCard& c = g_gus;
  if (out) std::memset(out, 0, frames * 2 * sizeof(float));
  if (!gusRunning() || !gusSynthMoving(c.synth)) {
    c.synth.frame += frames;
    return;
  }
  gusSynthRender(c.synth, muted() ? nullptr : out, frames);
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

// The output rate follows the active voices; the new rate starts at the mixer's next frame.
void gusSetActiveVoices(int count) {
  GusCard& c = g_gus;
  count = std::clamp(count, GUS_MIN_ACTIVE_VOICES, GUS_VOICES);
  if (count == c.synth.activeVoices) return;
  c.synth.activeVoices = count;
  c.rate_hz = gusOutputRate_hz(count);
  c.fifoStart = 0;
  c.fifoCount = 0;
  c.segmentFrame = c.synth.frame;
  uint32_t mixRate = mixerRate_hz();
  c.segmentStart_ns = static_cast<TimeNs>((static_cast<__int128>(mixerFramesRendered()) * NS_PER_S + mixRate - 1) / mixRate);
  resamplerInit(c.left, c.rate_hz, mixRate);
  resamplerInit(c.right, c.rate_hz, mixRate);
}

void gusSoundInit() {
  GusCard& c = g_gus;
  c.rate_hz = gusOutputRate_hz(c.synth.activeVoices);
  c.fifo.assign(2 * FIFO_FRAMES, 0.0f);
  resamplerInit(c.left, c.rate_hz, mixerRate_hz());
  resamplerInit(c.right, c.rate_hz, mixerRate_hz());
  mixerAddSource(renderGus, nullptr, gusSilent, skipGus);
}

} // namespace pc
