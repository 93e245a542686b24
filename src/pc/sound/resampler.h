// SPDX-License-Identifier: GPL-2.0-or-later
// A band-limited sample-rate converter for one channel: a Kaiser-windowed sinc, polyphase, with
// linear interpolation between neighbouring phases. The ratio is exact (integer rates), so a
// converter that runs for hours never drifts from the timeline.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

struct Resampler {
  uint32_t in_hz = 0;
  uint32_t out_hz = 0;
  size_t taps = 0;              // filter length in input samples
  uint64_t inputsTaken = 0;     // input samples consumed so far
  uint64_t nextNeeded = 0;      // inputs the next output needs in total
  uint64_t remainder = 0;       // (outputs made x in_hz) mod out_hz: the next output's phase
  size_t historyAt = 0;         // where the next input goes in `history`
  size_t zerosAtEnd = 0;        // how many of the newest inputs are exactly zero
  std::vector<float> history;   // the last `taps` inputs, stored twice for a contiguous window
  const float* table = nullptr; // (phases + 1) rows of `taps` coefficients, oldest input first
                                // (none until the first sound)
};

constexpr size_t RESAMPLER_PHASES = 512;

// The output at time t is the band-limited input at t minus this delay, in input samples, so an
// output never needs an input later than its own time.
double resamplerDelay_samples(const Resampler& r);

// The filter table for a pair of rates is designed once per process, at the first sound that
// needs it, and shared.
void resamplerInit(Resampler& r, uint32_t in_hz, uint32_t out_hz);

// How many inputs the next `frames` outputs consume.
size_t resamplerInputsNeeded(const Resampler& r, size_t frames);

// Consumes exactly resamplerInputsNeeded(r, frames) inputs from `in` and writes `frames` outputs.
void resamplerProcess(Resampler& r, const float* in, float* out, size_t frames);

// Whether the window holds only zeros, so that zero inputs give zero outputs.
bool resamplerSilent(const Resampler& r);
// With a silent window: moves on as resamplerProcess would over `frames` outputs whose inputs
// are all zero, without computing them. Returns how many inputs it stepped over.
uint64_t resamplerSkipSilence(Resampler& r, uint64_t frames);

} // namespace pc
