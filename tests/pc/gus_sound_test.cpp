// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "gus_access.h"
#include "pc/sound/gus_voice.h"
#include "pc/sound/mixer.h"
#include "sound_measure.h"
#include "test_machine.h"

namespace {

using namespace testing_gus;
using testing_pc::MachineTest;

constexpr uint32_t MIX_RATE_HZ = 48000;
constexpr uint32_t SINE_AT = 0x1000;

// One period of a sine, `period` samples of 8-bit signed data, followed by its first sample
// again so that the interpolation across the loop's end is seamless.
void pokeSine(uint32_t at, int period, bool sixteen = false) {
  for (int i = 0; i <= period; ++i) {
    double x = std::sin(2 * M_PI * (i % period) / period);
    if (sixteen) {
      auto v = static_cast<int16_t>(std::lround(x * 30000));
      uint32_t byte = ((at + i) & 0xC0000) | (((at + i) & 0x1FFFF) << 1);
      poke(byte, static_cast<uint8_t>(v));
      poke(byte + 1, static_cast<uint8_t>(v >> 8));
    } else {
      poke(at + i, static_cast<uint8_t>(static_cast<int8_t>(std::lround(x * 120))));
    }
  }
}

double cents(double measured, double expected) { return 1200 * std::log2(measured / expected); }

TEST_F(MachineTest, GusVoicePitchFollowsItsFrequencyControl) {
  struct Case {
    int voices;
    uint16_t fc;
    int period;
    bool sixteen;
  };
  const Case cases[] = {
      {14, 1024, 100, false}, // one sample a frame: 441 Hz
      {16, 585, 50, false},   // the program's middle C step for a 22,050 Hz sample
      {16, 1170, 64, false},
      {32, 3000, 40, false},
      {14, 333, 20, false},
      {14, 700, 90, true},
  };
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    startCard(c.voices);
    uint32_t at = c.sixteen ? 0x40000 : SINE_AT;
    pokeSine(at, c.period, c.sixteen);
    pc::mixerCapture(true);
    playVoice(0, at, at + static_cast<uint32_t>(c.period), c.fc, c.sixteen ? 0x0C : 0x08);
    delayMilliseconds(1100);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    // Bits 15..1 of the frequency control are the step; bit 0 is not used.
    double expected = (c.fc & 0xFFFE) / 1024.0 * (617400 / c.voices) / c.period;
    double measured = testing_pc::measuredFrequency(sound, MIX_RATE_HZ, 4800, 52800);
    EXPECT_LT(std::abs(cents(measured, expected)), 1.0)
        << c.voices << " voices, fc " << c.fc << ": " << measured << " Hz, expected " << expected;
    EXPECT_GT(testing_pc::peak(sound, 4800, 52800), 5000);
    pc::shutdownMachine();
  }
}

// At its end a voice stops, loops back to its loop start, or turns round, and with its interrupt
// enabled it says so at that moment.
TEST_F(MachineTest, GusVoiceLoopsOrStopsAtItsEnd) {
  struct Case {
    const char* name;
    uint8_t control;
    bool stopsAtEnd;
    bool turned;   // moving backwards after the end
    bool rollover; // ramp control bit 2: raise the interrupt and go straight on
  };
  const Case cases[] = {
      {"no loop: stops", 0x20, true, false, false},
      {"loop", 0x28, false, false, false},
      {"bidirectional loop", 0x38, false, true, false},
      {"rollover, even with loop on", 0x28, false, false, true},
  };
  constexpr uint32_t START = 0x2000, END = 0x2000 + 4410; // 100 ms at one sample a frame
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    startCard(14);
    disableInterrupts();
    playVoice(0, START, END, 1024, c.control);
    if (c.rollover) write8(0x0D, 0x07);
    pc::TimeNs started = pc::machineTime();
    pc::advanceTo(started + 99 * pc::NS_PER_MS);
    EXPECT_EQ(status() & 0x20, 0) << c.name;
    EXPECT_EQ(read8(0x80) & 0x81, 0) << c.name;
    pc::advanceTo(started + 101 * pc::NS_PER_MS);
    EXPECT_EQ(status() & 0x20, 0x20) << c.name;
    EXPECT_EQ(read8(0x80) & 0x81, c.stopsAtEnd ? 0x81 : 0x80) << c.name;
    EXPECT_EQ((read8(0x80) & 0x40) != 0, c.turned) << c.name;
    EXPECT_EQ(read8(0x8F), 0x60) << c.name; // voice 0, wave interrupt (bit 7 clear)
    EXPECT_EQ(read8(0x8F) & 0xC0, 0xC0) << c.name;
    EXPECT_EQ(status() & 0x20, 0) << c.name;
    uint32_t position = readPosition();
    if (c.stopsAtEnd) {
      EXPECT_EQ(position, END) << c.name;
    } else if (c.rollover) {
      EXPECT_NEAR(position, END + 44, 2) << c.name;
    } else if (c.turned) {
      EXPECT_NEAR(position, END - 44, 2) << c.name;
    } else {
      EXPECT_NEAR(position, START + 44, 2) << c.name;
    }
    pc::shutdownMachine();
  }
}

// A voice rolling over goes on past its end to the end of card memory, wraps round and raises its
// interrupt again where it crosses its end once more: the core names that exact frame, forwards
// and backwards, and the card's line carries it then, whether or not anything renders.
TEST(Gus, ARollingOverVoiceRaisesAgainAtTheExactFrameItCrossesAgain) {
  struct Case {
    uint16_t fc;
    bool down;
    uint32_t startSample, endSample, fromSample;
  };
  const Case cases[] = {
      {1024, false, 0x100, 0x2000, 0x2005},  // one sample a frame, just past the end
      {0xFFFE, false, 0x100, 0x0040, 0x0050}, // a step of 64 samples, an end near the bottom
      {333, false, 0x100, 0x80000, 0xFFFF0},
      {1024, true, 0x3000, 0x8000, 0x2FF0},  // backwards, past the start
      {4095, true, 0xFFF00, 0xFFFF0, 0x10},
  };
  for (const Case& c : cases) {
    pc::GusVoice v;
    v.control = pc::GUS_IRQ_ENABLE | (c.down ? pc::GUS_DECREASING : 0);
    v.rampControl = pc::GUS_STOPPED | pc::GUS_STOP | pc::GUS_ROLLOVER;
    v.frequency = c.fc;
    v.start = c.startSample << 9;
    v.end = c.endSample << 9;
    v.position = c.fromSample << 9;
    const uint64_t frames = pc::gusFramesToWaveInterrupt(v);
    ASSERT_GT(frames, 0u) << "fc " << c.fc;
    for (uint64_t f = 1; f < frames; ++f) {
      pc::gusWaveStep(v);
      ASSERT_EQ(v.control & pc::GUS_IRQ_PENDING, 0) << "fc " << c.fc << ": raised early, at frame " << f << " of " << frames;
    }
    pc::gusWaveStep(v);
    EXPECT_EQ(v.control & pc::GUS_IRQ_PENDING, pc::GUS_IRQ_PENDING) << "fc " << c.fc << " at frame " << frames;
  }

  // On the card: the first crossing, then the next a whole turn of the address space later,
  // 2^29 / 16384 = 32768 frames at a step of 32 samples.
  pc::buildMachine(testing_pc::virtualConfig());
  startCard(14);
  hookLine<5>();
  setLatches(0x2A, 0x41);
  g_deliveries.clear();
  constexpr uint32_t START = 0x2000, END = 0x2000 + 3200;
  playVoice(0, START, END, 0x8000, 0x20, 0);
  write8(0x0D, 0x07);
  const pc::TimeNs started = pc::machineTime();
  while (g_deliveries.size() < 2 && pc::machineTime() < started + 2 * pc::NS_PER_S) waitForInterrupt();
  ASSERT_EQ(g_deliveries.size(), 2u);
  const double frame_ns = 1e9 / 44100;
  EXPECT_NEAR(static_cast<double>(g_deliveries[0].time_ns - started), 100 * frame_ns, frame_ns + 5000);
  EXPECT_NEAR(static_cast<double>(g_deliveries[1].time_ns - g_deliveries[0].time_ns), 32768 * frame_ns, frame_ns + 5000);
  EXPECT_EQ(g_deliveries[1].status & 0x20, 0x20);
  pc::shutdownMachine();
}

// The number of active voices changed while a sine sounds: its pitch follows the output rate, and
// no sample of the output steps further from the one before than the sine's own steepest step
// does where nothing changes.
TEST(Gus, ActiveVoicesChangedWhileSoundingLeaveNoDiscontinuity) {
  pc::buildMachine(testing_pc::virtualConfig());
  startCard(14);
  pokeSine(SINE_AT, 100);
  disableInterrupts();
  pc::mixerCapture(true);
  playVoice(0, SINE_AT, SINE_AT + 100, 1024, 0x08);
  delayMilliseconds(200);
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  auto steepest = [](const std::vector<int16_t>& s, size_t from) {
    int most = 0;
    for (size_t i = from + 2; i < s.size(); i += 2) most = std::max(most, std::abs(s[i] - s[i - 2]));
    return most;
  };
  const int own = steepest(sound, 2 * 4800); // the 441 Hz sine at 14 voices, settled
  ASSERT_GT(own, 500);
  for (int voices : {16, 32, 20, 14, 15, 31, 14}) {
    write8(0x0E, static_cast<uint8_t>(0xC0 | (voices - 1)));
    delayMilliseconds(37);
  }
  delayMilliseconds(100);
  std::vector<int16_t> changed = pc::mixerTakeCaptured();
  EXPECT_LE(steepest(changed, 0), own + own / 20) << "the sine's own steepest step is " << own;
  EXPECT_GT(testing_pc::peak(changed, 0, changed.size() / 2), 0.9 * testing_pc::peak(sound, 4800, sound.size() / 2));
  pc::shutdownMachine();
}

// A ramp takes ceil(distance / step) steps, one every 1, 8, 64 or 512 frames, and raises its
// interrupt when it arrives; the handler on the card's line sees it then.
TEST(Gus, VolumeRampTakesTheTimeItsRateGivesAndRaisesItsInterrupt) {
  struct Case {
    uint8_t rate;
    uint16_t from;
    uint8_t start, end;
    bool down;
  };
  const Case cases[] = {
      {0x3F, 0x040, 0x04, 0xED, false}, // 0x040 up to 0xED0 by 63 every frame
      {0x01, 0x100, 0x10, 0x20, false},
      {0x4A, 0xF00, 0x04, 0xF0, true},  // down by 10 every 8th frame
      {0x86, 0xE00, 0x04, 0xE0, true},  // the program's release rate: by 6 every 64th frame
      {0xC1, 0x800, 0x80, 0x82, false}, // by 1 every 512th frame
  };
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    startCard(14);
    hookLine<5>();
    setLatches(0x2A, 0x41);
    g_deliveries.clear();
    selectVoice(3);
    write16(0x09, static_cast<uint16_t>(c.from << 4));
    write8(0x06, c.rate);
    write8(0x07, c.start);
    write8(0x08, c.end);
    pc::TimeNs started = pc::machineTime();
    write8(0x0D, c.down ? 0x60 : 0x20);
    int distance = c.down ? c.from - (c.start << 4) : (c.end << 4) - c.from;
    int step = c.rate & 0x3F;
    int steps = (distance + step - 1) / step;
    double period = std::pow(8.0, c.rate >> 6);
    double expected_ns = steps * period * 1e9 / 44100;
    while (g_deliveries.empty() && pc::machineTime() < started + 2 * static_cast<pc::TimeNs>(expected_ns) + pc::NS_PER_MS) {
      waitForInterrupt();
    }
    ASSERT_EQ(g_deliveries.size(), 1u) << int(c.rate);
    EXPECT_EQ(g_deliveries[0].status & 0x40, 0x40);
    EXPECT_NEAR(static_cast<double>(g_deliveries[0].time_ns - started), expected_ns, period * 1e9 / 44100 + 5000)
        << "rate " << std::hex << int(c.rate);
    selectVoice(3);
    EXPECT_EQ(read16(0x89) >> 4, c.down ? c.start << 4 : c.end << 4);
    EXPECT_EQ(read8(0x8D) & 0x01, 0x01); // stopped at its end
    pc::shutdownMachine();
  }
}

int level(const std::vector<int16_t>& sound, int channel) {
  int p = 0;
  for (size_t i = 4800 * 2 + channel; i < sound.size(); i += 2) p = std::max(p, std::abs(static_cast<int>(sound[i])));
  return p;
}

TEST_F(MachineTest, GusPanMovesAVoiceFromLeftToRight) {
  startCard(14);
  pokeSine(SINE_AT, 100);
  int lastRight = -1;
  for (uint8_t pan : {0, 3, 7, 8, 12, 15}) {
    pc::mixerCapture(true);
    playVoice(0, SINE_AT, SINE_AT + 100, 1024, 0x08, 0xFFF, pan);
    delayMilliseconds(200);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    int left = level(sound, 0), right = level(sound, 1);
    // The line output's AC coupling still lets the previous pan's change die away by a step or two.
    if (pan == 0) {
      EXPECT_LE(right, 2);
    } else if (pan == 15) {
      EXPECT_LE(left, 2);
    } else if (pan == 7) {
      EXPECT_NEAR(static_cast<double>(left) / right, 1.1, 0.05);
    }
    EXPECT_GT(right, lastRight) << int(pan);
    lastRight = right;
  }
}

// Off when the line output is off, the DAC disabled or the card held in reset; a stopped voice
// and a voice at the floor volume are silent.
TEST_F(MachineTest, GusIsSilentWhereItShouldBe) {
  struct Case {
    const char* name;
    uint8_t mix, reset;
    uint16_t volume;
    bool sounds;
  };
  const Case cases[] = {
      {"playing", 0x09, 7, 0xFFF, true},
      {"line output off", 0x0B, 7, 0xFFF, false},
      {"DAC off", 0x09, 5, 0xFFF, false},
      {"floor volume", 0x09, 7, 0x040, false},
  };
  startCard(14);
  pokeSine(SINE_AT, 100);
  for (const Case& c : cases) {
    playVoice(0, SINE_AT, SINE_AT + 100, 1024, 0x08, c.volume);
    outPort8(BASE, c.mix);
    write8(0x4C, c.reset);
    delayMilliseconds(50);
    pc::mixerCapture(true);
    delayMilliseconds(100);
    std::vector<int16_t> sound = pc::mixerTakeCaptured();
    pc::mixerCapture(false);
    EXPECT_EQ(testing_pc::peak(sound, 0, sound.size() / 2) > 1000, c.sounds) << c.name;
    EXPECT_EQ(testing_pc::firstSound(sound) == SIZE_MAX, !c.sounds) << c.name;
  }
  selectVoice(0);
  write8(0x00, 0x03);
  delayMilliseconds(50);
  pc::mixerCapture(true);
  delayMilliseconds(100);
  EXPECT_EQ(testing_pc::firstSound(pc::mixerTakeCaptured()), SIZE_MAX);
}

} // namespace

namespace {

// In real time with nobody listening, a card with nothing sounding lets the mixer rest, as the
// other devices do, and a voice that plays ends the rest until it is stopped.
TEST(Gus, IdleCardLetsTheMixerRest) {
  pc::MachineConfig config = testing_pc::virtualConfig();
  config.timeMode = pc::TimeMode::Real;
  pc::buildMachine(config);
  startCard(16);
  pokeSine(SINE_AT, 100);
  outPort8(BASE + 0x100, 0x03);
  outPort8(BASE + 0x100, 0xC0); // the MIDI port running with its receive interrupt on
  delayMilliseconds(250);
  EXPECT_TRUE(pc::mixerResting());
  playVoice(0, SINE_AT, SINE_AT + 100, 1024, 0x08);
  delayMilliseconds(50);
  EXPECT_FALSE(pc::mixerResting());
  selectVoice(0);
  write8(0x00, 0x03);
  delayMilliseconds(250);
  EXPECT_TRUE(pc::mixerResting());
  pc::shutdownMachine();
}

} // namespace
