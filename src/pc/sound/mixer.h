// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's audio path: every sound device renders on the machine timeline into one mixer at the
// output rate, stereo; frame n belongs to machine time n / rate. The mixer hands finished frames to
// its sinks (the WAV writer), to the ring an audio device reads, and to a test's capture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/cpu/clock.h"

namespace pc {

// Full scale of a rendered sample: sources add floats where +-1.0 is the 16-bit output's limit.
constexpr float MIXER_FULL_SCALE = 1.0f;

// How often the mixer renders on its own while the program runs (a clock event), so sound keeps
// flowing and the idle wait wakes for ring refills.
constexpr TimeNs MIXER_RENDER_PERIOD_NS = 2 * NS_PER_MS;
// The period in real time while nothing takes the frames as they come (no device ring, no sink,
// no capture): rendering then only keeps the work a device write may find waiting small, and an
// idle host wakes ten times a second for it instead of five hundred. Virtual time always uses
// the short period, so a run's timeline is the same with or without a recording.
constexpr TimeNs MIXER_UNHEARD_RENDER_PERIOD_NS = 100 * NS_PER_MS;
// The period in force now.
TimeNs mixerRenderPeriod_ns();
// Real time only, with no sink and no capture: every source has said it is silent and will stay
// so until a write that changes its sound (which renders up to now first), so the mixer renders
// nothing and schedules no render event; the next render up to now starts it again. The frames
// in between are silence that nobody needs to compute; a device ring plays silence meanwhile.
bool mixerResting();

// What the mixer is doing. Playing: it renders every period. Resting: as above, no render events;
// a device ring plays silence. Asleep: resting, and the device ring's device has drained and been
// told it may stop asking for frames. Each move records where it came from and why.
enum class MixerState : uint8_t { Playing, Resting, Asleep };
enum class MixerWhy : uint8_t {
  NewMachine,    // mixerInit: a new machine starts playing from frame 0
  EverySilent,   // every source and the newest frame are silent, and nothing wants every frame
  DeviceDrained, // the device has read nothing but silence twice since the rest began
  SoundDue,      // a render up to a later time, which comes before every write that changes the sound
  RingChanged,   // the device ring was enabled or disabled: its device is awake again
};
struct MixerMove {
  MixerState from;
  MixerState to;
  MixerWhy why;
};
MixerState mixerState();
MixerMove mixerLastMove();

// Called from buildMachine: a silent mixer at `rate_hz` with no sources, frame 0 at time 0.
void mixerInit(uint32_t rate_hz);
uint32_t mixerRate_hz();

// A device that makes sound. `render` adds `frames` stereo frames (left, right interleaved) into
// `mix`, continuing from where its previous call ended; it must not depend on the machine time.
using MixerRender = void (*)(void* device, float* mix, size_t frames);
// Whether every frame the device renders from now on is zero until a write changes its sound.
using MixerSilent = bool (*)(void* device);
// Moves a silent device on by `frames` frames as if it had rendered them, without rendering.
using MixerSkip = void (*)(void* device, uint64_t frames);
// A card's line output is AC-coupled, as on the real cards: the mixer passes each source through
// a high-pass of a few hertz, so no device adds DC or a sub-audio wobble. Direct passes it as it
// is (a measurement source).
enum class MixerCoupling : uint8_t { Ac, Direct };
// A source without `isSilent` and `skip` is never taken as silent, so the mixer never rests.
void mixerAddSource(MixerRender render, void* device, MixerSilent isSilent = nullptr, MixerSkip skip = nullptr,
                    MixerCoupling coupling = MixerCoupling::Ac);
// Takes the source added with `render` and `device` out of the mix; it is never called again.
// The frames not rendered yet go without it, so a device whose sound should last up to now
// renders up to now first. Not from inside a render; a source not in the mix is no fault.
void mixerRemoveSource(MixerRender render, void* device);

// Whether anything takes the frames (a sink, the capture or a device ring). While nothing does,
// the mixer makes no samples and steps silent sources over their frames, and a source may ask
// this to stop synthesizing what no one hears, keeping every timer, status bit and interrupt
// as it was; it starts again from its present state once something listens.
bool mixerHeard();

// Bring every source up to the frame that belongs to the current machine time. Devices call it
// before every write that changes their sound, so the change lands on the right sample.
void mixerRenderToNow();
void mixerRenderTo(TimeNs time_ns);
// Frames rendered so far; the next frame rendered is frame number mixerFramesRendered().
uint64_t mixerFramesRendered();
// The frame that machine time `time_ns` falls in (rounded down).
uint64_t mixerFrameAt(TimeNs time_ns);

// Finished frames, 16-bit stereo interleaved, in order, every frame exactly once.
using MixerSink = void (*)(void* data, const int16_t* stereo, size_t frames);
void mixerAddSink(MixerSink sink, void* data);

// Tests: keep a copy of every frame from now on; take returns everything kept so far (rendering
// up to the current machine time first) as interleaved stereo at the output rate, and clears it.
void mixerCapture(bool on);
std::vector<int16_t> mixerTakeCaptured();

// The ring that a real-time audio device reads on its own thread; it holds the frames rendered
// since it was enabled. Only mixerRingRead may be called from another thread.
// `sleep(true)` tells the device, on the program thread, that the mixer rests and the device has
// drained the ring and played silence since: it may stop asking for frames. `sleep(false)` comes
// with the ring topped up again, when the rest ends or the ring is disabled.
// The ring plays once it is `targetDepth_frames` deep. Each dropout (the ring running dry while
// sound plays) makes it refill 2 ms deeper, up to `maxDepth_frames` (no growth when that is
// smaller); 30 s of sound without one take a step back, down to the first target.
using MixerDeviceSleep = void (*)(bool asleep);
void mixerEnableRing(size_t targetDepth_frames, MixerDeviceSleep sleep = nullptr, size_t maxDepth_frames = 0);
void mixerDisableRing();
bool mixerRingEnabled();
// Fills `stereo` with `frames` frames; what the ring lacks is silence. Returns frames taken from
// the ring. Plays only once the ring is as deep as its target, and keeps the depth it started
// with when the two clocks drift apart by reading at a smoothly varying ratio (at most 0.5 %).
size_t mixerRingRead(int16_t* stereo, size_t frames);
size_t mixerRingDepth_frames();

// Statistics for the benchmarks and the audio device's latency figure.
struct MixerRingStats {
  uint64_t underrun_frames;  // silence the device got because the ring was empty
  uint64_t dropped_frames;   // frames skipped because the ring was far too deep (or full)
  uint64_t dropouts;         // times the ring ran dry while sound played: each a gap a listener hears
  size_t target_frames;      // the depth the ring refills to now
};
MixerRingStats mixerRingStats();

} // namespace pc
