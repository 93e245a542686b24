// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "host/files/wav_writer.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

class WavTest : public ::testing::Test {
protected:
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vantor_wav_test_" + std::to_string(::getpid()) + ".wav");
  void TearDown() override {
    pc::shutdownMachine();
    std::filesystem::remove(path);
  }
};

void speakerTone(uint16_t divisor, uint32_t ms) {
  outPort8(0x43, 0xB6);
  outPort8(0x42, divisor & 0xFF);
  outPort8(0x42, divisor >> 8);
  outPort8(0x61, inPort8(0x61) | 0x03);
  delayMilliseconds(ms);
  outPort8(0x61, inPort8(0x61) & 0xFC);
}

TEST_F(WavTest, RecordingHoldsEveryFrameUnderACompleteHeader) {
  for (uint32_t rate : {48000u, 22050u}) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.audioRate_hz = rate;
    pc::buildMachine(config);
    std::string error;
    ASSERT_TRUE(host::startRecording(path.string(), error)) << error;
    pc::mixerCapture(true);
    delayMilliseconds(100);
    speakerTone(2712, 300);
    delayMilliseconds(834);
    pc::advanceTo(pc::machineTime() + 4321);
    pc::TimeNs end = pc::machineTime();
    std::vector<int16_t> rendered = pc::mixerTakeCaptured();
    pc::shutdownMachine();

    std::vector<uint8_t> wav = readFile(path);
    uint64_t frames = static_cast<uint64_t>(end) * rate / pc::NS_PER_S;
    ASSERT_EQ(wav.size(), 44 + 4 * frames) << rate;
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(wav, 4), 36 + 4 * frames);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);  // PCM
    EXPECT_EQ(le16(wav, 22), 2);  // stereo
    EXPECT_EQ(le32(wav, 24), rate);
    EXPECT_EQ(le32(wav, 28), rate * 4);
    EXPECT_EQ(le16(wav, 32), 4);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(wav, 40), 4 * frames);
    // The file is the mixer's output itself, frame for frame.
    ASSERT_EQ(rendered.size(), 2 * frames);
    EXPECT_EQ(std::memcmp(wav.data() + 44, rendered.data(), 4 * frames), 0) << rate;
  }
}

TEST_F(WavTest, AnUnfinishedRecordingAlreadyPlaysUpToItsLastSecond) {
  pc::buildMachine(testing_pc::virtualConfig());
  std::string error;
  ASSERT_TRUE(host::startRecording(path.string(), error)) << error;
  speakerTone(4560, 2500);
  // As if the run were killed here: the header on disk covers what was written so far.
  std::vector<uint8_t> wav = readFile(path);
  ASSERT_GE(wav.size(), 44u);
  uint32_t dataBytes = le32(wav, 40);
  EXPECT_GE(dataBytes, 2u * 48000 * 4);
  EXPECT_LE(44 + dataBytes, wav.size());
  EXPECT_EQ(le32(wav, 4), 36 + dataBytes);
}

TEST_F(WavTest, AFileThatCannotBeCreatedIsReported) {
  pc::buildMachine(testing_pc::virtualConfig());
  std::string error;
  EXPECT_FALSE(host::startRecording("/nonexistent-directory/out.wav", error));
  EXPECT_NE(error.find("/nonexistent-directory/out.wav"), std::string::npos);
}

} // namespace
