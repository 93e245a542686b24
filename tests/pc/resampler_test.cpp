// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/sound/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Converts `frames` outputs in blocks as the OPL2 does; inputs are a tone, or zeros.
std::vector<float> convert(pc::Resampler& r, size_t frames, bool tone) {
  std::vector<float> out(frames), in;
  for (size_t done = 0; done < frames;) {
    size_t block = std::min<size_t>(512, frames - done);
    size_t start = r.inputsTaken;
    in.resize(pc::resamplerInputsNeeded(r, block));
    for (size_t i = 0; i < in.size(); ++i) in[i] = tone ? static_cast<float>(std::sin(0.05 * (start + i))) : 0.0f;
    pc::resamplerProcess(r, in.data(), out.data() + done, block);
    done += block;
  }
  return out;
}

TEST(Resampler, SkippingSilenceLeavesItExactlyWhereConvertingTheZerosWould) {
  struct Case {
    uint32_t in_hz, out_hz;
    uint64_t frames;
  };
  const Case cases[] = {{49716, 48000, 1}, {49716, 48000, 100003}, {49716, 44100, 777}, {22050, 48000, 4097}};
  for (const Case& c : cases) {
    pc::Resampler converted, skipped;
    for (pc::Resampler* r : {&converted, &skipped}) {
      pc::resamplerInit(*r, c.in_hz, c.out_hz);
      convert(*r, 300, true);
      convert(*r, 400, false); // the tone's tail leaves the window
      ASSERT_TRUE(pc::resamplerSilent(*r)) << c.in_hz << " -> " << c.out_hz;
    }
    std::vector<float> zeros = convert(converted, static_cast<size_t>(c.frames), false);
    for (float x : zeros) ASSERT_EQ(x, 0.0f);
    pc::resamplerSkipSilence(skipped, c.frames);

    EXPECT_EQ(pc::resamplerInputsNeeded(skipped, 1000), pc::resamplerInputsNeeded(converted, 1000))
        << c.in_hz << " -> " << c.out_hz << ", " << c.frames << " frames";
    // The tone that follows comes out sample for sample the same, on the same phases.
    EXPECT_EQ(convert(skipped, 1000, true), convert(converted, 1000, true))
        << c.in_hz << " -> " << c.out_hz << ", " << c.frames << " frames";
  }
}

} // namespace
