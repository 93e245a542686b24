// SPDX-License-Identifier: GPL-2.0-or-later
// The built samples PIANO.SND and STRINGS.SND, measured as the card will play them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../sound/audio_measure.h"
#include "sound/snd_format.h"

namespace {

using namespace testing_sound;

constexpr double NOTE_60_HZ = 261.6255653005986;

std::vector<int8_t> readSamples(const char* name) {
  std::ifstream in(std::string(VANTOR_BUILD_DATA_DIR) + "/" + name, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return std::vector<int8_t>(bytes.begin(), bytes.end());
}

std::vector<double> toUnit(const std::vector<int8_t>& data) {
  std::vector<double> out(data.size());
  for (size_t i = 0; i < data.size(); ++i) out[i] = data[i] / 128.0;
  return out;
}

struct SampleCase {
  const char* label;
  const char* name;
  double pitchFrom_s, pitchTo_s;
};

class SndFileTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SndFileTest, InTuneNearFullScaleWithoutClippingDcOrNoiseAtTheStart) {
  std::vector<int8_t> data = readSamples(GetParam().name);
  ASSERT_GT(data.size(), 2u * SND_RATE);
  std::vector<double> x = toUnit(data);
  Tone tone = fundamentalNear(slice(x, SND_RATE, GetParam().pitchFrom_s, GetParam().pitchTo_s), SND_RATE, NOTE_60_HZ);
  EXPECT_NEAR(1200 * std::log2(tone.frequency / NOTE_60_HZ), 0, 2.0);
  double top = peak(x);
  EXPECT_GT(top, 0.85);
  int clipped = 0;
  double sum = 0;
  for (int8_t v : data) clipped += v == -128 || v == 127, sum += v / 128.0;
  EXPECT_EQ(clipped, 0);
  EXPECT_LT(std::fabs(sum / data.size()), 0.002);
  // The note begins from silence: the first samples are quiet, not a burst of noise.
  EXPECT_LT(peak(slice(x, SND_RATE, 0, 0.002)), 0.02);
}

INSTANTIATE_TEST_SUITE_P(Samples, SndFileTest,
                         ::testing::Values(SampleCase{"Piano", "PIANO.SND", 0.05, 1.0},
                                           SampleCase{"Strings", "STRINGS.SND", 1.0, 3.0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SndFiles, PianoFitsBelowTheStringsAndDecays) {
  std::vector<double> x = toUnit(readSamples("PIANO.SND"));
  EXPECT_LE(x.size(), 130000u - 16u);
  EXPECT_LT(rms(slice(x, SND_RATE, 3.0, 3.5)), 0.25 * rms(slice(x, SND_RATE, 0.0, 0.5)));
  EXPECT_LT(peak(slice(x, SND_RATE, x.size() / double(SND_RATE) - 0.01, 1e9)), 0.01);
}

// Played through its loop twice, the strings sample has no seam: no step at the splice larger than
// the waveform makes anywhere in the loop, the level running on as it does, the loop over a second.
TEST(SndFiles, StringsLoopIsSeamless) {
  std::vector<int8_t> data = readSamples("STRINGS.SND");
  ASSERT_GE(data.size(), STRINGS_LOOP_END);
  EXPECT_GT(STRINGS_LOOP_END - STRINGS_LOOP_START, SND_RATE);
  std::vector<double> played;
  for (uint32_t i = 0; i < STRINGS_LOOP_END; ++i) played.push_back(data[i] / 128.0);
  for (uint32_t i = STRINGS_LOOP_START; i < STRINGS_LOOP_END; ++i) played.push_back(data[i] / 128.0);
  const size_t splice = STRINGS_LOOP_END;
  double largestInLoop = 0;
  for (size_t i = STRINGS_LOOP_START + 1; i < STRINGS_LOOP_END; ++i)
    largestInLoop = std::max(largestInLoop, std::fabs(played[i] - played[i - 1]));
  EXPECT_LE(std::fabs(played[splice] - played[splice - 1]), 0.5 * largestInLoop);
  // An ensemble's level wavers by itself; across the splice it changes as it does across the loop
  // start on the first pass, where the sound runs on unbroken.
  auto levelChange_db = [&](size_t at) {
    double before = rms(std::vector<double>(played.begin() + at - 2205, played.begin() + at));
    double after = rms(std::vector<double>(played.begin() + at, played.begin() + at + 2205));
    return 20 * std::log10(after / before);
  };
  EXPECT_NEAR(levelChange_db(splice), levelChange_db(STRINGS_LOOP_START), 1.0);
  // The same pitch on both sides of the splice.
  std::vector<double> across(played.begin() + splice - SND_RATE / 2, played.begin() + splice + SND_RATE / 2);
  Tone tone = fundamentalNear(across, SND_RATE, NOTE_60_HZ);
  EXPECT_NEAR(1200 * std::log2(tone.frequency / NOTE_60_HZ), 0, 2.0);
}

} // namespace
