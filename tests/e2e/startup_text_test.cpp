// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up's console phase, run as the user runs the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/run_vantor.h"

namespace {

using e2e::runVantor;
using e2e::TempDrive;

std::vector<std::string> with(std::vector<std::string> words, std::initializer_list<std::string> more) {
  words.insert(words.end(), more);
  return words;
}

TEST(StartupText, ProcessorClassDecidesTheFirstLine) {
  TempDrive drive;
  auto r286 = runVantor(with(drive.baseWords(), {"--cpu", "286"}));
  EXPECT_EQ(r286.exitCode, 0);
  EXPECT_EQ(r286.out, "\nVantor requires a 386 or higher.\n");
  auto r8086 = runVantor(with(drive.baseWords(), {"--cpu", "8086"}));
  EXPECT_EQ(r8086.out, "\nVantor requires a 386 or higher.\n");
  auto r386 = runVantor(with(drive.baseWords(), {"--cpu", "386", "--script", "/dev/null", "--timeout", "3"}));
  EXPECT_EQ(r386.out.rfind("\n386 or higher detected.\n", 0), 0u) << r386.out;
  auto r486 = runVantor(with(drive.baseWords(), {"--timeout", "3"}));
  EXPECT_EQ(r486.out.rfind("\n486 or higher detected.\n", 0), 0u) << r486.out;
  EXPECT_NE(r486.out.find("Mouse detected.\nVGA card detected.\n"), std::string::npos) << r486.out;
}

struct FatalCase {
  const char* what;
  std::vector<std::string> words;
  bool withData;
  const char* line;
};

TEST(StartupText, FatalProblemsEndWithTheirLineAnd255) {
  const FatalCase cases[] = {
      {"no mouse", {"--mouse", "none"}, true, "\nVantor requires a mouse and a mouse driver.\n"},
      {"no VGA", {"--display", "ega"}, true, "\nVantor requires a VGA card.\n"},
      {"no data file", {}, false, "\nCan't find VANTOR.DAT!\n"},
      {"gus without ULTRASND", {"--gus", "none", "gus"}, true, "\nULTRASND variable not set!\n"},
      {"gus with ULTRASND removed", {"--env", "ULTRASND", "gus"}, true, "\nULTRASND variable not set!\n"},
      {"equal IRQs", {"--env", "ULTRASND=220,1,1,5,5", "gus"}, true,
       "\nGUS wave IRQ and midi IRQ must be different!\n"},
  };
  for (const FatalCase& c : cases) {
    TempDrive drive(c.withData);
    auto words = drive.baseWords();
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = runVantor(words);
    EXPECT_EQ(r.exitCode, 255) << c.what << "\n" << r.out << r.err;
    ASSERT_GE(r.out.size(), std::string(c.line).size()) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - std::string(c.line).size()), c.line) << c.what << "\n" << r.out;
  }
}

TEST(StartupText, OptionWordsAreCaseSensitive) {
  // NOGUS is no option: with it, a forced gus still demands ULTRASND.
  TempDrive drive;
  auto r = runVantor(with(drive.baseWords(), {"--env", "ULTRASND", "NOGUS", "gus"}));
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.out.find("ULTRASND variable not set!"), std::string::npos);
  auto off = runVantor(with(drive.baseWords(), {"--env", "ULTRASND", "gus", "nogus", "--timeout", "3"}));
  EXPECT_EQ(off.out.find("ULTRASND"), std::string::npos) << "nogus wins over gus";
}

// Only a probed chip says so: a forced one and a missing one print nothing.
TEST(StartupText, OnlyAProbedFmChipPrintsItsLine) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    bool line;
  };
  const Case cases[] = {
      {"probed", {}, true},
      {"no chip", {"--opl", "none"}, false},
      {"forced", {"adlib"}, false},
      {"switched off", {"noadlib"}, false},
      {"switched off and forced", {"adlib", "noadlib"}, false},
  };
  for (const Case& c : cases) {
    TempDrive drive;
    auto words = with(drive.baseWords(), {"--timeout", "3"});
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = runVantor(words);
    EXPECT_EQ(r.out.find("AdLib detected.\n") != std::string::npos, c.line) << c.what << "\n" << r.out;
  }
}

// The card lines that follow "VGA card detected.", in the probe order UltraSound, Sound Blaster,
// FM chip, MPU-401; a forced card or one switched off prints nothing.
TEST(StartupText, SoundCardLinesComeInProbeOrderWithTheirPorts) {
  const std::string gus240 = "Gravis UltraSound detected at I/O 240h.\n",
                    sb220 = "Sound Blaster detected at I/O 220h.\n", adlib = "AdLib detected.\n",
                    mpu330 = "MPU-401 detected at I/O 330h.\n";
  struct Case {
    std::vector<std::string> words;
    std::string lines;
  };
  const Case cases[] = {
      {{}, gus240 + sb220 + adlib + mpu330},
      {{"--gus", "210"}, "Gravis UltraSound detected at I/O 210h.\n" + sb220 + adlib + mpu330},
      {{"nogus"}, sb220 + adlib + mpu330},
      // The UltraSound would share 240h with the card there.
      {{"--sb", "240", "--gus", "none"}, "Sound Blaster detected at I/O 240h.\n" + adlib + mpu330},
      {{"--sb", "280"}, gus240 + "Sound Blaster detected at I/O 280h.\n" + adlib + mpu330},
      {{"--mpu", "300"}, gus240 + sb220 + adlib + "MPU-401 detected at I/O 300h.\n"},
      // The UltraSound at 240h has its MIDI port at 340h.
      {{"--mpu", "340", "--gus", "none"}, sb220 + adlib + "MPU-401 detected at I/O 340h.\n"},
      {{"nosb"}, gus240 + adlib + mpu330},
      {{"nompu"}, gus240 + sb220 + adlib},
      {{"nosb", "nompu"}, gus240 + adlib},
      {{"--sb", "none", "--mpu", "none"}, gus240 + adlib},
      {{"sb", "220", "mpu", "330", "gus"}, adlib},
      {{"sb", "nosb"}, gus240 + adlib + mpu330},
  };
  for (const Case& c : cases) {
    TempDrive drive;
    auto words = with(drive.baseWords(), {"--timeout", "3"});
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = runVantor(words);
    const std::string vga = "VGA card detected.\n";
    size_t at = r.out.find(vga);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(at + vga.size()), c.lines) << testing::PrintToString(c.words);
  }
}

TEST(HostOptions, BadOptionsExitWithTwoAndOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--cpu", "186"}, {"--memory", "abc"}, {"--bogus"}, {"--drive", "C"}, {"--script"},
      {"--clock", "2026-13-01T00:00:00"}, {"--gus", "xyz"}, {"--script", "/nonexistent/script"},
      {"--midi-log", "/nonexistent/midi.log", "--headless", "--virtual-time"}};
  // A home of its own, where the default drive C: would be set up: a refused option creates nothing.
  TempDrive home(false);
  const std::string savedHome = std::getenv("HOME");
  setenv("HOME", home.root.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  for (const auto& words : cases) {
    auto r = runVantor(words);
    EXPECT_EQ(r.exitCode, 2) << words[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(std::filesystem::exists(home.root + "/.local")) << words[0] << " created the default drive";
  }
  setenv("HOME", savedHome.c_str(), 1);
}

TEST(HostOptions, HelpAndVersion) {
  for (const char* word : {"--help", "-h", "-?"}) {
    auto help = runVantor({word});
    EXPECT_EQ(help.exitCode, 0) << word;
    EXPECT_NE(help.out.find("--virtual-time"), std::string::npos) << word;
    EXPECT_TRUE(help.err.empty()) << word << ": " << help.err;
  }
  auto version = runVantor({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("vantor ", 0), 0u);
}

// The program ignores words it does not know, as it always has; the host says so once for each,
// and the words the program reads (a port after sb and mpu, a seed after seed) pass unsaid.
TEST(HostOptions, UnknownProgramWordsAreSaidOnce) {
  TempDrive drive;
  auto r = runVantor(with(drive.baseWords(), {"--timeout", "3", "sb", "220", "seed", "17", "nogus", "fast", "fast",
                                              "mpu", "Help"}));
  EXPECT_EQ(r.exitCode, 124) << r.err;
  EXPECT_EQ(r.err, "vantor: 'fast' is no program word or host option; the program ignores it (see --help)\n"
                   "vantor: 'Help' is no program word or host option; the program ignores it (see --help)\n");
  auto known = runVantor(with(drive.baseWords(), {"--timeout", "3", "journal", "seed", "65535", "mpu", "330"}));
  EXPECT_TRUE(known.err.empty()) << known.err;
}

TEST(HostOptions, TimeoutEndsWith124) {
  TempDrive drive;
  auto r = runVantor(with(drive.baseWords(), {"--timeout", "2"}));
  EXPECT_EQ(r.exitCode, 124) << r.out << r.err;
}

} // namespace
