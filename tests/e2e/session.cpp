// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>

#include "graphics/palette.h"
#include "sound/audio_measure.h"

namespace e2e {

Recording readWav(const std::string& path) {
  std::string b = readFile(path);
  Recording rec;
  auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                 static_cast<uint8_t>(b[at + 2]) << 16 |
                                 static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
  };
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id = b.substr(at, 4);
    uint32_t size = le32(at + 4);
    if (id == "fmt ") rec.rate = le32(at + 12);
    if (id == "data") {
      std::vector<int16_t> samples(std::min<size_t>(size, b.size() - at - 8) / 2);
      std::memcpy(samples.data(), b.data() + at + 8, samples.size() * 2);
      rec.mono = testing_sound::toMono(samples);
      rec.stereo = std::move(samples);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return rec;
}

std::vector<Segment> soundingSegments(const Recording& rec, double threshold) {
  std::vector<double> env = testing_sound::envelope(rec.mono, rec.rate, 0.001);
  std::vector<Segment> out;
  for (size_t i = 0; i < env.size(); ++i) {
    if (env[i] < threshold) continue;
    if (!out.empty() && out.back().to_ms >= static_cast<double>(i) - 0.5) out.back().to_ms = i + 1.0;
    else out.push_back({static_cast<double>(i), i + 1.0});
  }
  return out;
}

double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

double pitchIn(const Recording& rec, const Segment& s, double expectedHz) {
  double margin = s.length() * 0.2;
  auto part = testing_sound::slice(rec.mono, rec.rate, (s.from_ms + margin) / 1000, (s.to_ms - margin) / 1000);
  return testing_sound::strongestNear(part, rec.rate, expectedHz).frequency;
}

uint32_t colourRgb(uint8_t colour) {
  // The DAC's 6 bits widened to 8 as the screen does.
  auto eight = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  const uint8_t* c = PALETTE + 3 * colour;
  return eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}

void Session::run(const std::string& script, std::vector<std::string> extra) {
  extra.insert(extra.begin(), {"--record", drive.root + "/sound.wav"});
  result = runWithShots(drive, script, extra, shots);
  wav = readWav(drive.root + "/sound.wav");
}

} // namespace e2e
