// SPDX-License-Identifier: GPL-2.0-or-later
// How loud each preset of the synthesizer's soundfont plays, so that every channel plays at the
// same A-weighted level as the other sound devices, whatever the soundfont: a meter plays four
// notes of each preset in turn at velocity 100, as an exercise does, on a FluidSynth of its own
// with its own copy of the soundfont, and finds the synthesizer's output gain for the soundfont
// (from its strings, bank 0 program 48) and each preset's channel gain for the absolute level.
// The meter runs on a thread of its own; what it finds is kept in the user's cache folder
// (synth_level_cache.h), so a known soundfont is measured once per user, not once per run.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Starts levelling the soundfont at `soundfontPath`, played at `rate_hz` with FluidSynth's gain
// `plainGain`; the cache file is read at once. With `waitForMeter` (virtual time) every gain
// asked for is measured before it is given, so each run sounds the same with or without a cache;
// otherwise a gain not known yet is measured beside the program, which plays on meanwhile.
void openSynthLevels(const std::string& soundfontPath, double rate_hz, double plainGain, bool waitForMeter);

// The soundfont's output gain over the plain one. False (and 1) while it is not known yet.
bool synthSoundfontGain(float& gain);

// The channel gain of the preset at `bank`, `program`. False (and 1) while it is not known yet;
// the meter is then asked for it.
bool synthPresetGain(int bank, int program, float& gain);

// Counts up each time the meter has found a gain, so the synthesizer knows to level again.
uint64_t synthLevelsFound();

// How many presets the meter measured since the open (the strings it levels the soundfont by count too).
int synthLevelsMeasured();

// Stops the meter (a measurement under way is given up) and forgets the gains.
void closeSynthLevels();

// Debian's FluidSynth loads samples with OpenMP, whose pool would start a thread per core (each
// spinning a while after the load) on the thread that asks first: the calling thread asks for one.
void oneOpenMpThread();

} // namespace host
