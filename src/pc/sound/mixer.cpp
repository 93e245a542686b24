// SPDX-License-Identifier: GPL-2.0-or-later
// The mixer: sources render in blocks on the machine timeline, the sum is clipped to 16 bits and
// handed to the sinks, the test capture and the device ring, in that order, block by block. In
// real time, while every source is silent and nothing wants every frame, the mixer rests: no
// render events, and the write that ends the rest has the sources step over the silent frames.
//
// [timeline]  frame numbers and rendering up to a time
// [ring]      the single-producer, single-consumer ring a real-time audio device reads
#include "pc/sound/mixer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

namespace pc {

namespace {

constexpr int MAX_SOURCES = 16;
constexpr int MAX_SINKS = 8;
constexpr size_t BLOCK_FRAMES = 512;
constexpr size_t RING_CAPACITY_FRAMES = 16384; // a power of two, about a third of a second
// How long a rest lasts before its device may sleep, and how often that is looked at again while
// the device still finds frames: long enough for the ring to drain into the device.
constexpr TimeNs DEVICE_SLEEP_CHECK_NS = 50 * NS_PER_MS;
// The drift correction takes a depth error away over about this long, and never reads faster or
// slower than this share: far beyond any two crystals' difference, far below a heard pitch change.
constexpr double DRIFT_FOLLOW_S = 0.25;
constexpr double MAX_DRIFT = 0.005;
// After a dropout the ring refills to a target this much deeper, up to the growth its device
// allows; after this long of sound without one it gives a step back, which takes effect where
// the ring next starts afresh (after a rest), so no frame is skipped to make it shallower.
constexpr double GROW_STEP_S = 0.002;
constexpr double SHRINK_AFTER_S = 30.0;
// Once playing starts the drift correction holds still for this many reads and then keeps the
// depth they averaged: one read's depth, wherever the program's renders and the device's reads
// happened to stand, sits up to a render period and a device buffer off the mean, and kept as
// the anchor it would pull the pitch by several cents until the next start.
constexpr uint32_t SETTLE_READS = 32;

// A card's line output is AC-coupled: a one-pole high-pass a few hertz wide on each channel of
// each source, so no device adds a DC offset or a sub-audio wobble to the mix.
constexpr double DC_BLOCK_HZ = 4.0;
constexpr double DC_DISCHARGE_HZ = 50.0;
// Below half a 16-bit step the blocker's tail rounds to silence anyway; it ends there exactly,
// so a source that has gone silent lets the mixer rest.
constexpr float DC_BLOCK_FLOOR = 0.5f / 32768.0f;

struct DcBlocker {
  float lastIn[2] = {0, 0};
  float lastOut[2] = {0, 0};
};

struct Source {
  MixerRender render;
  void* device;
  MixerSilent isSilent;
  MixerSkip skip;
  MixerCoupling coupling;
  DcBlocker dc;
};

struct Sink {
  MixerSink sink;
  void* data;
};

// Where the device's reads stand. Filling: waiting to be as deep as its target, since the ring
// was enabled or since it ran dry on a rest's silence. Playing: taking frames. Refilling: ran dry
// where frames were due, and not yet deep enough again; the silence meanwhile is underrun.
enum class ReaderPhase : uint8_t { Filling, Playing, Refilling };

// Everything only the device thread touches between two enables of the ring.
struct RingReader {
  ReaderPhase phase = ReaderPhase::Filling;
  uint64_t calm_frames = 0; // played since the last dropout or step back
  int16_t lastPlayed[2] = {0, 0};
  double anchorDepth = 0;   // the depth when playing started: what the drift correction keeps
  double averageDepth = 0;
  double fraction = 0;      // where between two frames the next output lies
  double ratio = 1.0;       // frames read per frame played, as the drift correction last set it
  uint32_t settleReads = 0; // reads since playing started, up to SETTLE_READS
};

struct Ring {
  std::array<int16_t, RING_CAPACITY_FRAMES * 2> samples{};
  std::atomic<uint64_t> written{0}; // frames, advanced by the program thread only
  std::atomic<uint64_t> read{0};    // frames, advanced by the device thread only
  std::atomic<bool> enabled{false};
  // Frames before this one stand for a rest (all frames to come while the mixer rests): a
  // device that runs dry there meets silence nobody needed to render, not an underrun.
  std::atomic<uint64_t> restSilenceEnd{0};
  std::atomic<size_t> target_frames{0}; // the program thread sets it, the device thread grows it
  size_t base_frames = 0;                // the target it starts at and shrinks back to
  size_t max_frames = 0;                 // the deepest it may grow to
  RingReader reader;                     // the device thread's own; mixerEnableRing starts it afresh
  std::atomic<uint64_t> underrun{0};
  std::atomic<uint64_t> dropped{0};
  std::atomic<uint64_t> dropouts{0};
  // Reads in a row that found nothing to play (device thread only writes it).
  std::atomic<uint32_t> emptyReads{0};
};

struct Mixer {
  uint32_t rate_hz = 48000;
  uint64_t rendered = 0;
  std::array<Source, MAX_SOURCES> sources{};
  int sourceCount = 0;
  std::array<Sink, MAX_SINKS> sinks{};
  int sinkCount = 0;
  // A render is under way: a source that asks for one from inside it is already being brought up.
  bool rendering = false;
  MixerState state = MixerState::Playing;
  MixerMove lastMove{MixerState::Playing, MixerState::Playing, MixerWhy::NewMachine};
  // The newest frame handed on was silence: a rest that starts after it cannot click.
  bool lastFrameSilent = true;
  bool capturing = false;
  std::vector<int16_t> captured;
  int renderEvent = NO_EVENT;
  TimeNs nextRender_ns = 0;
  MixerDeviceSleep deviceSleep = nullptr;
  int sleepEvent = NO_EVENT; // the next look at whether a resting ring's device has drained
  std::array<float, BLOCK_FRAMES * 2> mix{};
  std::array<float, BLOCK_FRAMES * 2> sourceMix{};
  float dcPole = 1.0f;
  float dcDischargePole = 1.0f;
  std::array<int16_t, BLOCK_FRAMES * 2> out{};
};

Mixer g_mixer;
Ring g_ring;

// Clipped, then rounded to the nearest integer with ties to even: adding and taking away 1.5 x 2^23
// leaves a float of this size no fraction bits, which is what nearbyint does in the default
// rounding mode without a library call for every sample.
int16_t toSample(float value) {
  constexpr float ROUNDING = 12582912.0f;
  float scaled = std::clamp(value * (32767.0f / MIXER_FULL_SCALE), -32768.0f, 32767.0f);
  return static_cast<int16_t>((scaled + ROUNDING) - ROUNDING);
}

void pushToRing(const int16_t* stereo, size_t frames) {
  uint64_t w = g_ring.written.load(std::memory_order_relaxed);
  uint64_t r = g_ring.read.load(std::memory_order_acquire);
  // The frame before the read position stays: the interpolation reads one frame back.
  size_t room = RING_CAPACITY_FRAMES - 1 - static_cast<size_t>(w - r);
  if (frames > room) {
    // The device has stopped reading; the newest frames have nowhere to go.
    g_ring.dropped.fetch_add(frames - room, std::memory_order_relaxed);
    frames = room;
  }
  for (size_t i = 0; i < frames; ++i) {
    size_t at = static_cast<size_t>((w + i) & (RING_CAPACITY_FRAMES - 1)) * 2;
    g_ring.samples[at] = stereo[2 * i];
    g_ring.samples[at + 1] = stereo[2 * i + 1];
  }
  g_ring.written.store(w + frames, std::memory_order_release);
}

bool framesTakenAsTheyCome() {
  return g_mixer.sinkCount > 0 || g_mixer.capturing || g_ring.enabled.load(std::memory_order_relaxed);
}

bool blockerAtRest(const DcBlocker& dc) {
  return dc.lastIn[0] == 0.0f && dc.lastIn[1] == 0.0f && dc.lastOut[0] == 0.0f && dc.lastOut[1] == 0.0f;
}

bool everySourceSilent() {
  for (int i = 0; i < g_mixer.sourceCount; ++i) {
    const Source& s = g_mixer.sources[i];
    if (!s.isSilent || !s.skip || !blockerAtRest(s.dc) || !s.isSilent(s.device)) return false;
  }
  return true;
}

// y[n] = x[n] - x[n-1] + pole * y[n-1], added into the mix. Once the source has gone silent
// the coupling discharges within milliseconds, smoothly, so silence is soon exact again.
void addBlocked(DcBlocker& dc, const float* in, float* mix, size_t frames, bool sourceSilent) {
  const float pole = sourceSilent ? g_mixer.dcDischargePole : g_mixer.dcPole;
  for (int c = 0; c < 2; ++c) {
    float x1 = dc.lastIn[c], y1 = dc.lastOut[c];
    for (size_t i = 0; i < frames; ++i) {
      float x = in[2 * i + c];
      float y = x - x1 + pole * y1;
      if (x == 0.0f && x1 == 0.0f && std::fabs(y) < DC_BLOCK_FLOOR) y = 0.0f;
      mix[2 * i + c] += y;
      x1 = x;
      y1 = y;
    }
    dc.lastIn[c] = x1;
    dc.lastOut[c] = y1;
  }
}

void renderSource(Source& s, float* mix, size_t frames) {
  if (s.coupling == MixerCoupling::Direct) {
    s.render(s.device, mix, frames);
    return;
  }
  bool silent = s.isSilent && s.isSilent(s.device);
  // A silent source behind a discharged coupling adds exact zeros: step it over them instead.
  if (silent && s.skip && blockerAtRest(s.dc)) {
    s.skip(s.device, frames);
    return;
  }
  float* own = g_mixer.sourceMix.data();
  std::memset(own, 0, frames * 2 * sizeof(float));
  s.render(s.device, own, frames);
  addBlocked(s.dc, own, mix, frames, silent);
}

// Frames no one takes: silent sources step over them, the others render into a mix that is
// thrown away, since their timers and interrupts may hang on rendering.
void renderUnheardBlock(size_t frames) {
  if (everySourceSilent()) {
    for (int i = 0; i < g_mixer.sourceCount; ++i) g_mixer.sources[i].skip(g_mixer.sources[i].device, frames);
  } else {
    float* mix = g_mixer.mix.data();
    std::memset(mix, 0, frames * 2 * sizeof(float));
    for (int i = 0; i < g_mixer.sourceCount; ++i) g_mixer.sources[i].render(g_mixer.sources[i].device, mix, frames);
  }
  // Unheard frames leave the coupling uncharged, as if the output had rested.
  for (int i = 0; i < g_mixer.sourceCount; ++i) g_mixer.sources[i].dc = DcBlocker{};
  g_mixer.lastFrameSilent = true;
  g_mixer.rendered += frames;
}

void renderBlock(size_t frames) {
  if (!framesTakenAsTheyCome()) {
    renderUnheardBlock(frames);
    return;
  }
  float* mix = g_mixer.mix.data();
  std::memset(mix, 0, frames * 2 * sizeof(float));
  for (int i = 0; i < g_mixer.sourceCount; ++i) renderSource(g_mixer.sources[i], mix, frames);
  int16_t* out = g_mixer.out.data();
  for (size_t i = 0; i < frames * 2; ++i) out[i] = toSample(mix[i]);
  for (int i = 0; i < g_mixer.sinkCount; ++i) g_mixer.sinks[i].sink(g_mixer.sinks[i].data, out, frames);
  if (g_mixer.capturing) g_mixer.captured.insert(g_mixer.captured.end(), out, out + frames * 2);
  if (g_ring.enabled.load(std::memory_order_relaxed)) pushToRing(out, frames);
  g_mixer.lastFrameSilent = out[2 * frames - 2] == 0 && out[2 * frames - 1] == 0;
  g_mixer.rendered += frames;
}

// Resting is for real time alone, and never while a sink or the capture wants every frame, so a
// virtual-time run and a recording keep exactly the frames and the timeline they always had.
bool mayRest() {
  if (timeMode() != TimeMode::Real || g_mixer.sinkCount > 0 || g_mixer.capturing) return false;
  return g_mixer.lastFrameSilent && everySourceSilent();
}

void onRenderEvent(void*);

void scheduleRender(TimeNs at_ns) {
  g_mixer.nextRender_ns = at_ns;
  g_mixer.renderEvent = scheduleEvent(g_mixer.nextRender_ns, onRenderEvent, nullptr);
}

bool resting() { return g_mixer.state != MixerState::Playing; }

void onSleepCheck(void*);

void scheduleSleepCheck() {
  g_mixer.sleepEvent = scheduleEvent(lastKnownTime() + DEVICE_SLEEP_CHECK_NS, onSleepCheck, nullptr);
}

void cancelSleepCheck() {
  cancelEvent(g_mixer.sleepEvent);
  g_mixer.sleepEvent = NO_EVENT;
}

// The one place the state changes. What each move does beyond that: into a rest the ring learns
// that every frame to come is silence and a device that may sleep is watched until it drains; out
// of a rest the ring learns where sound starts again; into and out of sleep the device is told.
void moveTo(MixerState next, MixerWhy why) {
  MixerState from = g_mixer.state;
  g_mixer.state = next;
  g_mixer.lastMove = MixerMove{from, next, why};
  switch (next) {
  case MixerState::Playing:
    g_ring.restSilenceEnd.store(g_ring.written.load(std::memory_order_relaxed), std::memory_order_release);
    cancelSleepCheck();
    break;
  case MixerState::Resting:
    if (from == MixerState::Playing) {
      g_ring.restSilenceEnd.store(UINT64_MAX, std::memory_order_release);
      if (g_mixer.deviceSleep && g_ring.enabled.load(std::memory_order_relaxed)) scheduleSleepCheck();
    }
    break;
  case MixerState::Asleep:
    g_mixer.deviceSleep(true);
    break;
  }
  // Told after the ring is topped up, so the device wakes to frames.
  if (from == MixerState::Asleep && next != MixerState::Asleep) g_mixer.deviceSleep(false);
}

// The device sleeps only once it has read nothing but silence twice in a row, so the last buffer
// it holds, which some backends play again and again, is silence.
void onSleepCheck(void*) {
  g_mixer.sleepEvent = NO_EVENT;
  if (g_ring.emptyReads.load(std::memory_order_relaxed) >= 2) {
    moveTo(MixerState::Asleep, MixerWhy::DeviceDrained);
    return;
  }
  scheduleSleepCheck();
}

// A ring enabled or disabled has a device that is awake, and no look at whether it drained.
void ringChanged() {
  cancelSleepCheck();
  if (g_mixer.state == MixerState::Asleep) moveTo(MixerState::Resting, MixerWhy::RingChanged);
}

// Keeps sound flowing while the program runs and wakes the idle wait for ring refills; stops
// while nothing can sound, so an idle host is not woken 500 times a second to render zeros.
void onRenderEvent(void*) {
  g_mixer.renderEvent = NO_EVENT;
  mixerRenderToNow();
  if (mayRest()) {
    moveTo(MixerState::Resting, MixerWhy::EverySilent);
    return;
  }
  TimeNs now = lastKnownTime();
  TimeNs period = mixerRenderPeriod_ns();
  TimeNs next = g_mixer.nextRender_ns + period;
  scheduleRender(next <= now ? now + period : next);
}

// The frames up to `target` are silence: the sources step over them, and the ring gets only as
// much of it as brings it back to its depth, so the sound that follows reaches the device as
// soon as it would have without the rest, and no later. A sleeping device wakes to that ring.
void endRest(uint64_t target) {
  if (target > g_mixer.rendered) {
    uint64_t skipped = target - g_mixer.rendered;
    for (int i = 0; i < g_mixer.sourceCount; ++i) g_mixer.sources[i].skip(g_mixer.sources[i].device, skipped);
    if (g_ring.enabled.load(std::memory_order_relaxed)) {
      size_t depth = mixerRingDepth_frames();
      size_t wanted = g_ring.target_frames.load(std::memory_order_relaxed);
      uint64_t fill = std::min<uint64_t>(skipped, wanted > depth ? wanted - depth : 0);
      int16_t* out = g_mixer.out.data();
      std::memset(out, 0, g_mixer.out.size() * sizeof(int16_t));
      while (fill > 0) {
        size_t frames = static_cast<size_t>(std::min<uint64_t>(fill, BLOCK_FRAMES));
        pushToRing(out, frames);
        fill -= frames;
      }
    }
    g_mixer.rendered = target;
  }
  moveTo(MixerState::Playing, MixerWhy::SoundDue);
  scheduleRender(lastKnownTime() + mixerRenderPeriod_ns());
}

// A consumer that appears while the long period runs gets its frames within a short one.
void renderSoonerIfTaken() {
  if (resting()) {
    mixerRenderToNow();
    return;
  }
  if (g_mixer.renderEvent == NO_EVENT) return;
  TimeNs soonest = lastKnownTime() + mixerRenderPeriod_ns();
  if (g_mixer.nextRender_ns <= soonest) return;
  cancelEvent(g_mixer.renderEvent);
  scheduleRender(soonest);
}

} // namespace

// [timeline]

void mixerInit(uint32_t rate_hz) {
  // A new machine's sound starts from frame 0; an audio device opens its ring afresh. The old
  // machine's events went with its clock.
  g_mixer.sleepEvent = NO_EVENT;
  mixerDisableRing();
  g_mixer.rate_hz = rate_hz > 0 ? rate_hz : 48000;
  g_mixer.dcPole = static_cast<float>(std::exp(-2.0 * M_PI * DC_BLOCK_HZ / g_mixer.rate_hz));
  g_mixer.dcDischargePole = static_cast<float>(std::exp(-2.0 * M_PI * DC_DISCHARGE_HZ / g_mixer.rate_hz));
  g_mixer.rendered = 0;
  g_mixer.sourceCount = 0;
  g_mixer.sinkCount = 0;
  g_mixer.rendering = false;
  moveTo(MixerState::Playing, MixerWhy::NewMachine);
  g_mixer.lastFrameSilent = true;
  g_mixer.capturing = false;
  g_mixer.captured.clear();
  scheduleRender(mixerRenderPeriod_ns());
}

uint32_t mixerRate_hz() { return g_mixer.rate_hz; }

TimeNs mixerRenderPeriod_ns() {
  if (timeMode() == TimeMode::Virtual || framesTakenAsTheyCome()) return MIXER_RENDER_PERIOD_NS;
  return MIXER_UNHEARD_RENDER_PERIOD_NS;
}

bool mixerResting() { return resting(); }

MixerState mixerState() { return g_mixer.state; }

MixerMove mixerLastMove() { return g_mixer.lastMove; }

bool mixerHeard() { return framesTakenAsTheyCome(); }

void mixerAddSource(MixerRender render, void* device, MixerSilent isSilent, MixerSkip skip, MixerCoupling coupling) {
  // A resting mixer's frames so far are silence the new source never had a part in.
  if (resting()) mixerRenderToNow();
  if (g_mixer.sourceCount < MAX_SOURCES) {
    g_mixer.sources[g_mixer.sourceCount++] = Source{render, device, isSilent, skip, coupling, DcBlocker{}};
  }
}

void mixerRemoveSource(MixerRender render, void* device) {
  auto begin = g_mixer.sources.begin(), end = begin + g_mixer.sourceCount;
  // The others keep their order, so the sum is added up as before.
  auto kept = std::remove_if(begin, end, [&](const Source& s) { return s.render == render && s.device == device; });
  std::fill(kept, end, Source{});
  g_mixer.sourceCount = static_cast<int>(kept - begin);
}

void mixerAddSink(MixerSink sink, void* data) {
  if (g_mixer.sinkCount < MAX_SINKS) g_mixer.sinks[g_mixer.sinkCount++] = Sink{sink, data};
  renderSoonerIfTaken();
}

uint64_t mixerFrameAt(TimeNs time_ns) {
  if (time_ns <= 0) return 0;
  return static_cast<uint64_t>((static_cast<__int128>(time_ns) * g_mixer.rate_hz) / NS_PER_S);
}

void mixerRenderTo(TimeNs time_ns) {
  // A source that asks for rendering from inside its own render is already being brought up.
  if (g_mixer.rendering) return;
  g_mixer.rendering = true;
  uint64_t target = mixerFrameAt(time_ns);
  // A render up to now comes before every write that may change the sound.
  if (resting()) endRest(target);
  while (g_mixer.rendered < target) {
    renderBlock(static_cast<size_t>(std::min<uint64_t>(BLOCK_FRAMES, target - g_mixer.rendered)));
  }
  g_mixer.rendering = false;
}

void mixerRenderToNow() { mixerRenderTo(machineTime()); }

uint64_t mixerFramesRendered() { return g_mixer.rendered; }

void mixerCapture(bool on) {
  if (on && !g_mixer.capturing) {
    // The capture starts at the present moment, not at whatever is still to be rendered.
    mixerRenderToNow();
    g_mixer.captured.clear();
  }
  g_mixer.capturing = on;
  renderSoonerIfTaken();
}

std::vector<int16_t> mixerTakeCaptured() {
  mixerRenderToNow();
  std::vector<int16_t> taken;
  taken.swap(g_mixer.captured);
  return taken;
}

// [ring]

void mixerEnableRing(size_t targetDepth_frames, MixerDeviceSleep sleep, size_t maxDepth_frames) {
  ringChanged();
  g_mixer.deviceSleep = sleep;
  size_t target = std::clamp<size_t>(targetDepth_frames, 1, RING_CAPACITY_FRAMES / 2);
  g_ring.target_frames.store(target, std::memory_order_relaxed);
  g_ring.base_frames = target;
  g_ring.max_frames = std::clamp<size_t>(maxDepth_frames, target, RING_CAPACITY_FRAMES / 2);
  g_ring.reader = RingReader{};
  g_ring.reader.averageDepth = static_cast<double>(target);
  // Start the ring empty at the present moment, so the device starts with current sound.
  g_ring.read.store(g_ring.written.load(std::memory_order_relaxed), std::memory_order_relaxed);
  g_ring.underrun.store(0, std::memory_order_relaxed);
  g_ring.dropped.store(0, std::memory_order_relaxed);
  g_ring.dropouts.store(0, std::memory_order_relaxed);
  g_ring.emptyReads.store(0, std::memory_order_relaxed);
  g_ring.restSilenceEnd.store(resting() ? UINT64_MAX : 0, std::memory_order_relaxed);
  g_ring.enabled.store(true, std::memory_order_release);
  renderSoonerIfTaken();
}

void mixerDisableRing() {
  ringChanged();
  g_mixer.deviceSleep = nullptr;
  g_ring.enabled.store(false, std::memory_order_release);
}

bool mixerRingEnabled() { return g_ring.enabled.load(std::memory_order_acquire); }

size_t mixerRingDepth_frames() {
  return static_cast<size_t>(g_ring.written.load(std::memory_order_acquire) -
                             g_ring.read.load(std::memory_order_acquire));
}

namespace {

size_t growStep_frames() { return static_cast<size_t>(GROW_STEP_S * g_mixer.rate_hz); }

// The ring refills deeper before it plays again, as deep as its device allows.
void noteDropout(size_t target) {
  RingReader& rd = g_ring.reader;
  g_ring.dropouts.fetch_add(1, std::memory_order_relaxed);
  rd.calm_frames = 0;
  g_ring.target_frames.store(std::min(g_ring.max_frames, target + growStep_frames()), std::memory_order_relaxed);
}

size_t readRing(int16_t* stereo, size_t frames) {
  std::memset(stereo, 0, frames * 2 * sizeof(int16_t));
  if (!g_ring.enabled.load(std::memory_order_acquire)) return 0;
  RingReader& rd = g_ring.reader;
  // Read before the depth: a rest that has ended by now has topped the ring up already.
  uint64_t restSilenceEnd = g_ring.restSilenceEnd.load(std::memory_order_acquire);
  uint64_t w = g_ring.written.load(std::memory_order_acquire);
  uint64_t r = g_ring.read.load(std::memory_order_relaxed);
  size_t depth = static_cast<size_t>(w - r);
  size_t target = g_ring.target_frames.load(std::memory_order_relaxed);

  if (rd.phase != ReaderPhase::Playing) {
    // After a start or an underrun, wait until the ring is as deep as the device needs; the
    // silence while it refills after an underrun is underrun too.
    if (depth < target) {
      if (rd.phase == ReaderPhase::Refilling && r >= restSilenceEnd) {
        g_ring.underrun.fetch_add(frames, std::memory_order_relaxed);
      }
      return 0;
    }
    if (depth > target + frames) {
      // A burst after a stall of the program: play from the newest part, not with a long delay.
      size_t drop = depth - target;
      r += drop;
      depth -= drop;
      g_ring.dropped.fetch_add(drop, std::memory_order_relaxed);
    }
    rd.phase = ReaderPhase::Playing;
    rd.anchorDepth = static_cast<double>(depth);
    rd.averageDepth = rd.anchorDepth;
    rd.settleReads = 0;
  }
  if (depth > target + 4 * frames + RING_CAPACITY_FRAMES / 8) {
    // Far too deep (the device started late or stalled): jump to the target once.
    size_t drop = depth - target;
    r += drop;
    depth -= drop;
    g_ring.dropped.fetch_add(drop, std::memory_order_relaxed);
    rd.anchorDepth = static_cast<double>(depth);
    rd.averageDepth = rd.anchorDepth;
    rd.settleReads = 0;
  }

  // The two clocks drift apart slowly: the device reads at a ratio that follows the average
  // depth's distance from the anchor beyond a dead band, changing a little at every call, and
  // the frames between are interpolated, so no frame is ever dropped or played twice.
  if (rd.settleReads < SETTLE_READS) {
    ++rd.settleReads;
    rd.averageDepth += (static_cast<double>(depth) - rd.averageDepth) / rd.settleReads;
    rd.anchorDepth = rd.averageDepth;
  } else {
    rd.averageDepth += (static_cast<double>(depth) - rd.averageDepth) / 64.0;
  }
  // Above the anchor the dead band spans a render period: on a busy machine the program's renders
  // come late and in bursts, and the average moves by that much without any drift behind it, and
  // a ring deeper than it was is only a little more latency. Below it, the band is a quarter of a
  // read: a sound server takes some 0.1 % more than it plays for seconds after it starts (filling
  // its own buffer), which a wide band would let empty the ring; followed at once it costs under
  // two cents while it lasts.
  double above = static_cast<double>(std::max<size_t>(frames / 4, mixerFrameAt(MIXER_RENDER_PERIOD_NS)));
  double below = static_cast<double>(frames / 4);
  double excess = rd.averageDepth - rd.anchorDepth;
  excess = excess > above ? excess - above : excess < -below ? excess + below : 0.0;
  double ratio = 1.0 + std::clamp(excess / (DRIFT_FOLLOW_S * g_mixer.rate_hz), -MAX_DRIFT, MAX_DRIFT);
  rd.ratio = ratio;

  // Between frames the cubic needs the two that follow; where the ring holds no more, the newest
  // frame stands in for them. A read that lacked only those would otherwise be an underrun, and
  // the ring's low point in steady state is one read: it comes whenever the correction runs.
  uint64_t newest = r + depth - 1;
  auto frame = [newest](uint64_t at, int c) {
    at = std::min(at, newest);
    return static_cast<float>(g_ring.samples[static_cast<size_t>(at & (RING_CAPACITY_FRAMES - 1)) * 2 + c]);
  };
  double fraction = rd.fraction;
  size_t take = 0, made = 0;
  for (; made < frames; ++made) {
    // On a whole frame at the exact rate the frame itself is the output. Faster than the exact
    // rate a step may pass two frames, and the read never passes the newest.
    bool exact = fraction == 0.0 && ratio == 1.0;
    if (take + (ratio > 1.0 ? 2 : 1) > depth) break;
    uint64_t at = r + take;
    for (int c = 0; c < 2; ++c) {
      float p1 = frame(at, c);
      float y = p1;
      if (!exact) {
        float p0 = frame(at - 1, c), p2 = frame(at + 1, c), p3 = frame(at + 2, c);
        float f = static_cast<float>(fraction);
        y = p1 + 0.5f * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
      }
      stereo[2 * made + c] = static_cast<int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    }
    fraction += ratio;
    size_t whole = static_cast<size_t>(fraction);
    take += whole;
    fraction -= static_cast<double>(whole);
  }
  rd.fraction = fraction;
  if (made > 0) {
    rd.lastPlayed[0] = stereo[2 * made - 2];
    rd.lastPlayed[1] = stereo[2 * made - 1];
  }
  rd.calm_frames += made;
  if (made < frames) {
    if (r + take > restSilenceEnd) {
      g_ring.underrun.fetch_add(frames - made, std::memory_order_relaxed);
      rd.phase = ReaderPhase::Refilling;
      // Running dry on silence only delays what follows; running dry on sound is heard.
      if (rd.lastPlayed[0] != 0 || rd.lastPlayed[1] != 0) noteDropout(target);
    }
    if (rd.phase == ReaderPhase::Playing) rd.phase = ReaderPhase::Filling;
    rd.fraction = 0.0;
  } else if (rd.calm_frames > SHRINK_AFTER_S * g_mixer.rate_hz && target > g_ring.base_frames) {
    rd.calm_frames = 0;
    g_ring.target_frames.store(std::max(g_ring.base_frames, target - growStep_frames()), std::memory_order_relaxed);
  }
  g_ring.read.store(r + take, std::memory_order_release);
  return made;
}

} // namespace

size_t mixerRingRead(int16_t* stereo, size_t frames) {
  size_t take = readRing(stereo, frames);
  uint32_t empty = take == 0 ? g_ring.emptyReads.load(std::memory_order_relaxed) + 1 : 0;
  g_ring.emptyReads.store(empty, std::memory_order_relaxed);
  return take;
}

MixerRingStats mixerRingStats() {
  return MixerRingStats{g_ring.underrun.load(std::memory_order_relaxed),
                        g_ring.dropped.load(std::memory_order_relaxed),
                        g_ring.dropouts.load(std::memory_order_relaxed),
                        g_ring.target_frames.load(std::memory_order_relaxed)};
}

} // namespace pc
