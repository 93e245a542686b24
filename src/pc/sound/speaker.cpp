// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker follows the 8254's own idea of channel 2 (divisor, mode, load time) and renders its
// edges with a two-sample polynomial band-limited step, so the square wave does not alias.
// Output frame j carries the wave at sample j - 1: a step's correction reaches one sample back.
#include "pc/sound/speaker.h"

#include <cmath>

#include "pc/sound/mixer.h"
#include "pc/cpu/pit.h"

namespace pc {

namespace {

// Tones above this are inaudible and would only alias.
constexpr double HIGHEST_AUDIBLE_HZ = 20000.0;

struct Speaker {
  SpeakerState seen{};   // channel 2 and port 61h as last rendered
  double samplesPerClock = 0;

  // The wave that sounds now, or fades out after the speaker closed.
  bool running = false;
  uint32_t divisor = 65536;
  double origin = 0;     // sample position where the wave's first high half began
  int64_t nextEdge = 0;  // even edges rise at the start of a period, odd ones fall half-way
  double nextEdgeAt = 0; // sample position of nextEdge
  float level = 0;       // the unfiltered wave after the edges so far: +1, -1 (0 before any)

  float gain = 0;        // the fade, 0..1
  float gainTarget = 0;
  float attackStep = 0;
  float releaseStep = 0;

  int64_t computed = -1; // the newest wave sample computed (held back one frame)
  float held = 0;        // its value, still open to the next step's correction
  float heldGain = 0;
};

Speaker g_speaker;

// Clocks from a period's start to edge e within it: the high half is the longer one for odd
// divisors (8254 datasheet, mode 3).
double edgeClocks(int64_t e, uint32_t divisor) {
  int64_t period = e / 2;
  double clocks = static_cast<double>(period) * divisor;
  if (e & 1) clocks += (divisor + 1) / 2;
  return clocks;
}

double edgePosition(int64_t e) { return g_speaker.origin + edgeClocks(e, g_speaker.divisor) * g_speaker.samplesPerClock; }

// Start a wave whose first high half began at `origin`; edges up to sample `after` are taken as
// long past, so the level is set without a step.
void startWave(double origin, uint32_t divisor, int64_t after) {
  Speaker& s = g_speaker;
  s.divisor = divisor;
  s.origin = origin;
  double since = (static_cast<double>(after) - origin) / s.samplesPerClock;
  if (since < 0) {
    s.nextEdge = 0;
  } else {
    double periods = std::floor(since / divisor);
    double within = since - periods * divisor;
    int64_t e = static_cast<int64_t>(periods) * 2 + (within >= (divisor + 1) / 2 ? 1 : 0);
    s.level = (e & 1) ? -1.0f : 1.0f;
    s.nextEdge = e + 1;
  }
  s.nextEdgeAt = edgePosition(s.nextEdge);
  s.running = true;
}

bool sounds(const SpeakerState& st) {
  if (!st.gate || !st.speakerData || st.mode != 3) return false;
  return static_cast<double>(PIT_CLOCK_HZ) / st.divisor <= HIGHEST_AUDIBLE_HZ;
}

void followPit() {
  Speaker& s = g_speaker;
  SpeakerState st = speakerState();
  bool changed = st.mode != s.seen.mode || st.divisor != s.seen.divisor || st.gate != s.seen.gate ||
                 st.speakerData != s.seen.speakerData || st.loaded_ns != s.seen.loaded_ns;
  if (!changed) return;
  bool was = sounds(s.seen);
  bool now = sounds(st);
  if (now && (!was || st.divisor != s.seen.divisor || st.loaded_ns != s.seen.loaded_ns || !s.running)) {
    double origin = static_cast<double>(st.loaded_ns) * mixerRate_hz() / NS_PER_S;
    startWave(origin, st.divisor, s.computed);
  }
  s.gainTarget = now ? 1.0f : 0.0f;
  s.seen = st;
}

float nextGain() {
  Speaker& s = g_speaker;
  if (s.gain < s.gainTarget) {
    s.gain = std::fmin(s.gainTarget, s.gain + s.attackStep);
  } else if (s.gain > s.gainTarget) {
    s.gain = std::fmax(s.gainTarget, s.gain - s.releaseStep);
    if (s.gain == 0.0f) s.running = false;
  }
  return s.gain;
}

void renderSpeaker(void*, float* mix, size_t frames) {
  Speaker& s = g_speaker;
  followPit();
  for (size_t i = 0; i < frames; ++i) {
    int64_t k = ++s.computed;
    float value = 0;
    if (s.running) {
      double kd = static_cast<double>(k);
      while (s.nextEdgeAt <= kd) {
        float target = (s.nextEdge & 1) ? -1.0f : 1.0f;
        float height = target - s.level;
        double d = kd - s.nextEdgeAt; // 0..1 samples since the step, for a step between k-1 and k
        if (d < 1.0) {
          s.held += height * static_cast<float>(d * d / 2.0);
          value -= height * static_cast<float>((1.0 - d) * (1.0 - d) / 2.0);
        }
        s.level = target;
        ++s.nextEdge;
        s.nextEdgeAt = edgePosition(s.nextEdge);
      }
      value += s.level;
    }
    float gain = nextGain();
    float out = s.held * s.heldGain * SPEAKER_LEVEL;
    mix[2 * i] += out;
    mix[2 * i + 1] += out;
    s.held = value;
    s.heldGain = gain;
  }
}

// Closed (or inaudible), faded out, and the last edge's correction played: every frame is zero
// until channel 2 or port 61h changes, and the 8254 renders up to now before either change.
bool speakerSilent(void*) {
  const Speaker& s = g_speaker;
  bool fadedOut = !s.running && s.gain == 0.0f && s.gainTarget == 0.0f && s.held * s.heldGain == 0.0f;
  return fadedOut && !sounds(speakerState());
}

// What rendering `frames` frames of silence would leave behind.
void skipSpeaker(void*, uint64_t frames) {
  Speaker& s = g_speaker;
  followPit();
  s.computed += static_cast<int64_t>(frames);
  s.held = 0;
  s.heldGain = 0;
}

void beforeSpeakerChange() { mixerRenderToNow(); }

} // namespace

void speakerInit() {
  g_speaker = Speaker{};
  Speaker& s = g_speaker;
  double rate = mixerRate_hz();
  s.samplesPerClock = rate / PIT_CLOCK_HZ;
  s.attackStep = static_cast<float>(1000.0 / (SPEAKER_ATTACK_MS * rate));
  s.releaseStep = static_cast<float>(1000.0 / (SPEAKER_RELEASE_MS * rate));
  s.seen = speakerState();
  mixerAddSource(renderSpeaker, nullptr, speakerSilent, skipSpeaker);
  setSpeakerListener(beforeSpeakerChange);
}

} // namespace pc
