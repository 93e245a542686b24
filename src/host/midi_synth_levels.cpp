// SPDX-License-Identifier: GPL-2.0-or-later
// The meter renders dry sound and the effects apart, since the synthesizer levels each channel's dry
// output while its reverb and chorus, one pair for all channels, keep the plain gain: the gain g
// solves  g^2 dry + 2 g cross + fx = target  for the mean powers of that half second.
#include "host/midi_synth_levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace host {

namespace {

constexpr int MEASURED_KEY = 60;
constexpr int MEASURED_VELOCITY = 100;
constexpr double MEASURED_SECONDS = 0.5;
constexpr int REFERENCE_BANK = 0;
constexpr int REFERENCE_PROGRAM = 48; // String Ensemble 1, which the plain gain is set by
// Never below the plain gain, and at most +24 dB, so a preset all but silent at the key measured is
// not raised into its noise.
constexpr float MAX_PRESET_GAIN = 15.85f;
constexpr int METER_BLOCK_FRAMES = 1024;

struct Powers {
  double dry = 0, fx = 0, cross = 0;
};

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
  fluid_synth_noteon(meter, 0, MEASURED_KEY, MEASURED_VELOCITY);
  double rate_hz = 0;
  fluid_settings_getnum(levels.settings, "synth.sample-rate", &rate_hz);
  int frames = static_cast<int>(rate_hz * MEASURED_SECONDS);
  std::vector<float> buffers(4 * METER_BLOCK_FRAMES);
  Powers p;
  for (int done = 0; done < frames; done += METER_BLOCK_FRAMES) {
    int n = std::min(METER_BLOCK_FRAMES, frames - done);
    std::fill(buffers.begin(), buffers.end(), 0.0f);
    float* dry[2] = {&buffers[0], &buffers[METER_BLOCK_FRAMES]};
    float* fx[2] = {&buffers[2 * METER_BLOCK_FRAMES], &buffers[3 * METER_BLOCK_FRAMES]};
    fluid_synth_process(meter, n, 2, fx, 2, dry);
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < n; ++i) {
        p.dry += double(dry[c][i]) * dry[c][i];
        p.fx += double(fx[c][i]) * fx[c][i];
        p.cross += double(dry[c][i]) * fx[c][i];
      }
    }
  }
  // The soundfont is the synthesizer's: the meter gives it back rather than freeing it.
  fluid_synth_remove_sfont(meter, levels.sfont);
  delete_fluid_synth(meter);
  double samples = 2.0 * std::max(frames, 1);
  return {p.dry / samples, p.fx / samples, p.cross / samples};
}

float gainFor(const PresetLevels& levels, const Powers& p) {
  if (levels.target_power <= 0 || p.dry <= 0) return 1.0f;
  double c = p.fx - levels.target_power;
  double discriminant = p.cross * p.cross - p.dry * c;
  if (discriminant < 0) return 1.0f;
  double g = (-p.cross + std::sqrt(discriminant)) / p.dry;
  return std::clamp(static_cast<float>(g), 1.0f, MAX_PRESET_GAIN);
}

} // namespace

bool openPresetLevels(PresetLevels& levels, fluid_synth_t* synth, int sfontId, double rate_hz, double gain) {
  closePresetLevels(levels);
  levels.sfont = fluid_synth_get_sfont_by_id(synth, sfontId);
  if (!levels.sfont) return false;
  fluid_settings_t* settings = levels.settings = new_fluid_settings();
  if (!settings) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", rate_hz);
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
