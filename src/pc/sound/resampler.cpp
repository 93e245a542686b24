// SPDX-License-Identifier: GPL-2.0-or-later
// Windowed-sinc design after Kaiser: the filter keeps 0..20 kHz (or 45 % of the lower rate) flat
// and is 90 dB down wherever an image or alias would fold back below that edge.
#include "pc/sound/resampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace pc {

namespace {

constexpr double STOPBAND_DB = 90.0;
constexpr double PASSBAND_EDGE_HZ = 20000.0;

double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

struct FilterEdges {
  double pass_hz, stop_hz;
  size_t taps;
};

FilterEdges edgesFor(uint32_t in_hz, uint32_t out_hz) {
  double lower = std::min(in_hz, out_hz);
  double passEdge = std::min(PASSBAND_EDGE_HZ, 0.45 * lower);
  double stopEdge = lower - passEdge;
  double transition = (stopEdge - passEdge) / in_hz; // cycles per input sample
  size_t taps = static_cast<size_t>(std::ceil((STOPBAND_DB - 7.95) / (14.36 * transition)));
  return FilterEdges{passEdge, stopEdge, std::clamp<size_t>((taps + 1) & ~size_t{1}, 16, 512)};
}

struct FilterDesign {
  uint32_t in_hz, out_hz;
  size_t taps;
  std::vector<float> table;
};

// Machines are built again and again (every test, every run of the host); the table for a
// pair of rates never changes, so each is designed once, and only when a first sound needs it.
const FilterDesign& filterFor(uint32_t in_hz, uint32_t out_hz) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<FilterDesign>> designs;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& d : designs)
    if (d->in_hz == in_hz && d->out_hz == out_hz) return *d;
  auto d = std::make_unique<FilterDesign>();
  d->in_hz = in_hz;
  d->out_hz = out_hz;
  FilterEdges e = edgesFor(in_hz, out_hz);
  double passEdge = e.pass_hz, stopEdge = e.stop_hz;
  size_t taps = e.taps;
  d->taps = taps;
  double cutoff = 0.5 * (passEdge + stopEdge) / in_hz;
  double beta = 0.1102 * (STOPBAND_DB - 8.7);
  double half = static_cast<double>(taps / 2);
  double windowScale = 1.0 / besselI0(beta);

  d->table.assign((RESAMPLER_PHASES + 1) * taps, 0.0f);
  std::vector<double> h(taps);
  for (size_t p = 0; p <= RESAMPLER_PHASES; ++p) {
    double frac = static_cast<double>(p) / RESAMPLER_PHASES;
    float* row = &d->table[p * taps];
    double sum = 0;
    for (size_t m = 0; m < taps; ++m) {
      double age = static_cast<double>(taps - 1 - m);
      double t = frac + age - half; // input samples between this input and the output's instant
      double x = 2.0 * cutoff * t;
      double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      double edge = t / half;
      double window = std::abs(edge) >= 1.0 ? 0.0 : besselI0(beta * std::sqrt(1.0 - edge * edge)) * windowScale;
      h[m] = 2.0 * cutoff * sinc * window;
      sum += h[m];
    }
    // Every phase passes a constant exactly, so the phase steps leave no ripple on a steady level.
    for (size_t m = 0; m < taps; ++m) row[m] = static_cast<float>(h[m] / sum);
  }
  designs.push_back(std::move(d));
  return *designs.back();
}

// A dot product in eight running sums, which the compiler can keep in one vector register; the
// order of the additions is fixed, so every run gives the same samples.
float dot(const float* x, const float* y, size_t n) {
  constexpr size_t LANES = 8;
  float lane[LANES] = {};
  size_t m = 0;
  for (; m + LANES <= n; m += LANES)
    for (size_t k = 0; k < LANES; ++k) lane[k] += x[m + k] * y[m + k];
  for (; m < n; ++m) lane[m % LANES] += x[m] * y[m];
  float sum = 0;
  for (float v : lane) sum += v;
  return sum;
}

} // namespace

double resamplerDelay_samples(const Resampler& r) { return static_cast<double>(r.taps / 2); }

void resamplerInit(Resampler& r, uint32_t in_hz, uint32_t out_hz) {
  r.in_hz = in_hz;
  r.out_hz = out_hz;
  size_t taps = edgesFor(in_hz, out_hz).taps;
  r.taps = taps;
  r.table = nullptr;

  r.history.assign(2 * taps, 0.0f);
  r.historyAt = 0;
  r.zerosAtEnd = taps;
  r.inputsTaken = 0;
  r.nextNeeded = 1;
  r.remainder = 0;
}

size_t resamplerInputsNeeded(const Resampler& r, size_t frames) {
  if (frames == 0) return 0;
  uint64_t last = r.nextNeeded + (r.remainder + static_cast<uint64_t>(frames - 1) * r.in_hz) / r.out_hz;
  return static_cast<size_t>(last - r.inputsTaken);
}

void resamplerProcess(Resampler& r, const float* in, float* out, size_t frames) {
  const size_t taps = r.taps;
  float* history = r.history.data();
  for (size_t n = 0; n < frames; ++n) {
    while (r.inputsTaken < r.nextNeeded) {
      float x = *in++;
      history[r.historyAt] = x;
      history[r.historyAt + taps] = x;
      r.historyAt = r.historyAt + 1 == taps ? 0 : r.historyAt + 1;
      r.zerosAtEnd = x == 0.0f ? r.zerosAtEnd + 1 : 0;
      ++r.inputsTaken;
    }
    // A window of silence gives silence: an idle chip costs no filtering.
    out[n] = 0.0f;
    if (!resamplerSilent(r)) {
      if (!r.table) r.table = filterFor(r.in_hz, r.out_hz).table.data();
      uint64_t position = r.remainder * RESAMPLER_PHASES;
      size_t phase = static_cast<size_t>(position / r.out_hz);
      float blend = static_cast<float>(position % r.out_hz) / static_cast<float>(r.out_hz);
      const float* window = history + r.historyAt;
      const float* a = r.table + phase * taps;
      const float* b = a + taps;
      float ya = dot(window, a, taps);
      float yb = dot(window, b, taps);
      out[n] = ya + blend * (yb - ya);
    }
    r.remainder += r.in_hz;
    r.nextNeeded += r.remainder / r.out_hz;
    r.remainder %= r.out_hz;
  }
}

bool resamplerSilent(const Resampler& r) { return r.zerosAtEnd >= r.taps; }

uint64_t resamplerSkipSilence(Resampler& r, uint64_t frames) {
  uint64_t inputs = resamplerInputsNeeded(r, static_cast<size_t>(frames));
  // The window stays all zeros; only where the next input goes moves on.
  r.historyAt = static_cast<size_t>((r.historyAt + inputs) % r.taps);
  r.zerosAtEnd += static_cast<size_t>(inputs);
  r.inputsTaken += inputs;
  uint64_t phase = r.remainder + frames * r.in_hz;
  r.nextNeeded += phase / r.out_hz;
  r.remainder = phase % r.out_hz;
  return inputs;
}

} // namespace pc
