// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "pc/cpu/clock.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "pc/sound/speaker.h"
#include "sound_measure.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

constexpr uint32_t RATE_HZ = 48000;
const int FULL_LEVEL = static_cast<int>(pc::SPEAKER_LEVEL * 32767);

// What a DOS program writes to sound a tone: channel 2 in mode 3, the divisor, both gate bits.
void programDivisor(uint16_t divisor) {
  outPort8(0x43, 0xB6);
  outPort8(0x42, divisor & 0xFF);
  outPort8(0x42, divisor >> 8);
}

void speakerOn(uint16_t divisor) {
  programDivisor(divisor);
  outPort8(0x61, inPort8(0x61) | 0x03);
}

size_t frameNow() { return static_cast<size_t>(pc::mixerFrameAt(pc::machineTime())); }

// Starts a capture; returns the machine's frame number of its first frame.
size_t startCapture() {
  pc::mixerCapture(true);
  return static_cast<size_t>(pc::mixerFramesRendered());
}

TEST_F(MachineTest, SpeakerToneIsTheTimerClockOverTheDivisor) {
  struct Case {
    uint16_t written;
    double divisor;
  };
  // 0 counts as 65,536: the lowest tone the timer makes.
  const Case cases[] = {{4560, 4560}, {2712, 2712}, {285, 285}, {0, 65536}};
  for (const Case& c : cases) {
    pc::mixerCapture(true);
    speakerOn(c.written);
    delayMilliseconds(1200);
    outPort8(0x61, inPort8(0x61) & 0xFC);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    double expected = 1193182.0 / c.divisor;
    double measured = testing_pc::measuredFrequency(sound, RATE_HZ, 4800, 48000);
    EXPECT_NEAR(measured, expected, expected * 0.003) << "divisor " << c.divisor;
    EXPECT_GT(testing_pc::peak(sound, 4800, 48000), FULL_LEVEL * 9 / 10) << "divisor " << c.divisor;
    delayMilliseconds(50);
  }
}

TEST_F(MachineTest, SpeakerFadesInAndOutWithoutAClick) {
  // At 18.2 Hz a half period lasts 27 ms: the speaker opens and closes on a flat stretch of the
  // wave, where any jump in the output is a click and nothing else.
  struct Case {
    const char* name;
    uint8_t clearBits;
  };
  const Case cases[] = {{"both bits", 0x03}, {"gate only", 0x01}, {"speaker data only", 0x02}};
  for (const Case& c : cases) {
    delayMilliseconds(30);
    size_t base = startCapture();
    size_t start = frameNow() - base;
    speakerOn(0);
    delayMilliseconds(13);
    size_t close = frameNow() - base;
    outPort8(0x61, inPort8(0x61) & ~c.clearBits);
    delayMilliseconds(80);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    size_t end = sound.size() / 2;
    ASSERT_GT(end, close + 80 * 48 - 10);
    EXPECT_GT(testing_pc::peak(sound, 0, close), FULL_LEVEL * 9 / 10) << c.name;
    // A cut would jump by the full level in one frame; the fades take a few milliseconds.
    EXPECT_LT(testing_pc::largestStep(sound, 0, end), FULL_LEVEL / 40) << c.name;
    // After the fade the line output's coupling discharges what the flat stretch left on it.
    size_t silentFrom = close + static_cast<size_t>((pc::SPEAKER_RELEASE_MS + 40) * 48);
    EXPECT_EQ(testing_pc::firstSound(sound, silentFrom), SIZE_MAX) << c.name;
    EXPECT_LE(testing_pc::firstSound(sound), start + 2) << c.name;
  }
}

TEST_F(MachineTest, SpeakerIsSilentUnlessGateAndDataAreBothSet) {
  pc::mixerCapture(true);
  delayMilliseconds(100); // nothing programmed at all
  programDivisor(2712);
  for (uint8_t bits : {0x00, 0x01, 0x02}) {
    outPort8(0x61, (inPort8(0x61) & 0xFC) | bits);
    delayMilliseconds(100);
  }
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  ASSERT_EQ(sound.size(), 2u * 48 * 400);
  EXPECT_EQ(testing_pc::firstSound(sound), SIZE_MAX);
}

TEST_F(MachineTest, SpeakerRetunesAtTheWriteWithoutAGap) {
  size_t base = startCapture();
  speakerOn(4560);
  delayMilliseconds(500);
  size_t change = frameNow() - base;
  programDivisor(2712);
  delayMilliseconds(500);
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  EXPECT_NEAR(testing_pc::measuredFrequency(sound, RATE_HZ, 2400, change), 261.66, 261.66 * 0.003);
  EXPECT_NEAR(testing_pc::measuredFrequency(sound, RATE_HZ, change + 2, sound.size() / 2), 439.96,
              439.96 * 0.003);
  // The new tone follows at once, at full level: no fade between two notes.
  for (size_t from = change; from + 240 < sound.size() / 2; from += 240)
    EXPECT_GT(testing_pc::peak(sound, from, from + 240), FULL_LEVEL * 9 / 10) << "frame " << from;
}

} // namespace
