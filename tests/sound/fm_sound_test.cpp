// SPDX-License-Identifier: GPL-2.0-or-later
// The FM driver and the two built instruments on the emulated OPL2, judged by what they sound like.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_measure.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "sound/fm_driver.h"
#include "sound/note_interface.h"
#include "test_machine.h"

namespace {

using namespace testing_sound;

std::vector<uint8_t> readDataFile(const char* name) {
  std::ifstream in(std::string(VANTOR_BUILD_DATA_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double noteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

class FmSoundTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    auto piano = readDataFile("PIANO.SBI");
    auto strings = readDataFile("STRINGS.SBI");
    ASSERT_EQ(piano.size(), SBI_SIZE);
    ASSERT_EQ(strings.size(), SBI_SIZE);
    uint8_t count = addFmInstrument(slots, 0, piano.data(), static_cast<uint32_t>(piano.size()));
    count = addFmInstrument(slots, count, strings.data(), static_cast<uint32_t>(strings.size()));
    ASSERT_EQ(count, 2);
    registerFmInstruments(slots, count);
    pc::mixerCapture(true);
    pc::mixerTakeCaptured();
  }
  // Lets `seconds` of machine time pass and returns what sounded meanwhile.
  std::vector<double> listen(double seconds) {
    delayMilliseconds(static_cast<uint32_t>(seconds * 1000));
    return toMono(pc::mixerTakeCaptured());
  }
  double rate() const { return pc::mixerRate_hz(); }
  // The longest release of an operator with release rate `rr`, from full level to silence (96 dB):
  // 39.3 s at rate 1, halving with each step (YM3812 envelope timing; key scaling only shortens it).
  static double longestRelease_s(int rr) { return 39.28064 / std::pow(2.0, rr - 1); }

  FmInstrument slots[2] = {};
};

TEST_F(FmSoundTest, NotesSoundAtTheirPitch) {
  for (int note : {13, 60, 69, 108}) {
    fmProgramChange(0, 0);
    noteOn(DEVICE_FM, 0, static_cast<uint8_t>(note), 100);
    // Low notes need a longer look to tell 0.5 % apart; high piano notes die away sooner.
    double length = note < 30 ? 2.0 : note > 100 ? 0.4 : 1.0;
    auto sound = listen(length);
    noteOff(DEVICE_FM, 0, static_cast<uint8_t>(note), 0);
    listen(2.0);
    Tone tone = fundamentalNear(sound, rate(), noteFrequency(note));
    EXPECT_NEAR(tone.frequency / noteFrequency(note), 1.0, 0.005) << "note " << note;
    // The harmonic measured is a real part of the sound, not leakage from elsewhere.
    EXPECT_GT(tone.amplitude, 0.3 * rms(sound)) << "note " << note;
  }
}

TEST_F(FmSoundTest, PianoStrikesAndDecaysStringsSwellAndSustain) {
  struct Shape {
    double attack_s; // when the level first reaches 90 % of its peak
    double held;     // level at 1.4-1.5 s against the level at 0.9-1.0 s, the key still down
    double late;     // level at 1.4-1.5 s against the peak
  };
  auto shapeOf = [&](uint8_t program) {
    programChange(DEVICE_FM, 0, program);
    noteOn(DEVICE_FM, 0, 60, 100);
    auto sound = listen(1.5);
    noteOff(DEVICE_FM, 0, 60, 0);
    listen(2.5);
    auto env = envelope(sound, rate(), 0.1);
    auto fine = envelope(sound, rate(), 0.01);
    double top = *std::max_element(fine.begin(), fine.end());
    size_t rise = 0;
    while (fine[rise] < 0.9 * top) ++rise;
    return Shape{rise * 0.01, env[14] / env[9], env[14] / top};
  };
  Shape piano = shapeOf(0);
  Shape strings = shapeOf(1);
  EXPECT_LT(piano.attack_s, 0.03);
  EXPECT_LT(piano.held, 0.7);
  EXPECT_GT(strings.attack_s, 0.08);
  EXPECT_GT(strings.held, 0.85);
  EXPECT_GT(strings.late, 0.5);
}

TEST_F(FmSoundTest, NoteOffEndsTheSoundWithinTheInstrumentsRelease) {
  for (uint8_t program : {0, 1}) {
    const FmInstrument& instrument = slots[program];
    double release_s = longestRelease_s(instrument.carrierSustainRelease & 15);
    programChange(DEVICE_FM, 3, program);
    noteOn(DEVICE_FM, 3, 64, 100);
    auto held = listen(0.5);
    noteOff(DEVICE_FM, 3, 64, 0);
    auto released = listen(release_s + 0.3);
    EXPECT_GT(rms(slice(held, rate(), 0.3, 0.5)), 0.01) << "program " << int(program);
    // A few milliseconds more for the output filter to settle.
    EXPECT_LT(peak(slice(released, rate(), release_s + 0.02, release_s + 0.3)), 0.0005)
        << "program " << int(program);
    // A release that is not cut short: some sound is still there just after the key-off.
    EXPECT_GT(rms(slice(released, rate(), 0.0, 0.02)), 0.001) << "program " << int(program);
  }
}

TEST_F(FmSoundTest, SilenceIsSilent) {
  auto quiet = listen(0.3);
  ASSERT_FALSE(quiet.empty());
  EXPECT_EQ(peak(quiet), 0.0);
  // An empty slot's attack rate 0 never lets its note be heard: at most the chip's last bit of
  // output, far below hearing.
  FmInstrument empty[1] = {};
  registerFmInstruments(empty, 0);
  noteOn(DEVICE_FM, 0, 60, 127);
  EXPECT_LT(peak(listen(0.5)), 0.0002);
}

TEST_F(FmSoundTest, AStringsFileWithoutThePianoStillSounds) {
  auto strings = readDataFile("STRINGS.SBI");
  FmInstrument only[2] = {};
  uint8_t count = addFmInstrument(only, 0, nullptr, 0); // PIANO.SBI missing
  count = addFmInstrument(only, count, strings.data(), static_cast<uint32_t>(strings.size()));
  registerFmInstruments(only, count);
  for (uint8_t program : {0, 1}) {
    programChange(DEVICE_FM, 0, program);
    noteOn(DEVICE_FM, 0, 60, 100);
    EXPECT_GT(rms(listen(0.5)), 0.01) << "program " << int(program);
    noteOff(DEVICE_FM, 0, 60, 0);
    listen(2.0);
  }
}

} // namespace
