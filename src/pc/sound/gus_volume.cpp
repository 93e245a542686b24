// SPDX-License-Identifier: GPL-2.0-or-later
// The GF1's logarithmic volume, its hardware ramps (UltraSound SDK, 2.22) and the pan positions.
#include <algorithm>
#include <array>
#include <cmath>

#include "pc/sound/gus_voice.h"

namespace pc {

namespace {

constexpr int VOLUME_STEPS = 4096;
constexpr uint16_t VOLUME_MAX = VOLUME_STEPS - 1;
// Entries under this keep the table's initial zero, so the lowest exponent gives true silence.
constexpr uint16_t SILENT_BELOW = 0x100;

struct Tables {
  std::array<float, VOLUME_STEPS> gain{};
  std::array<float, 16> left{};
  std::array<float, 16> right{};
  Tables() {
    for (int v = SILENT_BELOW; v < VOLUME_STEPS; ++v) {
      // Volume 0xF80 has mantissa 0x80 and exponent 15: 384 / 256 = 1.5, times 2^-1, gives 0.75.
      gain[v] = static_cast<float>(std::ldexp((256.0 + (v & 0xFF)) / 256.0, (v >> 8) - 16));
    }
    for (int p = 0; p < 16; ++p) {
      // The 16 positions span a quarter circle in 15 steps, so none is the exact centre: pan 7
      // lies at 42 degrees, about 0.74 left and 0.67 right.
      double angle = p / 15.0 * M_PI / 2;
      left[p] = static_cast<float>(std::cos(angle));
      right[p] = static_cast<float>(std::sin(angle));
    }
  }
};

const Tables g_tables;

// Bits 7..6 of the ramp rate: a step every frame, or every 8th, 64th or 512th.
uint64_t rampPeriod_frames(uint8_t rate) { return uint64_t{1} << (3 * (rate >> 6)); }

uint16_t rampLow(const GusVoice& v) { return static_cast<uint16_t>(v.rampStart << 4); }
uint16_t rampHigh(const GusVoice& v) { return static_cast<uint16_t>(v.rampEnd << 4); }

} // namespace

float gusVolumeGain(uint16_t volume) { return g_tables.gain[volume & VOLUME_MAX]; }
float gusPanLeft(uint8_t pan) { return g_tables.left[pan & 15]; }
float gusPanRight(uint8_t pan) { return g_tables.right[pan & 15]; }

void gusRampStep(GusVoice& v, uint64_t frame) {
  // The period is a power of two, so the mask is a remainder: steps fall on multiples of the
  // global frame count, not counted from when the ramp began.
  if (!gusRampRunning(v) || (frame & (rampPeriod_frames(v.rampRate) - 1)) != 0) return;
  int step = v.rampRate & 0x3F;
  if (step == 0) return;
  bool down = v.rampControl & GUS_DECREASING;
  int volume = v.volume + (down ? -step : step);
  int limit = down ? rampLow(v) : rampHigh(v);
  // Landing exactly on the limit counts as arriving, and so does starting beyond it.
  if (down ? volume > limit : volume < limit) {
    v.volume = static_cast<uint16_t>(std::clamp(volume, 0, int{VOLUME_MAX}));
    return;
  }
  if (v.rampControl & GUS_IRQ_ENABLE) v.rampControl |= GUS_IRQ_PENDING;
  if (!(v.rampControl & GUS_LOOP)) {
    v.rampControl |= GUS_STOPPED;
    v.volume = static_cast<uint16_t>(limit);
  } else if (v.rampControl & GUS_BIDIRECTIONAL) {
    v.rampControl ^= GUS_DECREASING;
    v.volume = static_cast<uint16_t>(limit);
  } else {
    // A one-way loop restarts at its opposite end and drops any overshoot.
    v.volume = down ? rampHigh(v) : rampLow(v);
  }
}

uint64_t gusFramesToRampInterrupt(const GusVoice& v, uint64_t frame) {
  int step = v.rampRate & 0x3F;
  if (!gusRampRunning(v) || !(v.rampControl & GUS_IRQ_ENABLE) || step == 0) return 0;
  bool down = v.rampControl & GUS_DECREASING;
  int distance = down ? v.volume - rampLow(v) : rampHigh(v) - v.volume;
  // Rounded up, since a partial last step still arrives; a ramp already at its limit needs one
  // step to notice it.
  uint64_t steps = distance <= 0 ? 1 : static_cast<uint64_t>((distance + step - 1) / step);
  uint64_t period = rampPeriod_frames(v.rampRate);
  uint64_t firstStep = (frame + period - 1) & ~(period - 1);
  // With rate 0x4A (step 10, every 8th frame), 256 to go and frame 5, 26 steps start at frame 8
  // and end at 208: 204 frames, both ends counted.
  return firstStep + (steps - 1) * period - frame + 1;
}

} // namespace pc
