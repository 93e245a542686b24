// SPDX-License-Identifier: GPL-2.0-or-later
// When the mixer renders on its own: in short periods whenever something takes the frames as they
// come or the clock is virtual, in long ones while a real-time machine has no listener, not at all
// while it rests on silence; and how a mixed level becomes a 16-bit sample.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "sound_measure.h"
#include "test_machine.h"

namespace {

pc::MachineConfig realTimeConfig() {
  pc::MachineConfig config = testing_pc::virtualConfig();
  config.timeMode = pc::TimeMode::Real;
  return config;
}

void discard(void*, const int16_t*, size_t) {}

// Renders silence but cannot say so, which keeps the mixer from ever resting.
void silenceUnsaid(void*, float*, size_t) {}

// Lets `ms` of machine time pass; every render event due by its end has then run.
pc::TimeNs passAndReturnEnd(uint32_t ms) {
  pc::TimeNs end = pc::machineTime() + static_cast<pc::TimeNs>(ms) * pc::NS_PER_MS;
  delayMilliseconds(ms);
  return end;
}

TEST(MixerPeriod, UnheardRealTimeRendersRarelyAndAListenerGetsFramesAtOnce) {
  struct Case {
    const char* listener;
    std::function<void()> attach, detach;
  };
  const Case cases[] = {
      {"device ring", [] { pc::mixerEnableRing(400); }, [] { pc::mixerDisableRing(); }},
      {"test capture", [] { pc::mixerCapture(true); }, [] { pc::mixerCapture(false); }},
      {"sink", [] { pc::mixerAddSink(discard, nullptr); }, nullptr},
  };
  for (const Case& c : cases) {
    pc::buildMachine(realTimeConfig());
    pc::mixerAddSource(silenceUnsaid, nullptr); // the periods, not a rest
    EXPECT_EQ(pc::mixerRenderPeriod_ns(), pc::MIXER_UNHEARD_RENDER_PERIOD_NS) << c.listener;
    passAndReturnEnd(30);
    EXPECT_EQ(pc::mixerFramesRendered(), 0u) << "nothing wants the first 30 ms yet; " << c.listener;

    c.attach();
    EXPECT_EQ(pc::mixerRenderPeriod_ns(), pc::MIXER_RENDER_PERIOD_NS) << c.listener;
    pc::TimeNs end = passAndReturnEnd(20);
    EXPECT_GE(pc::mixerFramesRendered(), pc::mixerFrameAt(end - pc::MIXER_RENDER_PERIOD_NS))
        << "the listener waits no longer than a short period; " << c.listener;
    if (c.detach) {
      c.detach();
      EXPECT_EQ(pc::mixerRenderPeriod_ns(), pc::MIXER_UNHEARD_RENDER_PERIOD_NS) << c.listener;
    }
    pc::shutdownMachine();
  }
}

TEST(MixerPeriod, VirtualTimeKeepsTheShortPeriodWithOrWithoutAListener) {
  pc::buildMachine(testing_pc::virtualConfig());
  EXPECT_EQ(pc::mixerRenderPeriod_ns(), pc::MIXER_RENDER_PERIOD_NS);
  pc::TimeNs end = passAndReturnEnd(50);
  EXPECT_GE(pc::mixerFramesRendered(), pc::mixerFrameAt(end - pc::MIXER_RENDER_PERIOD_NS));
  pc::mixerCapture(true);
  pc::mixerCapture(false);
  EXPECT_EQ(pc::mixerRenderPeriod_ns(), pc::MIXER_RENDER_PERIOD_NS);
  pc::shutdownMachine();
}

TEST(MixerRest, RestsOnlyInRealTimeWhileEverySourceIsSilentAndNothingWantsEveryFrame) {
  struct Case {
    const char* name;
    pc::TimeMode mode;
    std::function<void()> attach;
    bool rests;
  };
  const Case cases[] = {
      {"device ring", pc::TimeMode::Real, [] { pc::mixerEnableRing(400); }, true},
      {"no listener", pc::TimeMode::Real, [] {}, true},
      {"a source that cannot say it is silent", pc::TimeMode::Real,
       [] {
         pc::mixerEnableRing(400);
         pc::mixerAddSource(silenceUnsaid, nullptr);
       },
       false},
      {"test capture", pc::TimeMode::Real, [] { pc::mixerCapture(true); }, false},
      {"a sink, as a recording is", pc::TimeMode::Real, [] { pc::mixerAddSink(discard, nullptr); }, false},
      {"virtual time", pc::TimeMode::Virtual, [] {}, false},
  };
  for (const Case& c : cases) {
    pc::MachineConfig config = realTimeConfig();
    config.timeMode = c.mode;
    pc::buildMachine(config); // the speaker and the OPL2, both silent
    c.attach();
    passAndReturnEnd(110); // past the first render of either period
    uint64_t rendered = pc::mixerFramesRendered();
    pc::TimeNs end = passAndReturnEnd(20);
    EXPECT_EQ(pc::mixerResting(), c.rests) << c.name;
    if (c.rests) {
      EXPECT_EQ(pc::mixerFramesRendered(), rendered) << c.name;
    } else {
      EXPECT_GE(pc::mixerFramesRendered(), pc::mixerFrameAt(end - pc::mixerRenderPeriod_ns())) << c.name;
    }
    pc::shutdownMachine();
  }
}

void oplWrite(uint8_t reg, uint8_t value) {
  outPort8(0x388, reg);
  outPort8(0x389, value);
}

// After a rest the ring gets silence up to its depth before the frames that follow the write, so
// a device hears the note as long after its write as without the rest; and a device that has
// drained the ring meanwhile hears silence, which is no underrun, as it is once sound plays.
TEST(MixerRest, AWriteEndsTheRestAndTheNoteReachesTheDeviceOnTime) {
  constexpr size_t DEPTH = 64;
  struct Case {
    const char* device;
    std::function<void()> start, stop;
    uint64_t lag_frames; // from the write to the first sound, as without a rest
  };
  const Case cases[] = {
      {"speaker",
       [] {
         outPort8(0x43, 0xB6);
         outPort8(0x42, 2712 & 0xFF);
         outPort8(0x42, 2712 >> 8);
         outPort8(0x61, inPort8(0x61) | 0x03);
       },
       [] { outPort8(0x61, inPort8(0x61) & ~0x03); }, 2},
      {"OPL2",
       [] {
         const uint8_t carrier[][2] = {{0x20, 0x21}, {0x23, 0x21}, {0x40, 0x3F}, {0x43, 0x00}, {0x60, 0xF0},
                                       {0x63, 0xF0}, {0x80, 0x0F}, {0x83, 0x0F}, {0xA0, 0x41}, {0xB0, 0x32}};
         for (const auto& w : carrier) oplWrite(w[0], w[1]);
       },
       [] { oplWrite(0xB0, 0x12); }, 24},
  };
  for (const Case& c : cases) {
    pc::buildMachine(realTimeConfig());
    pc::mixerEnableRing(DEPTH);
    delayMilliseconds(20);
    ASSERT_TRUE(pc::mixerResting()) << c.device;
    std::vector<int16_t> heard(2 * 4096);
    size_t before = pc::mixerRingDepth_frames(); // what was rendered before the rest
    ASSERT_EQ(pc::mixerRingRead(heard.data(), before), before) << c.device;
    EXPECT_EQ(pc::mixerRingRead(heard.data(), 256), 0u) << c.device;
    EXPECT_EQ(testing_pc::firstSound(heard), SIZE_MAX) << c.device;
    EXPECT_EQ(pc::mixerRingStats().underrun_frames, 0u) << c.device;

    uint64_t first = pc::mixerFrameAt(pc::machineTime());
    c.start();
    uint64_t last = pc::mixerFrameAt(pc::machineTime());
    EXPECT_FALSE(pc::mixerResting()) << c.device;
    EXPECT_GE(pc::mixerFramesRendered(), first) << "the timeline went on through the rest; " << c.device;
    delayMilliseconds(30);
    size_t depth = pc::mixerRingDepth_frames();
    ASSERT_LE(depth, heard.size() / 2) << c.device;
    ASSERT_EQ(pc::mixerRingRead(heard.data(), depth), depth) << c.device;
    // The rest ended at a frame between `first` and `last`, which the ring holds at DEPTH.
    size_t onset = testing_pc::firstSound(heard);
    EXPECT_GE(onset, DEPTH) << c.device;
    EXPECT_LE(onset, DEPTH + (last - first) + c.lag_frames) << c.device;
    pc::mixerRingRead(heard.data(), 256);
    EXPECT_EQ(pc::mixerRingStats().underrun_frames, 256u) << "a ring that runs dry while sound plays; " << c.device;

    c.stop();
    delayMilliseconds(100);
    EXPECT_TRUE(pc::mixerResting()) << "silent again once the note has died away; " << c.device;
    pc::shutdownMachine();
  }
}

struct DeviceCall {
  bool asleep;
  size_t ringDepth_frames; // at the call
};
std::vector<DeviceCall> g_deviceCalls;
void logDeviceSleep(bool asleep) { g_deviceCalls.push_back({asleep, pc::mixerRingDepth_frames()}); }

// A device may sleep through a rest once it has drained the ring and read silence since; it is
// woken with the ring topped up to its depth, and before the ring goes away.
TEST(MixerRest, TheDeviceSleepsThroughARestOnceItHasPlayedTheRingOut) {
  constexpr size_t DEPTH = 64;
  struct Case {
    const char* name;
    bool drained;
    std::function<void()> end;
    std::vector<bool> calls;
    bool wokenToAFullRing;
  };
  const Case cases[] = {
      {"woken by a write", true, [] { outPort8(0x43, 0xB6); }, {true, false}, true},
      {"woken as the ring is disabled", true, [] { pc::mixerDisableRing(); }, {true, false}, false},
      {"still to play what came before the rest", false, [] {}, {}, false},
  };
  for (const Case& c : cases) {
    g_deviceCalls.clear();
    pc::buildMachine(realTimeConfig());
    pc::mixerEnableRing(DEPTH, logDeviceSleep);
    delayMilliseconds(20);
    ASSERT_TRUE(pc::mixerResting()) << c.name;
    if (c.drained) {
      std::vector<int16_t> buffer(2 * 4096);
      pc::mixerRingRead(buffer.data(), pc::mixerRingDepth_frames());
      pc::mixerRingRead(buffer.data(), 256);
      pc::mixerRingRead(buffer.data(), 256);
    }
    delayMilliseconds(100);
    c.end();
    ASSERT_EQ(g_deviceCalls.size(), c.calls.size()) << c.name;
    for (size_t i = 0; i < c.calls.size(); ++i) EXPECT_EQ(g_deviceCalls[i].asleep, c.calls[i]) << c.name;
    if (c.wokenToAFullRing) {
      EXPECT_EQ(g_deviceCalls.back().ringDepth_frames, DEPTH) << c.name;
    }
    pc::shutdownMachine();
  }
}

// Each move of a rest, and why it came: into the rest on silence, into sleep once the device
// has drained the ring, and out of it by a write or by the ring going away.
TEST(MixerRest, EachMoveBetweenPlayingRestingAndAsleepSaysWhy) {
  using pc::MixerState;
  using pc::MixerWhy;
  struct Case {
    const char* name;
    std::function<void()> end;
    pc::MixerMove last;
  };
  const Case cases[] = {
      {"a write", [] { outPort8(0x43, 0xB6); }, {MixerState::Asleep, MixerState::Playing, MixerWhy::SoundDue}},
      {"the ring disabled", [] { pc::mixerDisableRing(); },
       {MixerState::Asleep, MixerState::Resting, MixerWhy::RingChanged}},
      // Woken by the change, and the new ring's frames rendered at once.
      {"the ring enabled afresh", [] { pc::mixerEnableRing(64, logDeviceSleep); },
       {MixerState::Resting, MixerState::Playing, MixerWhy::SoundDue}},
  };
  auto expectMove = [](const pc::MixerMove& expected, const char* name, const char* when) {
    pc::MixerMove move = pc::mixerLastMove();
    EXPECT_EQ(move.from, expected.from) << name << ", " << when;
    EXPECT_EQ(move.to, expected.to) << name << ", " << when;
    EXPECT_EQ(move.why, expected.why) << name << ", " << when;
    EXPECT_EQ(pc::mixerState(), expected.to) << name << ", " << when;
  };
  for (const Case& c : cases) {
    pc::buildMachine(realTimeConfig());
    EXPECT_EQ(pc::mixerState(), MixerState::Playing) << c.name;
    EXPECT_EQ(pc::mixerLastMove().why, MixerWhy::NewMachine) << c.name;
    pc::mixerEnableRing(64, logDeviceSleep);
    delayMilliseconds(20);
    expectMove({MixerState::Playing, MixerState::Resting, MixerWhy::EverySilent}, c.name, "silent");
    std::vector<int16_t> buffer(2 * 4096);
    pc::mixerRingRead(buffer.data(), pc::mixerRingDepth_frames());
    pc::mixerRingRead(buffer.data(), 256);
    pc::mixerRingRead(buffer.data(), 256);
    delayMilliseconds(100);
    expectMove({MixerState::Resting, MixerState::Asleep, MixerWhy::DeviceDrained}, c.name, "drained");
    c.end();
    expectMove(c.last, c.name, "ended");
    pc::shutdownMachine();
  }
}

float g_level;
void levelSource(void*, float* mix, size_t frames) {
  for (size_t i = 0; i < 2 * frames; ++i) mix[i] += g_level;
}

// A mix level whose product with the 16-bit full scale is exactly `scaled`, as the mixer works it out.
float levelScalingTo(float scaled) {
  const float fullScale = 32767.0f / pc::MIXER_FULL_SCALE;
  float level = scaled / fullScale;
  for (int i = 0; i < 16 && level * fullScale != scaled; ++i)
    level = std::nextafter(level, level * fullScale < scaled ? INFINITY : -INFINITY);
  return level;
}

using testing_pc::MachineTest;

TEST_F(MachineTest, SamplesRoundToTheNearestWithTiesToEvenAndClip) {
  struct Case {
    float scaled;
    int16_t expected;
  };
  const Case cases[] = {{0.5f, 0},           {1.5f, 2},         {2.5f, 2},     {-0.5f, 0},       {-2.5f, -2},
                        {1.25f, 1},          {-1.75f, -2},      {32766.5f, 32766}, {32767.25f, 32767},
                        {-32768.5f, -32768}, {40000.0f, 32767}, {-1048576.0f, -32768}};
  pc::mixerAddSource(levelSource, nullptr, nullptr, nullptr, pc::MixerCoupling::Direct);
  for (const Case& c : cases) {
    g_level = levelScalingTo(c.scaled);
    ASSERT_EQ(g_level * (32767.0f / pc::MIXER_FULL_SCALE), c.scaled) << "no level gives " << c.scaled;
    pc::mixerRenderToNow();
    pc::mixerCapture(true);
    delayMilliseconds(1);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(sound.front(), c.expected) << c.scaled;
    EXPECT_EQ(sound.back(), c.expected) << c.scaled;
  }
}

} // namespace
