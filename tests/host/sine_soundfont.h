// SPDX-License-Identifier: GPL-2.0-or-later
// A soundfont made for the tests: one looped sine recorded at 440 Hz (key 69), played by presets
// that differ only in pitch, so the pitch heard tells which preset a channel plays: bank 0
// program 0 at the key's pitch, bank 0 program 1 and bank 5 program 0 an octave higher. Program 48,
// the strings the synthesizer levels by, is program 0 again; program 2 is it some 12 dB quieter.
// `amplitude` is the sine's peak in the samples: a soundfont quieter as a whole.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_host {

constexpr int SINE_SAMPLE_RATE_HZ = 44000;
constexpr int SINE_PERIOD_SAMPLES = 100; // 440 Hz
constexpr int SINE_SAMPLES = 2000;

class RiffWriter {
public:
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v) { u8(static_cast<uint8_t>(v)); u8(static_cast<uint8_t>(v >> 8)); }
  void u32(uint32_t v) { u16(static_cast<uint16_t>(v)); u16(static_cast<uint16_t>(v >> 16)); }
  void tag(const char* t) {
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(t[i]));
  }
  void name(const char* n, size_t size) {
    std::vector<uint8_t> field(size, 0);
    std::memcpy(field.data(), n, std::min(size - 1, std::strlen(n)));
    bytes.insert(bytes.end(), field.begin(), field.end());
  }
  // A chunk whose body `body` writes; its size is filled in afterwards.
  template <typename Body> void chunk(const char* t, Body body) {
    tag(t);
    size_t at = bytes.size();
    u32(0);
    body();
    uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(size >> (8 * i));
    if (size & 1) u8(0);
  }
  template <typename Body> void list(const char* t, Body body) {
    chunk("LIST", [&] {
      tag(t);
      body();
    });
  }
};

inline std::vector<uint8_t> sineSoundfont(double amplitude = 16000) {
  RiffWriter w;
  w.tag("RIFF");
  w.u32(0);
  w.tag("sfbk");
  w.list("INFO", [&] {
    w.chunk("ifil", [&] { w.u16(2); w.u16(1); });
    w.chunk("isng", [&] { w.name("EMU8000", 8); });
    w.chunk("INAM", [&] { w.name("sine test", 10); });
  });
  w.list("sdta", [&] {
    w.chunk("smpl", [&] {
      for (int i = 0; i < SINE_SAMPLES; ++i)
        w.u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / SINE_PERIOD_SAMPLES)))));
      for (int i = 0; i < 46; ++i) w.u16(0); // the guard points every sample ends with
    });
  });
  enum : uint16_t { ATTENUATION = 48, COARSE_TUNE = 51, INSTRUMENT = 41, SAMPLE_ID = 53, SAMPLE_MODES = 54 };
  w.list("pdta", [&] {
    struct Preset { const char* name; uint16_t program, bank, instrument; };
    const Preset presets[] = {{"low", 0, 0, 0}, {"high program", 1, 0, 1}, {"high bank", 0, 5, 1},
                              {"strings", 48, 0, 0}, {"quiet", 2, 0, 2}};
    w.chunk("phdr", [&] {
      uint16_t bag = 0;
      for (const Preset& p : presets) {
        w.name(p.name, 20); w.u16(p.program); w.u16(p.bank); w.u16(bag++); w.u32(0); w.u32(0); w.u32(0);
      }
      w.name("EOP", 20); w.u16(0); w.u16(0); w.u16(bag); w.u32(0); w.u32(0); w.u32(0);
    });
    w.chunk("pbag", [&] { for (uint16_t i = 0; i <= std::size(presets); ++i) { w.u16(i); w.u16(0); } });
    w.chunk("pmod", [&] { for (int i = 0; i < 10; ++i) w.u8(0); });
    w.chunk("pgen", [&] {
      for (const Preset& p : presets) { w.u16(INSTRUMENT); w.u16(p.instrument); }
      w.u16(0); w.u16(0);
    });
    w.chunk("inst", [&] {
      w.name("sine", 20); w.u16(0);
      w.name("sine up", 20); w.u16(1);
      w.name("sine quiet", 20); w.u16(2);
      w.name("EOI", 20); w.u16(3);
    });
    w.chunk("ibag", [&] { for (uint16_t gen : {0, 2, 5, 8}) { w.u16(gen); w.u16(0); } });
    w.chunk("imod", [&] { for (int i = 0; i < 10; ++i) w.u8(0); });
    w.chunk("igen", [&] {
      w.u16(SAMPLE_MODES); w.u16(1); w.u16(SAMPLE_ID); w.u16(0);
      w.u16(COARSE_TUNE); w.u16(12); w.u16(SAMPLE_MODES); w.u16(1); w.u16(SAMPLE_ID); w.u16(0);
      w.u16(ATTENUATION); w.u16(300); w.u16(SAMPLE_MODES); w.u16(1); w.u16(SAMPLE_ID); w.u16(0); // 0.4 x 30 dB in FluidSynth
      w.u16(0); w.u16(0);
    });
    w.chunk("shdr", [&] {
      w.name("sine", 20);
      w.u32(0); w.u32(SINE_SAMPLES); w.u32(SINE_PERIOD_SAMPLES); w.u32(SINE_SAMPLES - SINE_PERIOD_SAMPLES);
      w.u32(SINE_SAMPLE_RATE_HZ); w.u8(69); w.u8(0); w.u16(0); w.u16(1);
      w.name("EOS", 20);
      for (int i = 0; i < 26; ++i) w.u8(0);
    });
  });
  uint32_t size = static_cast<uint32_t>(w.bytes.size() - 8);
  for (int i = 0; i < 4; ++i) w.bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return w.bytes;
}

inline void writeSineSoundfont(const std::string& path, double amplitude = 16000) {
  std::vector<uint8_t> bytes = sineSoundfont(amplitude);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testing_host
