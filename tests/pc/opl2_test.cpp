// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"
#include "pc/sound/opl2.h"
#include "pc/pc.h"
#include "sound_measure.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

constexpr uint32_t RATE_HZ = 48000;

void oplWrite(uint8_t reg, uint8_t value) {
  outPort8(0x388, reg);
  outPort8(0x389, value);
}

uint8_t status() { return inPort8(0x388); }

// The chip's own timer test, as a DOS program probes for an AdLib.
bool timerTestAnswers() {
  oplWrite(0x04, 0x60);
  oplWrite(0x04, 0x80);
  uint8_t s1 = status();
  oplWrite(0x02, 0xFF);
  oplWrite(0x04, 0x21);
  for (int i = 0; i < 1000 * 20; ++i) status();
  uint8_t s2 = status();
  oplWrite(0x04, 0x00);
  return (s1 & 0xE0) == 0 && (s2 & 0xE0) == 0xC0;
}

TEST(Opl2, TimerTestFindsTheChipOnlyWhenTheMachineHasOne) {
  for (bool present : {true, false}) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.opl = present;
    pc::buildMachine(config);
    EXPECT_EQ(timerTestAnswers(), present);
    if (present) {
      EXPECT_EQ(status(), 0xC6); // flags still up after the stop; bits 1-2 read set on an OPL2
      EXPECT_EQ(inPort8(0x389), 0xFF);
    } else {
      EXPECT_EQ(status(), 0xFF);
      EXPECT_EQ(inPort8(0x389), 0xFF);
    }
    pc::shutdownMachine();
  }
}

TEST_F(MachineTest, OplTimerFlagsRiseWhenTheirCountRunsOut) {
  struct Case {
    int timer;
    uint8_t preset;
    pc::TimeNs expiry_ns;
  };
  const Case cases[] = {
      {1, 0xFF, 80 * pc::NS_PER_US},
      {1, 0x00, 256 * 80 * pc::NS_PER_US},
      {2, 0xFF, 320 * pc::NS_PER_US},
      {2, 0x80, 128 * 320 * pc::NS_PER_US},
  };
  disableInterrupts(); // no timer tick handler may spend machine time between the reads
  for (const Case& c : cases) {
    oplWrite(0x04, 0x00);
    oplWrite(0x04, 0x80);
    oplWrite(c.timer == 1 ? 0x02 : 0x03, c.preset);
    oplWrite(0x04, c.timer == 1 ? 0x01 : 0x02);
    pc::TimeNs started = pc::machineTime();
    uint8_t own = c.timer == 1 ? pc::OPL2_STATUS_TIMER1 : pc::OPL2_STATUS_TIMER2;
    pc::advanceTo(started + c.expiry_ns - 3 * pc::NS_PER_US);
    EXPECT_EQ(status() & 0xE0, 0) << "timer " << c.timer << " preset " << int(c.preset);
    pc::advanceTo(started + c.expiry_ns + pc::NS_PER_US);
    EXPECT_EQ(status() & 0xE0, pc::OPL2_STATUS_IRQ | own) << "timer " << c.timer << " preset " << int(c.preset);
    // It reloads and runs on: after a reset the flag comes back one period later.
    oplWrite(0x04, 0x80);
    pc::TimeNs reset = pc::machineTime();
    EXPECT_EQ(status() & 0xE0, 0);
    pc::advanceTo(reset + c.expiry_ns + pc::NS_PER_US);
    EXPECT_EQ(status() & 0xE0, pc::OPL2_STATUS_IRQ | own);
  }
}

TEST_F(MachineTest, OplMaskStopAndResetBitsOfRegister4) {
  auto after_us = [](int us) { pc::advanceTo(pc::machineTime() + us * pc::NS_PER_US); };
  oplWrite(0x02, 0xFF);
  oplWrite(0x03, 0xFF);
  oplWrite(0x04, 0x80);

  oplWrite(0x04, 0x43); // both started, timer 1 masked
  after_us(1000);
  EXPECT_EQ(status() & 0xE0, pc::OPL2_STATUS_IRQ | pc::OPL2_STATUS_TIMER2);

  oplWrite(0x04, 0x81); // a reset ignores the other bits: both keep running, timer 1 stays masked
  EXPECT_EQ(status() & 0xE0, 0);
  after_us(400);
  EXPECT_EQ(status() & 0xE0, pc::OPL2_STATUS_IRQ | pc::OPL2_STATUS_TIMER2);

  oplWrite(0x04, 0x23); // now timer 2 masked, timer 1 unmasked, still running
  oplWrite(0x04, 0x80);
  after_us(100);
  EXPECT_EQ(status() & 0xE0, pc::OPL2_STATUS_IRQ | pc::OPL2_STATUS_TIMER1);

  oplWrite(0x04, 0x00); // both stopped: nothing rises any more
  oplWrite(0x04, 0x80);
  after_us(50000);
  EXPECT_EQ(status() & 0xE0, 0);
}

// Channel 0 as a plain carrier sine (the modulator at its lowest level) at F-number and block.
void keyOnCarrier(uint16_t fnumber, uint8_t block) {
  oplWrite(0x20, 0x21);
  oplWrite(0x23, 0x21);
  oplWrite(0x40, 0x3F);
  oplWrite(0x43, 0x00);
  oplWrite(0x60, 0xF0);
  oplWrite(0x63, 0xF0);
  oplWrite(0x80, 0x0F);
  oplWrite(0x83, 0x0F);
  oplWrite(0xC0, 0x00);
  oplWrite(0xA0, fnumber & 0xFF);
  oplWrite(0xB0, static_cast<uint8_t>(0x20 | (block << 2) | (fnumber >> 8)));
}

TEST_F(MachineTest, OplToneHasTheFrequencyOfItsFnumberAndBlock) {
  struct Case {
    uint16_t fnumber;
    uint8_t block;
  };
  const Case cases[] = {{577, 4}, {363, 2}, {686, 6}, {1023, 7}};
  for (const Case& c : cases) {
    pc::mixerCapture(true);
    keyOnCarrier(c.fnumber, c.block);
    delayMilliseconds(1000);
    oplWrite(0xB0, 0x00);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    double expected = c.fnumber * 49716.0 / std::pow(2.0, 20 - c.block);
    double measured = testing_pc::measuredFrequency(sound, RATE_HZ, 2400, 48000);
    EXPECT_NEAR(measured, expected, expected * 0.005) << c.fnumber << "/" << int(c.block);
    delayMilliseconds(100);
  }
}

// How one-sided the output is: 0 for a symmetric wave, 1 for one that never goes negative.
double oneSidedness(const std::vector<int16_t>& sound) {
  int high = 0, low = 0;
  for (size_t i = 4800; i < sound.size(); i += 2) {
    high = std::max<int>(high, sound[i]);
    low = std::min<int>(low, sound[i]);
  }
  double a = std::abs(high), b = std::abs(low);
  return 1.0 - std::min(a, b) / std::max(a, b);
}

TEST_F(MachineTest, OplWaveSelectCountsOnlyWhileRegister1Bit5IsSet) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> writes; // after the carrier's wave select 1 (half sine)
    bool halfSine;
  };
  const Case cases[] = {
      {"wave select disabled", {{0x01, 0x00}}, false},
      {"enabled", {{0x01, 0x20}}, true},
      {"enabled, then disabled again", {{0x01, 0x20}, {0x01, 0x00}}, false},
      {"enabled, sine chosen", {{0x01, 0x20}, {0xE3, 0x00}}, false},
  };
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    oplWrite(0xE3, 0x01);
    for (auto [reg, value] : c.writes) oplWrite(reg, value);
    pc::mixerCapture(true);
    keyOnCarrier(577, 4);
    delayMilliseconds(200);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    ASSERT_GT(testing_pc::peak(sound, 0, sound.size() / 2), 1000) << c.name;
    if (c.halfSine) {
      // The line output's coupling takes the wave's mean away: peaks of 1 - 1/pi above and 1/pi below.
      EXPECT_GT(oneSidedness(sound), 0.4) << c.name;
    } else {
      EXPECT_LT(oneSidedness(sound), 0.1) << c.name;
    }
  }
}

TEST_F(MachineTest, OplIsExactlySilentWithNothingPlaying) {
  pc::mixerCapture(true);
  delayMilliseconds(300);
  std::vector<int16_t> fresh = pc::mixerTakeCaptured();
  ASSERT_EQ(fresh.size(), 2u * 48 * 300);
  EXPECT_EQ(testing_pc::firstSound(fresh), SIZE_MAX);

  keyOnCarrier(577, 4);
  delayMilliseconds(200);
  oplWrite(0xB0, 0x11); // key off; the release rate of 15 ends the note within milliseconds
  delayMilliseconds(300);
  std::vector<int16_t> played = pc::mixerTakeCaptured();
  EXPECT_GT(testing_pc::peak(played, 0, 48 * 200), 1000);
  EXPECT_EQ(testing_pc::firstSound(played, 48 * 300), SIZE_MAX);
}

TEST_F(MachineTest, OplKeyOnSoundsFromTheTimeOfItsWrite) {
  keyOnCarrier(577, 4);
  oplWrite(0xB0, 0x11);
  delayMilliseconds(100); // the note set up, sounded and died away
  pc::mixerCapture(true);
  size_t base = static_cast<size_t>(pc::mixerFramesRendered());
  delayMilliseconds(100);
  pc::advanceTo(pc::machineTime() + 1300 * pc::NS_PER_US + 500); // well between two renders
  pc::TimeNs written = pc::machineTime();
  oplWrite(0xB0, 0x31);
  delayMilliseconds(20);
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  size_t onset = testing_pc::firstSound(sound);
  // The resampler's filter centres each frame 0.4 ms after the chip's sample, so the sound
  // begins between the write's frame and that much later.
  size_t frame = static_cast<size_t>(pc::mixerFrameAt(written)) - base;
  EXPECT_GE(onset + 1, frame);
  EXPECT_LE(onset, frame + 24);
}

} // namespace

namespace {

// A struck note whose carrier decays while its key stays down, at full level then at the lowest;
// the modulator holds at its total level (47 dB down). Register C0h: FM or additive connection.
void keyOnDecaying(uint8_t connection = 0x00) {
  oplWrite(0x20, 0x21);
  oplWrite(0x23, 0x01);
  oplWrite(0x40, 0x3F); // no modulation
  oplWrite(0x43, 0x00);
  oplWrite(0x60, 0xF0);
  oplWrite(0x63, 0xF8); // attack at once, a fast decay
  oplWrite(0x80, 0x0F);
  oplWrite(0x83, 0xF8); // decays all the way down, not held
  oplWrite(0xC0, connection);
  oplWrite(0xA0, 0x41);
  oplWrite(0xB0, 0x31);
}

} // namespace

TEST_F(MachineTest, OplHeldNoteGoesExactlySilentOnceBelowTheSixteenBitFloorAndTimersRunUnheard) {
  pc::mixerCapture(true);
  keyOnDecaying();
  delayMilliseconds(3000);
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  ASSERT_GT(sound.size(), 48000u * 2);
  EXPECT_NE(testing_pc::firstSound(sound), SIZE_MAX) << "the note sounded";
  std::vector<int16_t> tail(sound.end() - 48000, sound.end());
  EXPECT_EQ(testing_pc::firstSound(tail), SIZE_MAX) << "the last half second is all zeros, key still down";

  // Added to the carrier instead of modulating it, the held modulator is heard to the end.
  oplWrite(0xB0, 0x11);
  delayMilliseconds(100);
  pc::mixerTakeCaptured();
  keyOnDecaying(0x01);
  delayMilliseconds(3000);
  sound = pc::mixerTakeCaptured();
  tail.assign(sound.end() - 48000, sound.end());
  EXPECT_NE(testing_pc::firstSound(tail), SIZE_MAX) << "additive: the modulator still sounds";

  // Nobody listening: the timers and the status port are what they were.
  pc::mixerCapture(false);
  keyOnDecaying();
  disableInterrupts();
  oplWrite(0x04, 0x80);
  oplWrite(0x02, 0x00);
  oplWrite(0x04, 0x01);
  pc::advanceTo(pc::machineTime() + 20 * pc::NS_PER_MS);
  EXPECT_EQ(status() & 0xE0, 0) << "20.48 ms to the overflow";
  pc::advanceTo(pc::machineTime() + pc::NS_PER_MS);
  EXPECT_EQ(status() & 0xE0, pc::OPL2_STATUS_IRQ | pc::OPL2_STATUS_TIMER1);
  enableInterrupts();
}
