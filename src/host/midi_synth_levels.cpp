// SPDX-License-Identifier: GPL-2.0-or-later
// The meter plays each preset as an exercise does, a few notes in turn, each held for most of a
// second and heard into its release, and weighs the sound as the ear does (A-weighting): the first
// half second of one note overrates a piano, loudest at its attack, against strings that hold their
// level, by some 2 dB(A) over the notes heard. It renders dry sound and the effects apart, since the
// synthesizer levels each channel's dry output while its reverb and chorus, one pair for all
// channels, keep the plain gain: the gain g solves  g^2 dry + 2 g cross + fx = target  for the mean
// powers measured.
#include "host/midi_synth_levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace host {

namespace {

// Two octaves about middle C, where the exercises play.
constexpr int MEASURED_KEYS[] = {55, 60, 67, 72};
constexpr int MEASURED_VELOCITY = 100;
constexpr double HELD_SECONDS = 0.8;
constexpr double NOTE_SECONDS = 1.0; // from one note-on to the next
constexpr int REFERENCE_BANK = 0;
constexpr int REFERENCE_PROGRAM = 48; // String Ensemble 1, which the plain gain is set by
// Never below the plain gain, and at most +24 dB, so a preset all but silent at the keys measured
// is not raised into its noise.
constexpr float MAX_PRESET_GAIN = 15.85f;
constexpr int METER_BLOCK_FRAMES = 1024;
// The meter renders at most at this rate, at half the cost of 48 kHz: the gains it finds are those
// of 48 kHz within a tenth of a dB or so.
constexpr double MAX_METER_RATE_HZ = 24000;

// IEC 61672 A-weighting as six one-pole sections (bilinear, each pole prewarped): two high-passes
// at 20.6 Hz, one each at 107.7 Hz and 737.9 Hz, two low-passes at 12.2 kHz, which a rate too low
// for them leaves out. Left unnormalised: only the ratio of two presets' powers counts.
constexpr double A_WEIGHTING_POLES_HZ[] = {20.598997, 20.598997, 107.65265, 737.86223, 12194.217, 12194.217};
constexpr int A_WEIGHTING_HIGH_PASSES = 4;
constexpr int A_WEIGHTING_SECTIONS = 6;
constexpr double MAX_POLE_OF_RATE = 0.45;

struct OnePole {
  double b0, b1, a1;
};

// The dry pair and the effects' pair, weighed side by side.
constexpr int WEIGHED_STREAMS = 4;

struct AWeighting {
  OnePole sections[A_WEIGHTING_SECTIONS];
  double x1[A_WEIGHTING_SECTIONS][WEIGHED_STREAMS] = {}, y1[A_WEIGHTING_SECTIONS][WEIGHED_STREAMS] = {};

  explicit AWeighting(double rate_hz) {
    double k = 2 * rate_hz;
    for (int i = 0; i < A_WEIGHTING_SECTIONS; ++i) {
      if (A_WEIGHTING_POLES_HZ[i] > MAX_POLE_OF_RATE * rate_hz) {
        sections[i] = {1, 0, 0};
        continue;
      }
      double w = 2 * rate_hz * std::tan(M_PI * A_WEIGHTING_POLES_HZ[i] / rate_hz);
      double b = i < A_WEIGHTING_HIGH_PASSES ? k : w;
      sections[i] = {b / (k + w), (i < A_WEIGHTING_HIGH_PASSES ? -b : b) / (k + w), (w - k) / (k + w)};
    }
  }
  // Weighs one frame of every stream in place.
  void operator()(double (&x)[WEIGHED_STREAMS]) {
    for (int i = 0; i < A_WEIGHTING_SECTIONS; ++i) {
      const OnePole& s = sections[i];
      for (int k = 0; k < WEIGHED_STREAMS; ++k) {
        double y = s.b0 * x[k] + s.b1 * x1[i][k] - s.a1 * y1[i][k];
        x1[i][k] = x[k];
        y1[i][k] = y;
        x[k] = y;
      }
    }
  }
};

struct Powers {
  double dry = 0, fx = 0, cross = 0;
};

// Renders `frames` of `meter`, weighing each channel's dry sound and effects apart.
void renderWeighed(fluid_synth_t* meter, int frames, std::vector<float>& buffers, AWeighting& weigh, Powers& p) {
  for (int done = 0; done < frames; done += METER_BLOCK_FRAMES) {
    int n = std::min(METER_BLOCK_FRAMES, frames - done);
    std::fill(buffers.begin(), buffers.end(), 0.0f);
    float* dry[2] = {&buffers[0], &buffers[METER_BLOCK_FRAMES]};
    float* fx[2] = {&buffers[2 * METER_BLOCK_FRAMES], &buffers[3 * METER_BLOCK_FRAMES]};
    fluid_synth_process(meter, n, 2, fx, 2, dry);
    for (int i = 0; i < n; ++i) {
      double x[WEIGHED_STREAMS] = {dry[0][i], dry[1][i], fx[0][i], fx[1][i]};
      weigh(x);
      p.dry += x[0] * x[0] + x[1] * x[1];
      p.fx += x[2] * x[2] + x[3] * x[3];
      p.cross += x[0] * x[2] + x[1] * x[3];
    }
  }
}

// A fresh meter for each preset, so no tail of the one before, in a voice or in the reverb, is
// measured with it: the gain does not depend on the order presets are chosen in.
Powers measure(PresetLevels& levels, int bank, int program) {
  fluid_synth_t* meter = new_fluid_synth(levels.settings);
  if (!meter) return {};
  int sfontId = fluid_synth_add_sfont(meter, levels.sfont);
  if (sfontId == FLUID_FAILED) {
    delete_fluid_synth(meter);
    return {};
  }
  fluid_synth_program_select(meter, 0, sfontId, bank, program);
  double rate_hz = 0;
  fluid_settings_getnum(levels.settings, "synth.sample-rate", &rate_hz);
  int held = static_cast<int>(rate_hz * HELD_SECONDS), note = static_cast<int>(rate_hz * NOTE_SECONDS);
  std::vector<float> buffers(4 * METER_BLOCK_FRAMES);
  AWeighting weigh(rate_hz);
  Powers p;
  for (int key : MEASURED_KEYS) {
    fluid_synth_noteon(meter, 0, key, MEASURED_VELOCITY);
    renderWeighed(meter, held, buffers, weigh, p);
    fluid_synth_noteoff(meter, 0, key);
    renderWeighed(meter, note - held, buffers, weigh, p);
  }
  // The soundfont is the synthesizer's: the meter gives it back rather than freeing it.
  fluid_synth_remove_sfont(meter, levels.sfont);
  delete_fluid_synth(meter);
  double samples = 2.0 * std::max(note, 1) * std::size(MEASURED_KEYS);
  return {p.dry / samples, p.fx / samples, p.cross / samples};
}

float gainFor(const PresetLevels& levels, const Powers& p) {
  if (levels.target_power <= 0 || p.dry <= 0) return 1.0f;
  double c = p.fx - levels.target_power;
  double discriminant = p.cross * p.cross - p.dry * c;
  if (discriminant < 0) return 1.0f;
  double g = (-p.cross + std::sqrt(discriminant)) / p.dry;
  return std::isfinite(g) ? std::clamp(static_cast<float>(g), 1.0f, MAX_PRESET_GAIN) : 1.0f;
}

} // namespace

bool openPresetLevels(PresetLevels& levels, fluid_synth_t* synth, int sfontId, double rate_hz, double gain) {
  closePresetLevels(levels);
  levels.sfont = fluid_synth_get_sfont_by_id(synth, sfontId);
  if (!levels.sfont) return false;
  fluid_settings_t* settings = levels.settings = new_fluid_settings();
  if (!settings) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", std::min(rate_hz, MAX_METER_RATE_HZ));
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  fluid_settings_setint(settings, "synth.cpu-cores", 1);
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  fluid_settings_setint(settings, "synth.polyphony", 16);
  fluid_settings_setnum(settings, "synth.gain", gain);
  return true;
}

float presetGain(PresetLevels& levels, int bank, int program) {
  if (!levels.settings) return 1.0f;
  if (!levels.measuredTarget) {
    levels.measuredTarget = true;
    fluid_preset_t* reference = fluid_sfont_get_preset(levels.sfont, REFERENCE_BANK, REFERENCE_PROGRAM);
    if (reference) {
      Powers p = measure(levels, REFERENCE_BANK, REFERENCE_PROGRAM);
      levels.target_power = p.dry + 2 * p.cross + p.fx;
    }
  }
  int key = bank * 128 + program;
  auto known = levels.gains.find(key);
  if (known != levels.gains.end()) return known->second;
  float gain = gainFor(levels, measure(levels, bank, program));
  levels.gains.emplace(key, gain);
  return gain;
}

void closePresetLevels(PresetLevels& levels) {
  if (levels.settings) delete_fluid_settings(levels.settings);
  levels = PresetLevels{};
}

} // namespace host
