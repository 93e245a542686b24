// SPDX-License-Identifier: GPL-2.0-or-later
// How loud each preset of the synthesizer's soundfont plays, so that every channel can be levelled
// as a levelled sound device would be: a private FluidSynth sharing the soundfont plays four notes
// of each preset in turn at velocity 100, as an exercise does, once, and the gain that brings their
// A-weighted level to the strings' (bank 0 program 48) is kept for the rest of the run.
#pragma once
#include <fluidsynth.h>

#include <map>

namespace host {

struct PresetLevels {
  fluid_settings_t* settings = nullptr; // the meter's
  fluid_sfont_t* sfont = nullptr;       // the playing synthesizer's, lent to each meter
  bool measuredTarget = false;
  double target_power = 0; // the strings' mean power over both channels; 0: no strings to level to
  std::map<int, float> gains; // by bank x 128 + program
};

// Meters at `rate_hz` and output gain `gain` playing the soundfont `sfontId` of `synth`. False
// when FluidSynth cannot set them up; every preset then keeps the plain gain.
bool openPresetLevels(PresetLevels& levels, fluid_synth_t* synth, int sfontId, double rate_hz, double gain);

// The gain for the preset at `bank`, `program`, from 1 to +24 dB, measured the first time.
float presetGain(PresetLevels& levels, int bank, int program);

// Forgets the gains; before the synthesizer that owns the soundfont is freed.
void closePresetLevels(PresetLevels& levels);

} // namespace host
