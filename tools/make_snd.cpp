// SPDX-License-Identifier: GPL-2.0-or-later
// Builds the wave-table synthesizer's two samples, PIANO.SND and STRINGS.SND, by rendering a General
// MIDI soundfont's acoustic grand piano (program 0) and string ensemble (program 48) at note 60 with
// FluidSynth, offline. Both come out as raw 8-bit signed mono at 22,050 Hz, tuned by measurement to
// 261.63 Hz, the DC taken out and normalised just below full scale. The strings are made seamless
// across the loop the program plays (STRINGS_LOOP_START..STRINGS_LOOP_END of sound/snd_format.h): the
// stretch before the loop end fades into the stretch before the loop start.
//
//   make_snd build SOUNDFONT.sf2 PIANO.SND STRINGS.SND   the two files, with their measurements
//   make_snd find-loop SOUNDFONT.sf2                     the best-matching loop points of the strings
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sound/snd_format.h"

namespace {

constexpr double RATE_HZ = SND_RATE;
constexpr double NOTE_60_HZ = 261.6255653005986;
constexpr int PIANO_PROGRAM = 0;
constexpr int STRINGS_PROGRAM = 48;
constexpr int VELOCITY = 100;
// Just below full scale, so that rounding can never reach the clipping point.
constexpr double PEAK_LEVEL = 122.0 / 127.0;

// The piano fits below the strings in card memory and fades to nothing over its last second.
constexpr size_t PIANO_BYTES = 128000;
constexpr double PIANO_FADE_S = 1.0;
// How long the strings' loop end fades into the stretch before the loop start.
constexpr size_t CROSSFADE_SAMPLES = 4096;
// Samples past the loop end that repeat those past the loop start, for the card's interpolation.
constexpr size_t LOOP_TAIL_SAMPLES = 32;

void quietLog(int, const char*, void*) {}

// One note held for `seconds`, mono, with the pitch bent by `cents`.
std::vector<double> render(const char* soundfont, int program, double cents, double seconds) {
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", RATE_HZ);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setnum(settings, "synth.gain", 0.5);
  fluid_synth_t* synth = new_fluid_synth(settings);
  std::vector<double> out;
  if (fluid_synth_sfload(synth, soundfont, 1) == FLUID_FAILED) {
    std::fprintf(stderr, "make_snd: cannot load the soundfont %s\n", soundfont);
  } else {
    fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_HIGHEST);
    fluid_synth_program_change(synth, 0, program);
    // The default bend range is two semitones: 8192 steps for 200 cents.
    fluid_synth_pitch_bend(synth, 0, std::clamp(static_cast<int>(std::lround(8192 + cents * 8192 / 200)), 0, 16383));
    fluid_synth_noteon(synth, 0, 60, VELOCITY);
    size_t frames = static_cast<size_t>(seconds * RATE_HZ);
    std::vector<float> left(frames), right(frames);
    fluid_synth_write_float(synth, static_cast<int>(frames), left.data(), 0, 1, right.data(), 0, 1);
    out.resize(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = 0.5 * (left[i] + right[i]);
  }
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return out;
}

// Amplitude of the component at `f` Hz over x[from, to), Hann-windowed.
double componentAmplitude(const std::vector<double>& x, size_t from, size_t to, double f) {
  double re = 0, im = 0;
  const size_t n = to - from;
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
    double phase = 2 * M_PI * f * i / RATE_HZ;
    re += w * x[from + i] * std::cos(phase);
    im -= w * x[from + i] * std::sin(phase);
  }
  return 2 * std::hypot(re, im) / (0.5 * n);
}

// The fundamental over x[from, to), read from the strongest of the first six harmonics: a
// harmonic k times higher shows the same pitch error k times finer.
double measurePitch(const std::vector<double>& x, double from_s, double to_s) {
  size_t from = static_cast<size_t>(from_s * RATE_HZ), to = static_cast<size_t>(to_s * RATE_HZ);
  int strongest = 1;
  double best = -1;
  for (int k = 1; k <= 6; ++k) {
    double a = componentAmplitude(x, from, to, k * NOTE_60_HZ);
    if (a > best) best = a, strongest = k;
  }
  // A golden-section search for the peak within 1 % around the strongest harmonic.
  double centre = strongest * NOTE_60_HZ;
  double a = centre * 0.99, b = centre * 1.01;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 50; ++i) {
    double c = b - g * (b - a), d = a + g * (b - a);
    if (componentAmplitude(x, from, to, c) > componentAmplitude(x, from, to, d)) b = d;
    else a = c;
  }
  return (a + b) / 2 / strongest;
}

double centsFrom60(double hz) { return 1200 * std::log2(hz / NOTE_60_HZ); }

// Renders the note tuned to note 60: measured, bent by the error, measured again.
std::vector<double> renderInTune(const char* soundfont, int program, double seconds, double from_s, double to_s,
                                 double& pitch_hz) {
  double bend = 0;
  std::vector<double> x;
  for (int pass = 0; pass < 3; ++pass) {
    x = render(soundfont, program, bend, seconds);
    if (x.empty()) return x;
    pitch_hz = measurePitch(x, from_s, to_s);
    if (std::fabs(centsFrom60(pitch_hz)) < 0.1) break;
    bend -= centsFrom60(pitch_hz);
  }
  return x;
}

// A first-order high-pass at about 5 Hz: the DC goes, the note stays.
void removeDc(std::vector<double>& x) {
  const double r = 1 - 2 * M_PI * 5 / RATE_HZ;
  double previousIn = 0, previousOut = 0;
  for (double& v : x) {
    double out = v - previousIn + r * previousOut;
    previousIn = v;
    previousOut = out;
    v = out;
  }
}

// How well x[a - n, a) matches x[b - n, b): their correlation, 1 for a perfect match.
double match(const std::vector<double>& x, size_t a, size_t b, size_t n) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < n; ++i) {
    ab += x[a - n + i] * x[b - n + i];
    aa += x[a - n + i] * x[a - n + i];
    bb += x[b - n + i] * x[b - n + i];
  }
  return ab / std::sqrt(aa * bb + 1e-30);
}

double rmsOf(const std::vector<double>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / (to - from));
}

std::vector<int8_t> quantise(const std::vector<double>& x) {
  double top = 0;
  for (double v : x) top = std::max(top, std::fabs(v));
  std::vector<int8_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<int8_t>(std::lround(std::clamp(x[i] * PEAK_LEVEL / top, -1.0, 1.0) * 127));
  return out;
}

struct Measurement {
  double pitch_hz;
  int peak;
  double dc;
};

Measurement measure(const std::vector<int8_t>& data, double from_s, double to_s) {
  std::vector<double> x(data.begin(), data.end());
  Measurement m{measurePitch(x, from_s, to_s), 0, 0};
  for (int8_t v : data) {
    m.peak = std::max(m.peak, std::abs(static_cast<int>(v)));
    m.dc += v;
  }
  m.dc /= 127.0 * data.size();
  return m;
}

bool writeFile(const char* path, const std::vector<int8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

void report(const char* name, const std::vector<int8_t>& data, const Measurement& m) {
  std::printf("%s: %zu bytes, pitch %.3f Hz (%+.2f cents), peak %d of 127, DC %+.5f of full scale\n", name,
              data.size(), m.pitch_hz, centsFrom60(m.pitch_hz), m.peak, m.dc);
}

bool buildPiano(const char* soundfont, const char* path) {
  double pitch = 0;
  std::vector<double> x = renderInTune(soundfont, PIANO_PROGRAM, PIANO_BYTES / RATE_HZ, 0.05, 1.0, pitch);
  if (x.empty()) return false;
  removeDc(x);
  const size_t fade = static_cast<size_t>(PIANO_FADE_S * RATE_HZ);
  for (size_t i = 0; i < fade; ++i) x[x.size() - 1 - i] *= static_cast<double>(i) / fade;
  std::vector<int8_t> data = quantise(x);
  report("PIANO.SND", data, measure(data, 0.05, 1.0));
  return writeFile(path, data);
}

// The string ensemble, held for `seconds`.
std::vector<double> renderStrings(const char* soundfont, double seconds, double& pitch) {
  std::vector<double> x = renderInTune(soundfont, STRINGS_PROGRAM, seconds, 1.0, 3.0, pitch);
  if (!x.empty()) removeDc(x);
  return x;
}

bool buildStrings(const char* soundfont, const char* path) {
  double pitch = 0;
  std::vector<double> x = renderStrings(soundfont, (STRINGS_LOOP_END + CROSSFADE_SAMPLES) / RATE_HZ + 0.5, pitch);
  if (x.empty()) return false;
  const size_t start = STRINGS_LOOP_START, end = STRINGS_LOOP_END;
  std::printf("STRINGS.SND loop %zu..%zu (%.2f s): match %.4f, level at the end %.3f of the level at the start\n",
              start, end, (end - start) / RATE_HZ, match(x, start, end, CROSSFADE_SAMPLES),
              rmsOf(x, end - CROSSFADE_SAMPLES, end) / rmsOf(x, start - CROSSFADE_SAMPLES, start));
  // The loop end arrives where the loop start is, so playing on from the loop start goes on
  // seamlessly; the tail repeats what follows the loop start.
  std::vector<double> out(x.begin(), x.begin() + end + LOOP_TAIL_SAMPLES);
  for (size_t i = 0; i < CROSSFADE_SAMPLES; ++i) {
    double w = static_cast<double>(i + 1) / CROSSFADE_SAMPLES;
    size_t at = end - CROSSFADE_SAMPLES + i;
    out[at] = (1 - w) * x[at] + w * x[start - CROSSFADE_SAMPLES + i];
  }
  for (size_t i = 0; i < LOOP_TAIL_SAMPLES; ++i) out[end + i] = x[start + i];
  std::vector<int8_t> data = quantise(out);
  report("STRINGS.SND", data, measure(data, 1.0, 3.0));
  return writeFile(path, data);
}

// Searches loop starts after the swell and loop lengths of 1.5 to 5 seconds for the best match of
// both waveform and level.
int findLoop(const char* soundfont) {
  double pitch = 0;
  std::vector<double> x = renderStrings(soundfont, 7.5, pitch);
  if (x.empty()) return 1;
  double best = -2;
  size_t bestStart = 0, bestEnd = 0;
  for (size_t start = static_cast<size_t>(1.0 * RATE_HZ); start < 2.0 * RATE_HZ; start += 105) {
    for (size_t end = start + static_cast<size_t>(1.5 * RATE_HZ);
         end < start + 5.0 * RATE_HZ && end + CROSSFADE_SAMPLES < x.size(); ++end) {
      if (match(x, start, end, 32) < 0.95) continue;
      double m = match(x, start, end, CROSSFADE_SAMPLES);
      double level = rmsOf(x, end - CROSSFADE_SAMPLES, end) / rmsOf(x, start - CROSSFADE_SAMPLES, start);
      double score = m - std::fabs(1 - level);
      if (score > best) best = score, bestStart = start, bestEnd = end;
    }
  }
  std::printf("loop %zu..%zu, score %.4f, match %.4f, level %.3f\n", bestStart, bestEnd, best,
              match(x, bestStart, bestEnd, CROSSFADE_SAMPLES),
              rmsOf(x, bestEnd - CROSSFADE_SAMPLES, bestEnd) / rmsOf(x, bestStart - CROSSFADE_SAMPLES, bestStart));
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  fluid_set_log_function(FLUID_WARN, quietLog, nullptr);
  fluid_set_log_function(FLUID_INFO, quietLog, nullptr);
  fluid_set_log_function(FLUID_DBG, quietLog, nullptr);
  if (argc == 5 && std::strcmp(argv[1], "build") == 0)
    return buildPiano(argv[2], argv[3]) && buildStrings(argv[2], argv[4]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "find-loop") == 0) return findLoop(argv[2]);
  std::fprintf(stderr, "usage: make_snd build SOUNDFONT PIANO.SND STRINGS.SND | make_snd find-loop SOUNDFONT\n");
  return 2;
}
