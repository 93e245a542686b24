// SPDX-License-Identifier: GPL-2.0-or-later
// What the synthesizer's level meter found for a soundfont, kept in the user's cache folder
// ($XDG_CACHE_HOME/vantor/synth-levels/, else ~/.cache/vantor/synth-levels/), one file per
// soundfont, so a start with a soundfont already measured measures nothing. A file is taken only
// when it names the same soundfont (path, size and modification time) and the same meter; any
// other or damaged file is ignored and written anew, always through a temporary file renamed over
// it, so a reader never sees half a file.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace host {

// The soundfont a cache file is for.
struct SoundfontIdentity {
  std::string path; // absolute
  uintmax_t size_bytes = 0;
  int64_t mtime_ns = 0;
  double meterRate_hz = 0; // the meter's rate, which the gains depend on slightly
};

// The gains that bring a soundfont's presets to the devices' level.
struct SoundfontLevels {
  bool soundfontGainKnown = false;
  float soundfontGain = 1; // the synthesizer's output gain, over its plain one
  std::map<int, float> presetGains; // each channel's gain, by bank x 128 + program
};

// False when the file cannot be looked at.
bool soundfontIdentity(const std::string& path, double meterRate_hz, SoundfontIdentity& identity);

// The cache file for the soundfont; empty when there is no home folder to put it in.
std::string synthLevelCacheFile(const SoundfontIdentity& identity);

// The levels of `file` when it holds those of `identity`; false (and `levels` empty) otherwise.
bool readSynthLevels(const std::string& file, const SoundfontIdentity& identity, SoundfontLevels& levels);

// Writes `levels` to `file` (its folders made as needed). False with the reason in `error`.
bool writeSynthLevels(const std::string& file, const SoundfontIdentity& identity, const SoundfontLevels& levels,
                      std::string& error);

} // namespace host
