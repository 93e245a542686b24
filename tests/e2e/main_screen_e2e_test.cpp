// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen as a user drives it: keys and clicks in, VANTOR.CFG and exit status out.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/midi_log_reader.h"
#include "e2e/run_vantor.h"

namespace {

using e2e::TempDrive;

// Offsets in the 103-byte settings record.
constexpr size_t CFG_DEVICE = 0, CFG_CHANNEL = 2, CFG_VELOCITY = 3, CFG_BANK = 21, CFG_PROGRAM = 22,
                 CFG_PATH = 23;

struct Session {
  TempDrive drive;
  e2e::RunResult result;
  std::string cfg;
  void run(const std::string& script, std::vector<std::string> extra = {}) {
    std::string path = drive.root + "/script.txt";
    e2e::writeFile(path, script);
    auto words = drive.baseWords();
    words.insert(words.end(), {"--script", path});
    words.insert(words.end(), extra.begin(), extra.end());
    result = e2e::runVantor(words);
    cfg = e2e::readFile(drive.vantorDir() + "/VANTOR.CFG");
  }
};

// The record a first run saves: its device 3, the UltraSound's MIDI port, kept by start-up on the
// default machine, the settings of a first run and the standard library beside the program.
std::string firstRunRecord() {
  const uint8_t head[] = {3, 1, 0, 100, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F,
                          80, 80, 1, 1, 0, 60, 60, 72, 65, 0, 0};
  std::string record(reinterpret_cast<const char*>(head), sizeof head);
  std::string path = "c:\\vantor\\standard.crd";
  record += path;
  record.resize(103, '\0');
  return record;
}

TEST(MainScreen, EveryWayOutSavesA103ByteConfiguration) {
  const std::pair<const char*, const char*> endings[] = {
      {"x", "key x\n"},          {"X", "key X\n"},  {"Esc", "key Esc\n"},
      {"Exit button", "click 20 385\n"}, {"quit", "quit\n"},
  };
  for (auto [what, keys] : endings) {
    Session s;
    ASSERT_FALSE(std::filesystem::exists(s.drive.vantorDir() + "/VANTOR.CFG"));
    s.run(std::string("wait 2s\n") + keys + "wait 5s\n");
    EXPECT_EQ(s.result.exitCode, 0) << what << s.result.out << s.result.err;
    ASSERT_EQ(s.cfg.size(), 103u) << what;
    EXPECT_EQ(s.cfg[CFG_DEVICE], 3) << what << ": the UltraSound's MIDI port is there";
    EXPECT_EQ(s.cfg, firstRunRecord()) << what;
  }
}

// A file of the wrong size is no configuration: the program starts as on a first run and the
// record it saves is a first run's.
TEST(MainScreen, ASettingsFileOfTheWrongSizeIsIgnored) {
  for (size_t size : {102u, 104u}) {
    Session s;
    std::string file = firstRunRecord();
    file[CFG_CHANNEL] = 9;
    file[CFG_VELOCITY] = 50;
    file.resize(size, '\0');
    e2e::writeFile(s.drive.vantorDir() + "/VANTOR.CFG", file);
    s.run("wait 2s\nkey Esc\nwait 5s\n");
    EXPECT_EQ(s.result.exitCode, 0) << size;
    EXPECT_EQ(s.cfg, firstRunRecord()) << size << " bytes";
  }
}

TEST(MainScreen, FieldsStoreTheirValuesWithinRange) {
  struct Case {
    const char* keys;
    size_t offset;
    int expected;
  };
  const Case cases[] = {
      {"key m\ntype 17\nkey Enter\n", CFG_CHANNEL, 0},  // channel 1
      {"key m\ntype 0\nkey Enter\n", CFG_CHANNEL, 15},  // channel 16
      {"key g\ntype 200\nkey Enter\n", CFG_PROGRAM, 72},
      {"key g\ntype 300\nkey Enter\n", CFG_PROGRAM, 127},
      {"key b\ntype 129\nkey Enter\n", CFG_BANK, 1},
      {"key v\ntype 64\nkey Enter\n", CFG_VELOCITY, 64},
  };
  for (const Case& c : cases) {
    Session s;
    s.run(std::string("wait 2s\n") + c.keys + "wait 1s\nkey Esc\nwait 5s\n");
    ASSERT_EQ(s.cfg.size(), 103u) << c.keys;
    EXPECT_EQ(static_cast<uint8_t>(s.cfg[c.offset]), c.expected) << c.keys;
  }
}

TEST(MainScreen, StartupPicksTheBestDevicePresent) {
  struct Case {
    std::vector<std::string> words;
    int device;
  };
  const Case cases[] = {
      {{}, 3},
      {{"nogus"}, 1},
      {{"nogus", "nompu"}, 2},
      {{"--gus", "none", "--mpu", "none", "--sb", "none"}, 4},
      {{"nogus", "nompu", "nosb", "--opl", "none"}, 0},
      {{"nogus", "nompu", "nosb", "noadlib"}, 0},
  };
  for (const Case& c : cases) {
    Session s;
    s.run("wait 2s\nkey Esc\nwait 5s\n", c.words);
    ASSERT_EQ(s.cfg.size(), 103u);
    EXPECT_EQ(s.cfg[CFG_DEVICE], c.device) << testing::PrintToString(c.words);
  }
}

TEST(MainScreen, FailedLoadOfBothLibrariesSavesAnEmptyPath) {
  Session s;
  std::filesystem::remove(s.drive.vantorDir() + "/STANDARD.CRD");
  s.run("wait 2s\nkey Esc\nwait 5s\n");
  ASSERT_EQ(s.cfg.size(), 103u);
  EXPECT_EQ(s.cfg[CFG_PATH], 0);
}

TEST(MainScreen, OutputDialogEscKeepsTheChoiceAndDarkDevicesIgnoreClicks) {
  // The dialog at (210,150)-(400,370): device i's box at x 225, row 200 + 20 i (screen line 160 + 20 i).
  Session s;
  s.run("wait 2s\nkey o\nwait 1s\n"
        "click 229 164\n"   // the speaker: available
        "click 229 224\n"   // GUS MIDI: not available, ignored
        "click 260 164\n"   // a caption: ignored
        "key Esc\nwait 1s\nkey Esc\nwait 5s\n",
        {"--gus", "none"});
  ASSERT_EQ(s.cfg.size(), 103u);
  EXPECT_EQ(s.cfg[CFG_DEVICE], 0);
}

TEST(MainScreen, InputDialogSetsTheAnswerMode) {
  // The dialog at (255,160)-(385,350): box 1 at x 280, row 260 (screen line 220).
  Session s;
  s.run("wait 2s\nkey n\nwait 1s\nclick 284 224\nkey Enter\nwait 1s\nkey Esc\nwait 5s\n");
  ASSERT_EQ(s.cfg.size(), 103u);
  EXPECT_EQ(s.cfg[1], 1);
}

// Bank select and program change as they leave a MIDI port: the bank as the LSB, the MSB 0.
std::vector<int> bankAndProgram(int channel, int bank, int program) {
  return {0xB0 | channel, 0, 0, 0xB0 | channel, 32, bank, 0xC0 | channel, program};
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(MainScreen, BankAndProgramLeaveTheChosenPortAtStartAndAfterEveryChange) {
  Session s;
  std::string record = firstRunRecord();
  record[CFG_DEVICE] = 1;
  record[CFG_CHANNEL] = 3;
  record[CFG_BANK] = 5;
  record[CFG_PROGRAM] = 9;
  e2e::writeFile(s.drive.vantorDir() + "/VANTOR.CFG", record);
  // Bank 7, Pgm 200 (stored 72), then "SB MIDI Port" in the output-device dialog (its box at
  // screen line 200), left with Esc.
  std::string log = s.drive.root + "/midi.log";
  s.run("wait 2s\nkey b\ntype 7\nkey Enter\nwait 500ms\nkey g\ntype 200\nkey Enter\nwait 500ms\n"
        "key o\nwait 1s\nclick 229 204\nwait 300ms\nkey Esc\nwait 1s\nkey Esc\nwait 5s\n",
        {"--midi-log", log});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  auto bytes = e2e::readMidiLog(log);
  EXPECT_EQ(e2e::bytesOf(bytes, "mpu"),
            joined({bankAndProgram(3, 5, 9), bankAndProgram(3, 7, 9), bankAndProgram(3, 7, 72)}));
  EXPECT_EQ(e2e::bytesOf(bytes, "sb"), bankAndProgram(3, 7, 72));
  ASSERT_EQ(bytes.size(), 32u);
  // Start-up's bytes before the first key, each change's after its key; on one port no two bytes
  // closer than a byte's time on the cable.
  EXPECT_LT(bytes[7].time_us, 2000000);
  EXPECT_GT(bytes[8].time_us, 2000000);
  EXPECT_GT(bytes[24].time_us, 3000000);
  for (size_t i = 1; i < bytes.size(); ++i) {
    EXPECT_GE(bytes[i].time_us, bytes[i - 1].time_us) << i;
    if (bytes[i].port == bytes[i - 1].port) {
      EXPECT_GE(bytes[i].time_us - bytes[i - 1].time_us, 320) << i;
    }
  }
  EXPECT_EQ(s.cfg[CFG_DEVICE], 2);
}

} // namespace
