// SPDX-License-Identifier: GPL-2.0-or-later
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "port_log.h"
#include "sound/fm_driver.h"
#include "test_machine.h"

namespace {

using testing_sound::FmLog;
using testing_sound::FmRegisterWrite;
using Writes = std::vector<FmRegisterWrite>;

// An instrument whose eleven register bytes are told apart by their values.
FmInstrument marked(uint8_t base) {
  FmInstrument instrument{};
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&instrument);
  for (int i = 0; i < 11; ++i) bytes[36 + i] = static_cast<uint8_t>(base + i);
  return instrument;
}

class FmDriverTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    log.claim();
  }
  void useInstruments(uint8_t count) {
    slots[0] = marked(0x10);
    slots[1] = marked(0x40);
    registerFmInstruments(slots, count);
    log.take();
  }
  // The chip channel and slot (by its marked 20h byte) of every instrument load in `writes`.
  static std::vector<std::pair<int, int>> loads(const Writes& writes) {
    std::vector<std::pair<int, int>> out;
    for (const FmRegisterWrite& w : writes)
      if (w.reg >= 0xC0 && w.reg <= 0xC8) out.push_back({w.reg - 0xC0, w.value == 0x1A ? 0 : w.value == 0x4A ? 1 : -1});
    return out;
  }
  FmInstrument slots[2] = {};
  FmLog log;
};

TEST_F(FmDriverTest, EveryWriteLatchesTheRegisterAndPausesOnTheStatusPort) {
  testing_sound::PortLog ports;
  ports.claim({0x388, 0x389});
  fmWrite(0xA3, 0x5C);
  std::vector<testing_sound::PortAccess> expected{{true, 0x388, 0xA3}};
  for (int i = 0; i < 20; ++i) expected.push_back({false, 0x388, 0xA3});
  expected.push_back({true, 0x389, 0x5C});
  for (int i = 0; i < 20; ++i) expected.push_back({false, 0x388, 0xA3});
  EXPECT_EQ(ports.accesses, expected);
}

TEST_F(FmDriverTest, RegistrationSineWavesOnlyAndAllChannelsKeyedOff) {
  registerFmInstruments(slots, 0);
  Writes expected{{0x01, 0}};
  for (uint8_t c = 0; c < 9; ++c) expected.push_back({static_cast<uint8_t>(0xB0 + c), 0});
  EXPECT_EQ(log.take(), expected);
}

TEST_F(FmDriverTest, InstrumentGoesIntoBothOperatorsOfItsChannel) {
  useInstruments(1);
  FmInstrument instrument = marked(0x60);
  fmLoadInstrument(4, instrument); // channel 4: operators 9 and 12
  EXPECT_EQ(log.take(), (Writes{{0x29, 0x60}, {0x2C, 0x61}, {0x49, 0x62}, {0x4C, 0x63}, {0x69, 0x64},
                                {0x6C, 0x65}, {0x89, 0x66}, {0x8C, 0x67}, {0xE9, 0x68}, {0xEC, 0x69},
                                {0xC4, 0x6A}}));
  fmLoadInstrument(8, instrument); // channel 8: operators 18 and 21
  auto writes = log.take();
  EXPECT_EQ(writes.front(), (FmRegisterWrite{0x32, 0x60}));
  EXPECT_EQ(writes[1], (FmRegisterWrite{0x35, 0x61}));
  EXPECT_EQ(writes.back(), (FmRegisterWrite{0xC8, 0x6A}));
}

struct PitchCase {
  uint8_t note;
  uint8_t a0;  // F-number low byte
  uint8_t b0;  // key-on, block, F-number high bits
};

class FmPitchTest : public FmDriverTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(FmPitchTest, BlockAndFnumberOfTheNote) {
  useInstruments(1);
  const PitchCase& p = GetParam();
  fmNoteOn(0, p.note, 100);
  auto writes = log.take();
  ASSERT_EQ(writes.size(), 13u);
  EXPECT_EQ(writes[11], (FmRegisterWrite{0xA0, p.a0}));
  EXPECT_EQ(writes[12], (FmRegisterWrite{0xB0, p.b0}));
  // The note-off repeats the block and F-number, so the pitch holds through the release.
  fmNoteOff(0, p.note);
  EXPECT_EQ(log.take(), (Writes{{0xB0, static_cast<uint8_t>(p.b0 & ~0x20)}}));
}

// F-numbers 365 (16Dh) and 690 (2B2h) begin and end an octave; block = (note - 13) / 12.
INSTANTIATE_TEST_SUITE_P(Notes, FmPitchTest,
                         ::testing::Values(PitchCase{13, 0x6D, 0x21}, PitchCase{24, 0xB2, 0x22},
                                           PitchCase{25, 0x6D, 0x25}, PitchCase{60, 0xB2, 0x2E},
                                           PitchCase{69, 0x44, 0x32}, PitchCase{108, 0xB2, 0x3E}));

TEST_F(FmDriverTest, NotesOutsideTheRangeAreNotPlayed) {
  useInstruments(1);
  for (uint8_t note : {0, 12, 109, 127, 200}) fmNoteOn(0, note, 100);
  EXPECT_TRUE(log.take().empty());
  EXPECT_EQ(fmNextVoice, 0);
}

TEST_F(FmDriverTest, FnumbersAreTheChipsEqualTemperedSemitones) {
  // The chip's pitch is F-number * 49716 Hz / 2^(20 - block).
  for (int s = 0; s < 12; ++s) {
    double wanted = 440.0 * std::pow(2.0, (13 + s - 69) / 12.0);
    double played = FM_FNUMBERS[s] * 49716.0 / (1 << 20);
    EXPECT_NEAR(played / wanted, 1.0, 0.0015) << "semitone " << s;
  }
}

TEST_F(FmDriverTest, TenthNoteTakesChannelZeroAndTheFirstNoteOffKeysItOff) {
  useInstruments(1);
  for (uint8_t i = 0; i < 10; ++i) fmNoteOn(0, static_cast<uint8_t>(60 + i), 100);
  auto writes = log.take();
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < 10; ++i) expected.push_back({i % 9, 0});
  EXPECT_EQ(loads(writes), expected);
  EXPECT_EQ(writes.back(), (FmRegisterWrite{0xB0, 0x32})); // note 69 keyed on at channel 0
  EXPECT_EQ(fmNextVoice, 1);

  fmNoteOff(0, 60); // the first note: its channel now carries the tenth
  EXPECT_EQ(log.take(), (Writes{{0xB0, 0x0E}}));
  fmNoteOff(0, 61);
  EXPECT_EQ(log.take(), (Writes{{0xB1, 0x11}}));
}

TEST_F(FmDriverTest, ProgramsChooseBetweenTwoInstrumentsPerChannel) {
  useInstruments(2);
  fmProgramChange(3, 0);
  fmNoteOn(3, 60, 100);
  fmProgramChange(3, 5);
  fmNoteOn(3, 62, 100);
  fmNoteOn(4, 64, 100);
  fmProgramChange(4, 130); // masked to 2: even, the piano
  fmNoteOn(4, 65, 100);
  fmProgramChange(4, 255); // masked to 127: odd, the strings
  fmNoteOn(4, 67, 100);
  EXPECT_EQ(loads(log.take()), (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 1}}));
}

TEST_F(FmDriverTest, WithOneInstrumentEveryProgramPlaysIt) {
  useInstruments(1);
  for (uint8_t program : {0, 1, 5, 127}) {
    fmProgramChange(2, program);
    fmNoteOn(2, 60, 100);
  }
  EXPECT_EQ(loads(log.take()), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(FmDriverTest, WithNoInstrumentProgramChangesAreIgnored) {
  useInstruments(2);
  fmProgramChange(6, 1);
  registerFmInstruments(slots, 0);
  EXPECT_EQ(fmProgram[6], 0); // registration starts the channels afresh
  fmProgram[6] = 1;
  fmProgramChange(6, 0);
  EXPECT_EQ(fmProgram[6], 1);
}

TEST_F(FmDriverTest, VelocityDoesNotChangeTheSound) {
  useInstruments(2);
  fmNoteOn(0, 60, 1);
  auto soft = log.take();
  registerFmInstruments(slots, 2);
  log.take();
  fmNoteOn(0, 60, 127);
  EXPECT_EQ(log.take(), soft);
}

TEST_F(FmDriverTest, NothingIsPlayedBeforeInstrumentsAreRegistered) {
  fmInstruments = nullptr;
  fmNoteOn(0, 60, 100);
  EXPECT_TRUE(log.take().empty());
}

// Start-up's rule for the SBI files: only exactly 51 bytes load, into the first free slot.
struct SbiCase {
  const char* what;
  uint32_t pianoLength;   // 0: the file is missing
  uint32_t stringsLength;
  uint8_t count;
  int slot0;              // which file's content is in slot 0: 'p', 's' or 0 for empty
};

class SbiLoadTest : public ::testing::TestWithParam<SbiCase> {};

TEST_P(SbiLoadTest, OnlyFilesOfExactly51BytesLoad) {
  const SbiCase& c = GetParam();
  std::vector<uint8_t> piano(c.pianoLength, 'p'), strings(c.stringsLength, 's');
  FmInstrument slots[2] = {};
  uint8_t count = 0;
  count = addFmInstrument(slots, count, c.pianoLength ? piano.data() : nullptr, c.pianoLength);
  count = addFmInstrument(slots, count, c.stringsLength ? strings.data() : nullptr, c.stringsLength);
  EXPECT_EQ(count, c.count) << c.what;
  EXPECT_EQ(slots[0].modulatorCharacter, c.slot0) << c.what;
  if (c.count == 2) {
    EXPECT_EQ(slots[1].modulatorCharacter, 's') << c.what;
  }
  if (c.count < 2) {
    FmInstrument empty{};
    EXPECT_EQ(std::memcmp(&slots[1], &empty, sizeof empty), 0) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SbiLoadTest,
                         ::testing::Values(SbiCase{"both", 51, 51, 2, 'p'},
                                           SbiCase{"piano one byte long", 52, 51, 1, 's'},
                                           SbiCase{"piano one byte short", 50, 51, 1, 's'},
                                           SbiCase{"piano missing", 0, 51, 1, 's'},
                                           SbiCase{"strings long", 51, 52, 1, 'p'},
                                           SbiCase{"neither", 0, 4096, 0, 0}));

} // namespace
