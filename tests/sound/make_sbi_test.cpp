// SPDX-License-Identifier: GPL-2.0-or-later
// The instrument builder: named fields in, the 51 bytes of an SBI file out, and nothing out when a
// field is missing, unknown or out of range.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The tool is built beside the data directory it fills.
const fs::path TOOL = fs::path(VANTOR_BUILD_DATA_DIR).parent_path() / "make_sbi";

const char* const FIELDS = R"(# every field, each with its own value
name = Test Voice
modulator.tremolo = 1
modulator.vibrato = 0
modulator.sustain = 1
modulator.keyScaleRate = 0
modulator.multiplier = 12
modulator.keyScaleLevel = 2
modulator.totalLevel = 33
modulator.attack = 14
modulator.decay = 3
modulator.sustainLevel = 9
modulator.release = 4
modulator.waveform = 2
carrier.tremolo = 0
carrier.vibrato = 1
carrier.sustain = 0
carrier.keyScaleRate = 1
carrier.multiplier = 5
carrier.keyScaleLevel = 1
carrier.totalLevel = 63
carrier.attack = 1
carrier.decay = 15
carrier.sustainLevel = 0
carrier.release = 7
carrier.waveform = 3
feedback = 5
connection = 1
)";

class MakeSbiTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("make_sbi_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  int build(const std::string& text) {
    std::ofstream(dir / "in.sbi.txt") << text;
    std::string command = TOOL.string() + " " + (dir / "in.sbi.txt").string() + " " + (dir / "OUT.SBI").string() +
                          " 2>" + (dir / "errors").string();
    return std::system(command.c_str());
  }
  std::vector<uint8_t> output() {
    std::ifstream in(dir / "OUT.SBI", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
};

TEST_F(MakeSbiTest, PacksEveryFieldIntoItsRegisterBits) {
  ASSERT_EQ(build(FIELDS), 0);
  std::vector<uint8_t> sbi = output();
  ASSERT_EQ(sbi.size(), 51u);
  EXPECT_EQ(std::string(sbi.begin(), sbi.begin() + 4), "SBI\x1A");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sbi[4])), "Test Voice");
  // 20h: AM VIB EGT KSR MULT; 40h: KSL TL; 60h: AR DR; 80h: SL RR; E0h: WS; C0h: FB CNT.
  std::vector<uint8_t> registers(sbi.begin() + 36, sbi.begin() + 47);
  EXPECT_EQ(registers, (std::vector<uint8_t>{0xAC, 0x55, 0xA1, 0x7F, 0xE3, 0x1F, 0x94, 0x07, 0x02, 0x03, 0x0B}));
  EXPECT_EQ(std::vector<uint8_t>(sbi.begin() + 47, sbi.end()), std::vector<uint8_t>(4, 0));
}

TEST_F(MakeSbiTest, RefusesAFaultySourceAndWritesNothing) {
  const std::string fields = FIELDS;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = fields;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const std::string faulty[] = {
      replaced("carrier.release = 7\n", ""),                        // missing
      replaced("modulator.totalLevel = 33", "modulator.totalLevel = 64"), // out of range
      replaced("feedback = 5", "feedback = -1"),
      replaced("carrier.attack = 1", "carrier.attack = 1x"),
      replaced("connection = 1", "connection = 1\nconnection = 0"),   // twice
      replaced("feedback = 5", "feedbak = 5"),                       // unknown
      replaced("name = Test Voice", "name = A name far longer than thirty-one"),
      replaced("carrier.decay = 15", "carrier.decay 15"),
  };
  for (const std::string& text : faulty) {
    EXPECT_NE(build(text), 0) << text;
    EXPECT_FALSE(fs::exists(dir / "OUT.SBI")) << text;
  }
}

} // namespace
