// SPDX-License-Identifier: GPL-2.0-or-later
// Sample records and SND loading, and start-up's samples on a card whose DMA interrupt never comes.
#include <string>

#include <gtest/gtest.h>

#include "../pc/dos_test_drive.h"
#include "gf1_log.h"
#include "machine/timer.h"
#include "pc/cpu/clock.h"
#include "sound/card_ports.h"
#include "sound/gus_card.h"
#include "sound/gus_samples.h"

namespace {

using testing_dos::DosTest;

uint16_t largestFreeParagraphs() { return testing_dos::dos(0x4800, nullptr, 0xFFFF).bx; }

class GusSamplesTest : public DosTest {
protected:
  void SetUp() override {
    DosTest::SetUp();
    savedPort = gusPort;
  }
  void TearDown() override {
    gusPort = savedPort;
    DosTest::TearDown();
  }
  uint16_t savedPort = 0;
};

TEST_F(GusSamplesTest, RecordLengthsFollowTheSampleWidth) {
  SampleBuffer record{};
  initSampleBuffer(record, 16, 44100, 1000);
  EXPECT_EQ(record.byteLength, 2000u);
  EXPECT_EQ(record.isSigned, 1);
  setSampleByteLength(record, 3001);
  EXPECT_EQ(record.sampleCount, 1500u);
}

TEST_F(GusSamplesTest, AnEmptyOrMissingFileIsNotLoadedAndKeepsNoMemory) {
  driveC.write("EMPTY.SND", std::string());
  driveC.write("SHORT.SND", std::string(300, '\x10'));
  uint16_t freeBefore = largestFreeParagraphs();
  for (const char* path : {"c:\\empty.snd", "c:\\missing.snd"}) {
    SampleBuffer record{};
    EXPECT_FALSE(loadSampleFile(record, path)) << path;
    EXPECT_EQ(record.sampleCount, 0u) << path;
    EXPECT_TRUE(record.data.isNull()) << path;
  }
  SampleBuffer record{};
  ASSERT_TRUE(loadSampleFile(record, "c:\\short.snd"));
  EXPECT_EQ(record.byteLength, 300u);
  EXPECT_EQ(record.sampleRate, 22050);
  EXPECT_EQ(farToHost(record.data)[299], 0x10);
  freeSampleData(record);
  EXPECT_EQ(largestFreeParagraphs(), freeBefore);
}

// A card that takes the registers but whose DMA-end interrupt never arrives: start-up goes on
// after a bounded wait, with neither sample counted and the memory given back.
TEST_F(GusSamplesTest, AnUploadWhoseInterruptNeverComesIsGivenUp) {
  testing_sound::Gf1Log log;
  gusPort = testing_sound::STAND_IN_PORT;
  log.claim(gusPort);
  driveC.write("PIANO.SND", std::string(5000, '\x20'));
  driveC.write("STRINGS.SND", std::string(150000, '\x30'));
  installTimerService();
  uint16_t freeBefore = largestFreeParagraphs();
  pc::TimeNs start = pc::machineTime();
  SampleBuffer records[2] = {};
  EXPECT_EQ(loadGusSamples(records, "c:\\piano.snd", "c:\\strings.snd", 1024 * 1024), 0);
  EXPECT_LT(pc::machineTime() - start, 2 * pc::NS_PER_S);
  EXPECT_EQ(records[0].sampleCount, 0u);
  EXPECT_EQ(records[1].sampleCount, 0u);
  EXPECT_EQ(largestFreeParagraphs(), freeBefore);
  EXPECT_EQ(dmaDone, 1);
  removeTimerService();
}

} // namespace
