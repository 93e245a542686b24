// SPDX-License-Identifier: GPL-2.0-or-later
// The device ring on a busy machine: a dropout (the ring running dry while sound plays) is
// counted once, and the ring refills deeper after it, up to its limit, giving a step back after
// a long calm; running dry on silence is no dropout.
#include <gtest/gtest.h>

#include <vector>

#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

constexpr size_t TARGET = 400;
constexpr size_t STEP = 96; // 2 ms at 48 kHz
constexpr size_t READ = 256;

void speakerOn() {
  outPort8(0x43, 0xB6);
  outPort8(0x42, 2712 & 0xFF);
  outPort8(0x42, 2712 >> 8);
  outPort8(0x61, inPort8(0x61) | 0x03);
}

void renderFor(pc::TimeNs ns) {
  pc::advanceTo(pc::machineTime() + ns);
  pc::mixerRenderToNow();
}

// The device reads until the ring runs dry: the program stalled.
void readUntilDry(std::vector<int16_t>& buffer) {
  while (pc::mixerRingRead(buffer.data(), READ) == READ) {
  }
}

// The program catches up and the device plays again once the ring is as deep as its target.
void refillAndPlay(std::vector<int16_t>& buffer) {
  size_t target = pc::mixerRingStats().target_frames;
  while (pc::mixerRingDepth_frames() < target) renderFor(pc::NS_PER_MS);
  ASSERT_EQ(pc::mixerRingRead(buffer.data(), READ), READ);
}

TEST_F(MachineTest, EachDropoutIsCountedOnceAndTheRingRefillsDeeperUpToItsLimit) {
  struct Case {
    const char* name;
    bool sound;
    size_t max_frames;
    std::vector<size_t> targets; // after each of three stalls
    uint64_t dropouts;
  };
  const Case cases[] = {
      {"sound, room for two steps", true, TARGET + 2 * STEP, {TARGET + STEP, TARGET + 2 * STEP, TARGET + 2 * STEP}, 3},
      {"sound, no room to grow", true, 0, {TARGET, TARGET, TARGET}, 3},
      {"silence: no one hears it run dry", false, TARGET + 2 * STEP, {TARGET, TARGET, TARGET}, 0},
  };
  for (const Case& c : cases) {
    pc::shutdownMachine();
    pc::buildMachine(testing_pc::virtualConfig());
    pc::mixerEnableRing(TARGET, nullptr, c.max_frames);
    if (c.sound) speakerOn();
    std::vector<int16_t> buffer(2 * READ);
    refillAndPlay(buffer);
    for (size_t stall = 0; stall < c.targets.size(); ++stall) {
      readUntilDry(buffer);
      EXPECT_EQ(pc::mixerRingStats().target_frames, c.targets[stall]) << c.name << ", stall " << stall;
      // The silence while it refills is part of the same dropout.
      EXPECT_EQ(pc::mixerRingRead(buffer.data(), READ), 0u) << c.name;
      refillAndPlay(buffer);
      EXPECT_GE(pc::mixerRingDepth_frames() + READ, c.targets[stall]) << c.name;
    }
    EXPECT_EQ(pc::mixerRingStats().dropouts, c.dropouts) << c.name;
    EXPECT_GT(pc::mixerRingStats().underrun_frames, 0u) << c.name;
    pc::mixerDisableRing();
  }
}

// After 30 s of sound without a dropout the target gives back one step, never below where it
// started; the device reads at its own pace meanwhile, and the ring is never short.
TEST_F(MachineTest, ACalmHalfMinuteGivesBackOneStep) {
  pc::mixerEnableRing(TARGET, nullptr, TARGET + 2 * STEP);
  speakerOn();
  std::vector<int16_t> buffer(2 * READ);
  refillAndPlay(buffer);
  readUntilDry(buffer);
  refillAndPlay(buffer);
  readUntilDry(buffer);
  refillAndPlay(buffer);
  ASSERT_EQ(pc::mixerRingStats().target_frames, TARGET + 2 * STEP);
  uint64_t dropouts = pc::mixerRingStats().dropouts;
  auto playFor = [&](pc::TimeNs ns) {
    pc::TimeNs end = pc::machineTime() + ns;
    while (pc::machineTime() < end) {
      renderFor(pc::NS_PER_S * READ / 48000);
      pc::mixerRingRead(buffer.data(), READ);
    }
  };
  playFor(29 * pc::NS_PER_S);
  EXPECT_EQ(pc::mixerRingStats().target_frames, TARGET + 2 * STEP) << "not yet";
  playFor(2 * pc::NS_PER_S);
  EXPECT_EQ(pc::mixerRingStats().target_frames, TARGET + STEP);
  playFor(62 * pc::NS_PER_S);
  EXPECT_EQ(pc::mixerRingStats().target_frames, TARGET) << "and no further than where it started";
  EXPECT_EQ(pc::mixerRingStats().dropouts, dropouts);
  pc::mixerDisableRing();
}

} // namespace
