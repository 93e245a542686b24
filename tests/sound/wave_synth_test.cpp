// SPDX-License-Identifier: GPL-2.0-or-later
// The wave-table driver's register writes on a stand-in GF1, and the dispatcher striking in the
// middle of them.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gf1_log.h"
#include "sound/gus_card.h"
#include "sound/wave_synth.h"

namespace {

using testing_sound::Gf1Write;

uint16_t high(uint32_t a) { return static_cast<uint16_t>((a >> 7) & 0x1FFF); }
uint16_t low(uint32_t a) { return static_cast<uint16_t>((a & 0x7F) << 9); }

class WaveSynthTest : public testing_sound::StandInGusTest {
protected:
  void SetUp() override {
    StandInGusTest::SetUp();
    gusSetActiveVoices(16);
    waveVolumeScale = 3800;
    std::memset(waveProgram, 0, sizeof waveProgram);
    std::memset(waveVoiceOf, 0, sizeof waveVoiceOf);
    waveNextVoice = 0;
    samples[0] = SampleBuffer{16, {}, 100000, 100000, 22050, 1, 8, 0, 0, 0, 30, 163};
    samples[1] = SampleBuffer{130000, {}, 143916, 143916, 22050, 1, 8, 43365, 143884, 1, 188, 134};
    registerSamples(samples, 2);
    log.take();
  }
  void TearDown() override {
    registerSamples(nullptr, 0);
    StandInGusTest::TearDown();
  }
  // How often `reg` of `voice` was written.
  static int writesOf(const std::vector<Gf1Write>& writes, int voice, int reg) {
    int n = 0;
    for (const Gf1Write& w : writes) n += w.voice == voice && w.reg == reg;
    return n;
  }
  SampleBuffer samples[2] = {};
  testing_sound::Gf1Log& log = card;
};

TEST_F(WaveSynthTest, NoteOnSetsPitchLoudnessAndPlaceFromTheChannelsSample) {
  struct Case {
    uint8_t program, note, velocity;
    uint16_t frequency, rampEnd;
  };
  for (Case c : {Case{0, 60, 100, 585, 227}, Case{1, 72, 127, 1170, 237}, Case{2, 48, 64, 292, 198},
                 Case{3, 127, 1, 28055, 6}}) {
    waveProgramChange(2, c.program);
    waveNoteOn(2, c.note, c.velocity);
    const SampleBuffer& s = samples[c.program % 2];
    uint8_t v = waveVoiceOf[2][c.note];
    uint32_t end = s.cardAddress + (s.looping ? s.loopEnd : s.byteLength) - 1;
    SCOPED_TRACE(::testing::Message() << "note " << int(c.note));
    EXPECT_EQ(log.value(v, GUS_FREQUENCY), c.frequency);
    EXPECT_EQ(log.value(v, GUS_RAMP_END), c.rampEnd);
    EXPECT_EQ(log.value(v, GUS_RAMP_START), 4);
    EXPECT_EQ(log.value(v, GUS_CURRENT_VOLUME), 64 << 4);
    EXPECT_EQ(log.value(v, GUS_RAMP_RATE), s.attackRate);
    EXPECT_EQ(log.value(v, GUS_RAMP_CONTROL), 0);
    EXPECT_EQ(log.value(v, GUS_PAN), 7);
    EXPECT_EQ(log.value(v, GUS_CURRENT_ADDRESS), high(s.cardAddress));
    EXPECT_EQ(log.value(v, GUS_CURRENT_ADDRESS + 1), low(s.cardAddress));
    EXPECT_EQ(log.value(v, GUS_LOOP_START), high(s.cardAddress + s.loopStart));
    EXPECT_EQ(log.value(v, GUS_LOOP_START + 1), low(s.cardAddress + s.loopStart));
    EXPECT_EQ(log.value(v, GUS_LOOP_END), high(end));
    EXPECT_EQ(log.value(v, GUS_LOOP_END + 1), low(end));
    EXPECT_EQ(log.value(v, GUS_VOICE_CONTROL), s.looping ? 0x08 : 0x00);
    // The registers the card must be given twice.
    std::vector<Gf1Write> writes = log.take();
    for (uint8_t reg : {GUS_VOICE_CONTROL, GUS_CURRENT_VOLUME, GUS_CURRENT_ADDRESS, uint8_t(GUS_CURRENT_ADDRESS + 1),
                        GUS_RAMP_CONTROL})
      EXPECT_EQ(writesOf(writes, v, reg), 2) << "register " << int(reg);
  }
}

TEST_F(WaveSynthTest, VoicesAreTakenInTurnAndTheFifteenthNoteTakesVoiceZero) {
  for (uint8_t i = 0; i < 15; ++i) {
    waveNoteOn(0, static_cast<uint8_t>(40 + i), 100);
    EXPECT_EQ(waveVoiceOf[0][40 + i], i % 14);
  }
  std::vector<Gf1Write> writes = log.take();
  for (int voice : {14, 15}) EXPECT_EQ(writesOf(writes, voice, GUS_VOICE_CONTROL), 0);
}

TEST_F(WaveSynthTest, EvenProgramsChooseThePianoOddOnesTheStringsAndNoSamplesNothing) {
  waveProgramChange(0, 4);
  EXPECT_EQ(waveProgram[0], 0);
  waveProgramChange(0, 7);
  EXPECT_EQ(waveProgram[0], 1);
  waveProgramChange(17, 200); // channel 1, program 72
  EXPECT_EQ(waveProgram[1], 0);

  registerSamples(samples, 0);
  waveProgramChange(0, 4);
  EXPECT_EQ(waveProgram[0], 1);
  samples[1].sampleCount = 0;
  waveNoteOn(0, 60, 100);
  EXPECT_TRUE(log.take().empty());
}

TEST_F(WaveSynthTest, NoteOffRampsDownFromWhereTheVolumeIsAtTheChannelsCurrentReleaseRate) {
  waveNoteOn(5, 64, 100);
  uint8_t v = waveVoiceOf[5][64];
  log.registers[{v, GUS_CURRENT_VOLUME}] = 0xE310;
  waveProgramChange(5, 1);
  log.take();
  waveNoteOff(5, 64);
  EXPECT_EQ(log.value(v, GUS_RAMP_END), 0xE3);
  EXPECT_EQ(log.value(v, GUS_RAMP_START), 4);
  EXPECT_EQ(log.value(v, GUS_RAMP_RATE), 134);
  EXPECT_EQ(log.value(v, GUS_RAMP_CONTROL), 0x60);
  EXPECT_EQ(writesOf(log.take(), v, GUS_RAMP_CONTROL), 2);
}

TEST_F(WaveSynthTest, TheRampInterruptStopsEveryVoiceWhoseReleaseEnded) {
  log.irqStatus = {0x40};
  log.voiceIrqSource = {0x83, 0x8B};
  Registers regs;
  gusInterrupt(regs);
  std::vector<Gf1Write> writes = log.take();
  for (int voice : {3, 11}) {
    EXPECT_EQ(log.value(voice, GUS_VOICE_CONTROL), 3);
    EXPECT_EQ(writesOf(writes, voice, GUS_VOICE_CONTROL), 2);
  }
  EXPECT_TRUE(log.voiceIrqSource.empty());
}

// A release ending on voice 9 may interrupt a note-on or note-off of voice 0 anywhere; the driver's
// writes still all reach voice 0's registers, and voice 9 is stopped.
TEST_F(WaveSynthTest, TheDispatcherStrikingAnywhereInASequenceLeavesItsRegistersIntact) {
  auto run = [&](long strikeAt) {
    std::memset(waveVoiceOf, 0, sizeof waveVoiceOf);
    waveNextVoice = 0;
    log.registers.clear();
    log.registers[{0, GUS_CURRENT_VOLUME}] = 0xC800;
    log.irqStatus = {0x40};
    log.voiceIrqSource = {0x89};
    log.take();
    log.accessCount = 0;
    log.strikeAt = strikeAt;
    waveNoteOn(0, 60, 100);
    waveNoteOff(0, 61); // voice 0 as well: the table was cleared
    log.strikeAt = -1;
    std::vector<Gf1Write> toVoice0;
    for (const Gf1Write& w : log.take())
      if (w.voice == 0) toVoice0.push_back(w);
    return std::make_pair(toVoice0, log.accessCount);
  };
  auto [quiet, accesses] = run(-1);
  ASSERT_GT(accesses, 40);
  for (long at = 0; at < accesses; ++at) {
    auto [struck, count] = run(at);
    EXPECT_EQ(struck, quiet) << "struck before access " << at;
    EXPECT_EQ(log.value(9, GUS_VOICE_CONTROL), 3) << "struck before access " << at;
  }
}

} // namespace
