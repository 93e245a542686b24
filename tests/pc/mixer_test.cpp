// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "sound_measure.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

void speakerOn(uint16_t divisor) {
  outPort8(0x43, 0xB6);
  outPort8(0x42, divisor & 0xFF);
  outPort8(0x42, divisor >> 8);
  outPort8(0x61, inPort8(0x61) | 0x03);
}

TEST(Mixer, FrameNBelongsToMachineTimeNOverTheRate) {
  for (uint32_t rate : {48000u, 44100u, 22050u}) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.audioRate_hz = rate;
    pc::buildMachine(config);
    pc::mixerCapture(true);
    delayMilliseconds(1234);
    pc::TimeNs end = pc::machineTime();
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    uint64_t expected = static_cast<uint64_t>(end) * rate / pc::NS_PER_S;
    EXPECT_EQ(sound.size(), 2 * expected) << rate << " Hz";
    EXPECT_EQ(pc::mixerFramesRendered(), expected) << rate << " Hz";
    pc::shutdownMachine();
  }
}

TEST_F(MachineTest, ASoundStartsOnTheFrameOfItsWrite) {
  disableInterrupts(); // the write's time is taken as the program sees it
  pc::mixerCapture(true);
  delayMilliseconds(100);
  pc::advanceTo(pc::machineTime() + 1300 * pc::NS_PER_US + 300); // between two renders and two frames
  speakerOn(2712);
  pc::TimeNs opened = pc::machineTime();
  delayMilliseconds(20);
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  size_t onset = testing_pc::firstSound(sound);
  // The speaker's band-limited edges look one frame ahead, so its sound lags by one frame.
  EXPECT_GE(onset, pc::mixerFrameAt(opened));
  EXPECT_LE(onset, pc::mixerFrameAt(opened) + 2);
}

float g_constant;
void constantSource(void* scale, float* mix, size_t frames) {
  for (size_t i = 0; i < 2 * frames; ++i) mix[i] += g_constant * *static_cast<float*>(scale);
}

TEST_F(MachineTest, SourcesAddUpAndClipInsteadOfWrappingAround) {
  static float plus = 1.0f, minus = -1.0f;
  struct Case {
    float level;
    int16_t expected;
  };
  const Case cases[] = {{0.25f, 16384}, {0.7f, 32767}, {-0.7f, -32768}, {0.0f, 0}};
  constexpr pc::MixerCoupling DIRECT = pc::MixerCoupling::Direct;
  pc::mixerAddSource(constantSource, &plus, nullptr, nullptr, DIRECT);
  pc::mixerAddSource(constantSource, &plus, nullptr, nullptr, DIRECT);
  pc::mixerAddSource(constantSource, &minus, nullptr, nullptr, DIRECT); // cancels one of the others
  pc::mixerAddSource(constantSource, &plus, nullptr, nullptr, DIRECT);
  for (const Case& c : cases) {
    pc::mixerRenderToNow();
    g_constant = c.level;
    pc::mixerCapture(true);
    delayMilliseconds(5);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    ASSERT_FALSE(sound.empty());
    for (int16_t s : sound) ASSERT_EQ(s, c.expected) << "level " << c.level;
  }
}

// A source at a constant level that counts every call the mixer makes to it.
struct CountedSource {
  float level;
  int calls = 0;
};
void countedRender(void* device, float* mix, size_t frames) {
  auto* s = static_cast<CountedSource*>(device);
  ++s->calls;
  for (size_t i = 0; i < 2 * frames; ++i) mix[i] += s->level;
}
bool countedSilent(void* device) {
  ++static_cast<CountedSource*>(device)->calls;
  return false;
}
void countedSkip(void* device, uint64_t) { ++static_cast<CountedSource*>(device)->calls; }

TEST(Mixer, ARemovedSourceIsNeverCalledAgainAndTheOthersSoundOn) {
  struct Case {
    const char* name;
    int removed; // which of the three, or -1 for a source that was never added
  };
  const Case cases[] = {{"the first", 0}, {"the middle one", 1}, {"the last", 2}, {"one never added", -1}};
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    CountedSource sources[3] = {{0.125f}, {0.25f}, {0.5f}};
    CountedSource stranger{0.0625f};
    for (CountedSource& s : sources) {
      pc::mixerAddSource(countedRender, &s, countedSilent, countedSkip, pc::MixerCoupling::Direct);
    }
    delayMilliseconds(5);
    CountedSource& gone = c.removed < 0 ? stranger : sources[c.removed];
    pc::mixerRemoveSource(countedRender, &gone);
    int callsWhenRemoved = gone.calls;
    float left = 0;
    for (int i = 0; i < 3; ++i) left += i == c.removed ? 0.0f : sources[i].level;

    pc::mixerCapture(true);
    delayMilliseconds(20);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    delayMilliseconds(20); // unheard frames, where the mixer asks each source whether it is silent
    pc::mixerRenderToNow();

    ASSERT_FALSE(sound.empty()) << c.name;
    const auto expected = static_cast<int16_t>(std::nearbyint(left * 32767.0f));
    for (int16_t s : sound) ASSERT_EQ(s, expected) << c.name;
    EXPECT_EQ(gone.calls, callsWhenRemoved) << c.name;
    for (int i = 0; i < 3; ++i) {
      if (i != c.removed) {
        EXPECT_GT(sources[i].calls, 0) << c.name << ": source " << i << " sounds on";
      }
    }
    pc::shutdownMachine();
  }
}

// A 1 kHz tone at a quarter of full scale, riding on `offset` (as a card's line output may carry it).
double g_tonePhase;
void addTone(float offset, float* mix, size_t frames) {
  for (size_t i = 0; i < frames; ++i, g_tonePhase += 1000.0 / 48000.0) {
    float v = offset + 0.25f * static_cast<float>(std::sin(2 * M_PI * g_tonePhase));
    mix[2 * i] += v;
    mix[2 * i + 1] += v;
  }
}
void toneOnOffset(void*, float* mix, size_t frames) { addTone(0.3f, mix, frames); }
void sine(void*, float* mix, size_t frames) { addTone(0.0f, mix, frames); }

TEST_F(MachineTest, EachSourceIsAcCoupledTheOffsetGoesTheToneStays) {
  g_tonePhase = 0;
  pc::mixerAddSource(toneOnOffset, nullptr);
  pc::mixerCapture(true);
  delayMilliseconds(2000);
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  ASSERT_EQ(sound.size(), 2u * 48 * 2000);
  EXPECT_GT(sound[2], 0.3 * 32767 * 0.9) << "the offset passes at first, as through a capacitor";
  // The last half second: no offset left (under -50 dBFS), the tone's peaks as they were.
  double sum = 0;
  int high = 0, low = 0;
  for (size_t i = sound.size() - 48000; i < sound.size(); i += 2) {
    sum += sound[i];
    high = std::max<int>(high, sound[i]);
    low = std::min<int>(low, sound[i]);
  }
  EXPECT_LT(std::abs(sum / 24000) / 32768, std::pow(10.0, -50 / 20.0));
  EXPECT_NEAR(high, 0.25 * 32767, 0.25 * 32767 * 0.01);
  EXPECT_NEAR(low, -0.25 * 32767, 0.25 * 32767 * 0.01);
}

// A device thread reading the ring at its own pace, `period_ns` of machine time per read.
struct Consumer {
  size_t frames;
  pc::TimeNs period_ns;
  std::vector<int16_t> heard;
  size_t taken = 0;
  size_t minDepth = SIZE_MAX, maxDepth = 0;

  void run(pc::TimeNs duration_ns, bool afterPriming) {
    std::vector<int16_t> buffer(2 * frames);
    pc::TimeNs end = pc::machineTime() + duration_ns;
    pc::TimeNs next = pc::machineTime() + period_ns;
    while (next <= end) {
      pc::advanceTo(next);
      pc::mixerRenderToNow();
      size_t depth = pc::mixerRingDepth_frames();
      size_t got = pc::mixerRingRead(buffer.data(), frames);
      if (got > 0 && afterPriming) {
        minDepth = std::min(minDepth, depth);
        maxDepth = std::max(maxDepth, depth);
      }
      taken += got;
      heard.insert(heard.end(), buffer.begin(), buffer.end());
      next += period_ns;
    }
  }
};

TEST_F(MachineTest, TheRingHandsOnEveryFrameInOrderAtAMatchingPace) {
  constexpr size_t TARGET = 400;
  pc::mixerEnableRing(TARGET);
  pc::mixerCapture(true);
  speakerOn(4560);
  Consumer device{240, 5 * pc::NS_PER_MS};
  device.run(2 * pc::NS_PER_S, true);
  std::vector<int16_t> rendered = pc::mixerTakeCaptured();
  pc::mixerDisableRing();

  // After the silence of priming, what the device heard is exactly what was rendered.
  size_t onset = testing_pc::firstSound(device.heard);
  ASSERT_NE(onset, SIZE_MAX);
  size_t renderedOnset = testing_pc::firstSound(rendered);
  size_t compared = 0;
  for (size_t i = onset; 2 * i < device.heard.size(); ++i, ++compared) {
    size_t j = renderedOnset + (i - onset);
    ASSERT_EQ(device.heard[2 * i], rendered[2 * j]) << "frame " << i;
  }
  EXPECT_GT(compared, 90000u);
  EXPECT_EQ(pc::mixerRingStats().underrun_frames, 0u);
  EXPECT_EQ(pc::mixerRingStats().dropped_frames, 0u);
  EXPECT_GE(device.minDepth, TARGET - 240);
  EXPECT_LE(device.maxDepth, TARGET + 240 + 96);
}

TEST_F(MachineTest, TheRingKeepsItsDepthWhenTheDeviceClockDrifts) {
  constexpr size_t TARGET = 400;
  constexpr size_t READ = 240; // frames, 5 ms at 48 kHz
  struct Case {
    const char* name;
    pc::TimeNs period_ns;
    double fast; // how much faster than the program the device takes its frames
  };
  const Case cases[] = {{"device at the program's pace", 5000 * pc::NS_PER_US, 0},
                        {"device slow by 0.2 %", 5010 * pc::NS_PER_US, -0.002},
                        {"device fast by 0.2 %", 4990 * pc::NS_PER_US, 0.002},
                        // A sound server filling its own buffer after it starts.
                        {"device fast by 0.1 %", 4995 * pc::NS_PER_US, 0.001}};
  // A 1 kHz sine: a frame dropped or played twice would double a step between two samples.
  g_tonePhase = 0;
  pc::mixerAddSource(sine, nullptr);
  const int sineStep = static_cast<int>(0.25 * 32767 * 2 * M_PI * 1000 / 48000);
  size_t paceMin = 0;
  for (const Case& c : cases) {
    pc::mixerEnableRing(TARGET);
    Consumer device{READ, c.period_ns};
    device.run(20 * pc::NS_PER_S, true);
    pc::mixerDisableRing();
    if (c.fast == 0) paceMin = device.minDepth;
    // Without correction the depth would wander by 1,900 frames over the 20 s.
    EXPECT_GE(device.minDepth, TARGET - READ - 100) << c.name;
    EXPECT_LE(device.maxDepth, TARGET + READ + 100 + 96) << c.name;
    if (c.fast > 0) {
      // A ring that runs short is followed once it is a quarter of a read below its anchor: it
      // stays within that, what the correction needs to hold the device's pace (over a quarter
      // second) and what its average lags, of the depth at the program's pace.
      size_t allowed = READ / 4 + static_cast<size_t>(c.fast * 0.25 * 48000) + 40;
      EXPECT_GE(device.minDepth + allowed, paceMin) << c.name;
    }
    EXPECT_EQ(pc::mixerRingStats().underrun_frames, 0u) << c.name;
    EXPECT_EQ(pc::mixerRingStats().dropped_frames, 0u) << c.name;
    size_t onset = testing_pc::firstSound(device.heard);
    ASSERT_NE(onset, SIZE_MAX) << c.name;
    EXPECT_LE(testing_pc::largestStep(device.heard, onset + 4, device.heard.size() / 2), sineStep * 11 / 10)
        << c.name;
  }
}

// The ring's low point in steady state is one device read: a read that comes then, while the
// drift correction runs the ratio off 1, lacks only the two frames the interpolation looks ahead
// to, and is whole (the newest frame stands in for them), not an underrun and a refill.
TEST_F(MachineTest, AReadOfAllTheRingHoldsIsWholeWhileTheCorrectionRuns) {
  constexpr size_t TARGET = 400, READ = 16;
  pc::mixerEnableRing(TARGET);
  speakerOn(2712);
  std::vector<int16_t> buffer(2 * TARGET);
  auto renderFrames = [](size_t frames) {
    pc::advanceTo(pc::machineTime() + static_cast<pc::TimeNs>(frames) * pc::NS_PER_S / 48000);
    pc::mixerRenderToNow();
  };
  renderFrames(TARGET + 8);
  // Played at the program's pace long enough to anchor, then faster, until the correction runs.
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(pc::mixerRingRead(buffer.data(), READ), READ);
    renderFrames(READ);
  }
  for (int i = 0; i < 12; ++i) ASSERT_EQ(pc::mixerRingRead(buffer.data(), READ), READ);
  size_t depth = pc::mixerRingDepth_frames();
  ASSERT_GT(depth, READ);
  EXPECT_EQ(pc::mixerRingRead(buffer.data(), depth - 1), depth - 1);
  EXPECT_EQ(pc::mixerRingStats().underrun_frames, 0u);
  EXPECT_EQ(pc::mixerRingStats().dropouts, 0u);
  pc::mixerDisableRing();
}

TEST_F(MachineTest, AStarvedRingPlaysSilenceAndStartsAgainWhenRefilled) {
  pc::mixerEnableRing(400);
  speakerOn(2712);
  delayMilliseconds(10);
  std::vector<int16_t> buffer(2 * 256);
  EXPECT_EQ(pc::mixerRingRead(buffer.data(), 256), 256u);
  size_t rest = pc::mixerRingRead(buffer.data(), 256); // 480 frames made, 256 taken
  EXPECT_LT(rest, 256u);
  EXPECT_GT(rest, 0u);
  EXPECT_EQ(buffer[2 * 255], 0); // the part the ring lacked is silence
  EXPECT_EQ(pc::mixerRingStats().underrun_frames, 256u - rest);
  EXPECT_EQ(pc::mixerRingRead(buffer.data(), 256), 0u); // priming again
  delayMilliseconds(10);
  EXPECT_EQ(pc::mixerRingRead(buffer.data(), 256), 256u);
  // The program stalls for 100 ms, then catches up at once: playing starts again from the
  // newest 400 frames, not 100 ms late.
  while (pc::mixerRingRead(buffer.data(), 256) == 256) {
  }
  delayMilliseconds(100);
  EXPECT_EQ(pc::mixerRingRead(buffer.data(), 256), 256u);
  EXPECT_EQ(pc::mixerRingDepth_frames(), 400u - 256u);
  pc::mixerDisableRing();
}

} // namespace
