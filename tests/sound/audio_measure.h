// SPDX-License-Identifier: GPL-2.0-or-later
// Measurements on rendered audio for the sound tests: levels, envelopes and the frequency of a
// tone's fundamental.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace testing_sound {

// The mean of the two channels, in units of full scale.
inline std::vector<double> toMono(const std::vector<int16_t>& stereo) {
  std::vector<double> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = (stereo[2 * i] + stereo[2 * i + 1]) / 65536.0;
  return out;
}

// One channel (0 left, 1 right), in units of full scale.
inline std::vector<double> channel(const std::vector<int16_t>& stereo, int which) {
  std::vector<double> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + which] / 32768.0;
  return out;
}

inline std::vector<double> slice(const std::vector<double>& x, double rate, double from_s, double to_s) {
  size_t a = std::min(x.size(), static_cast<size_t>(from_s * rate));
  size_t b = std::min(x.size(), static_cast<size_t>(to_s * rate));
  return std::vector<double>(x.begin() + a, x.begin() + std::max(a, b));
}

inline double rms(const std::vector<double>& x) {
  if (x.empty()) return 0;
  double sum = 0;
  for (double v : x) sum += v * v;
  return std::sqrt(sum / x.size());
}

inline double peak(const std::vector<double>& x) {
  double p = 0;
  for (double v : x) p = std::max(p, std::fabs(v));
  return p;
}

// RMS level of consecutive frames of `frame_s` seconds.
inline std::vector<double> envelope(const std::vector<double>& x, double rate, double frame_s) {
  size_t n = static_cast<size_t>(frame_s * rate);
  std::vector<double> out;
  for (size_t at = 0; at + n <= x.size(); at += n)
    out.push_back(rms(std::vector<double>(x.begin() + at, x.begin() + at + n)));
  return out;
}

inline std::vector<double> hannWindowed(const std::vector<double>& x) {
  std::vector<double> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) out[i] = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (x.size() - 1)));
  return out;
}

// Amplitude of the component at `f` Hz of a signal already Hann-windowed.
inline double componentAmplitude(const std::vector<double>& windowed, double rate, double f) {
  // The phasor turns by one step per sample; renormalised now and then against rounding drift.
  const double step = 2 * M_PI * f / rate;
  const double cs = std::cos(step), sn = std::sin(step);
  double pr = 1, pi = 0, re = 0, im = 0;
  for (size_t i = 0; i < windowed.size(); ++i) {
    re += windowed[i] * pr;
    im -= windowed[i] * pi;
    double nr = pr * cs - pi * sn;
    pi = pr * sn + pi * cs;
    pr = nr;
    if ((i & 1023) == 1023) {
      double m = std::hypot(pr, pi);
      pr /= m;
      pi /= m;
    }
  }
  return 2 * std::hypot(re, im) / (0.5 * windowed.size());
}

// One biquad section, b0..b2 over 1, a1, a2.
inline std::vector<double> biquad(const std::vector<double>& x, const double (&b)[3], const double (&a)[2]) {
  std::vector<double> y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    y[i] = b[0] * x[i] + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
    x2 = x1, x1 = x[i], y2 = y1, y1 = y[i];
  }
  return y;
}

// IEC 61672 A-weighting as three bilinear-transformed sections (the poles at 20.6 Hz twice,
// 107.7 and 737.9 Hz, 12.2 kHz twice), normalised to 0 dB at 1 kHz.
inline std::vector<double> aWeighted(const std::vector<double>& x, double rate) {
  const double k = 2 * rate;
  auto warp = [&](double f) { return k * std::tan(M_PI * f / rate); };
  struct Section {
    double b[3], a[2];
  };
  auto highpass = [&](double fa, double fb) { // poles at fa and fb, two zeros at 0
    double wa = warp(fa), wb = warp(fb), d = (k + wa) * (k + wb);
    return Section{{k * k / d, -2 * k * k / d, k * k / d},
                   {((wa - k) * (k + wb) + (k + wa) * (wb - k)) / d, (wa - k) * (wb - k) / d}};
  };
  auto lowpass = [&](double f) { // a double pole at f
    double w = warp(f), d = (k + w) * (k + w);
    return Section{{w * w / d, 2 * w * w / d, w * w / d}, {2 * (w - k) * (k + w) / d, (k - w) * (k - w) / d}};
  };
  const Section sections[3] = {highpass(20.598997, 20.598997), highpass(107.65265, 737.86223), lowpass(12194.217)};
  // The cascade's gain at 1 kHz, from its response on the unit circle.
  const double phase = 2 * M_PI * 1000 / rate;
  const std::complex<double> z1 = std::polar(1.0, -phase), z2 = z1 * z1;
  double gain = 1;
  for (const Section& s : sections)
    gain *= std::abs((s.b[0] + s.b[1] * z1 + s.b[2] * z2) / (1.0 + s.a[0] * z1 + s.a[1] * z2));
  std::vector<double> y = x;
  for (const Section& s : sections) y = biquad(y, s.b, s.a);
  for (double& v : y) v /= gain;
  return y;
}

// How loud a stereo recording sounds: the A-weighted RMS of both channels, in dB of full scale,
// over its 50 ms blocks that sound at all (above -60 dBFS before weighting), so pauses between
// notes do not count. The channels' powers add, not their samples: a soundfont's stereo samples
// may be far out of phase, and the ear does not hear them cancel.
inline double soundingLevelDbA(const std::vector<int16_t>& stereo, double rate) {
  const std::vector<double> x[2] = {channel(stereo, 0), channel(stereo, 1)};
  const std::vector<double> weighted[2] = {aWeighted(x[0], rate), aWeighted(x[1], rate)};
  const size_t block = static_cast<size_t>(rate / 20);
  double energy = 0;
  int blocks = 0;
  for (size_t at = 0; at + block < x[0].size(); at += block) {
    double raw = 0, a = 0;
    for (int c = 0; c < 2; ++c)
      for (size_t i = at; i < at + block; ++i) raw += x[c][i] * x[c][i], a += weighted[c][i] * weighted[c][i];
    if (raw / (2 * block) > 1e-6) energy += a / (2 * block), ++blocks;
  }
  return blocks == 0 ? -INFINITY : 10 * std::log10(energy / blocks);
}

struct Tone {
  double frequency;
  double amplitude;
};

// The strongest component within `span` (a fraction) of `expected`: a coarse scan, then a
// golden-section search around its best step. A tone off by more than the span lands on an edge.
inline Tone strongestNear(const std::vector<double>& signal, double rate, double expected, double span = 0.04) {
  const std::vector<double> x = hannWindowed(signal);
  const int steps = 80;
  double lo = expected * (1 - span), hi = expected * (1 + span);
  double best = lo, bestAmplitude = -1;
  for (int i = 0; i <= steps; ++i) {
    double f = lo + (hi - lo) * i / steps;
    double a = componentAmplitude(x, rate, f);
    if (a > bestAmplitude) bestAmplitude = a, best = f;
  }
  double a = std::max(lo, best - (hi - lo) / steps), b = std::min(hi, best + (hi - lo) / steps);
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 40; ++i) {
    double c = b - g * (b - a), d = a + g * (b - a);
    if (componentAmplitude(x, rate, c) > componentAmplitude(x, rate, d)) b = d;
    else a = c;
  }
  double f = (a + b) / 2;
  return Tone{f, componentAmplitude(x, rate, f)};
}

// The fundamental of a harmonic tone near `expected`, read from its strongest harmonic among the
// first eight: a low note's fundamental may be weaker than its overtones, and a harmonic k times
// higher shows the same pitch error k times finer.
inline Tone fundamentalNear(const std::vector<double>& signal, double rate, double expected) {
  const std::vector<double> x = hannWindowed(signal);
  int strongest = 1;
  double best = -1;
  for (int k = 1; k <= 8 && k * expected < rate / 2.5; ++k) {
    double a = componentAmplitude(x, rate, k * expected);
    if (a > best) best = a, strongest = k;
  }
  Tone harmonic = strongestNear(signal, rate, strongest * expected);
  return Tone{harmonic.frequency / strongest, harmonic.amplitude};
}

} // namespace testing_sound
