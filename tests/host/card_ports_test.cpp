// SPDX-License-Identifier: GPL-2.0-or-later
// Cards the options put at overlapping ports are refused before the machine starts, naming both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "host/options.h"

namespace {

std::string cardPortsVerdict(std::vector<std::string> words) {
  words.insert(words.begin(), "vantor");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  host::Options options;
  std::string error;
  EXPECT_TRUE(host::parseOptions(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
  return host::checkCardPorts(options, error) ? "" : error;
}

TEST(HostCardPorts, OverlappingCardsAreNamedWithHowToMoveOne) {
  struct Case {
    std::vector<std::string> words;
    std::string verdict; // empty: the cards fit side by side
  };
  const Case cases[] = {
      {{}, ""}, // 240h UltraSound, 220h Sound Blaster, 330h MPU-401, 388h OPL2
      {{"--sb", "240"}, "--sb 240 overlaps the UltraSound at 240h; move one with --gus PORT or --gus none"},
      {{"--sb", "24F"}, "--sb 24F overlaps the UltraSound at 240h; move one with --gus PORT or --gus none"},
      {{"--sb", "231"}, "--sb 231 overlaps the UltraSound at 240h; move one with --gus PORT or --gus none"},
      {{"--sb", "230"}, ""}, // 230h-23Fh ends just below the UltraSound
      {{"--sb", "250"}, ""},
      {{"--sb", "240", "--gus", "none"}, ""},
      {{"--gus", "220"}, "--gus 220 overlaps the Sound Blaster at 220h; move one with --sb PORT or --sb none"},
      {{"--gus", "220", "--sb", "none"}, ""},
      {{"--mpu", "340"}, "--mpu 340 overlaps the UltraSound at 240h; move one with --gus PORT or --gus none"},
      {{"--mpu", "346"}, "--mpu 346 overlaps the UltraSound at 240h; move one with --gus PORT or --gus none"},
      {{"--mpu", "33F"}, "--mpu 33F overlaps the UltraSound at 240h; move one with --gus PORT or --gus none"},
      {{"--mpu", "33E"}, ""}, // 33Eh-33Fh
      {{"--mpu", "348"}, ""},
      {{"--gus", "230"}, "--gus 230 overlaps the MPU-401 at 330h; move one with --mpu PORT or --mpu none"},
      {{"--mpu", "22F"}, "--mpu 22F overlaps the Sound Blaster at 220h; move one with --sb PORT or --sb none"},
      {{"--mpu", "21E"}, ""}, // 21Eh-21Fh
      {{"--mpu", "387"}, "--mpu 387 overlaps the OPL2 at 388h; move it with --mpu PORT or use --opl none"},
      {{"--mpu", "387", "--opl", "none"}, ""},
      {{"--sb", "380"}, "--sb 380 overlaps the OPL2 at 388h; move it with --sb PORT or use --opl none"},
      {{"--sb", "38A"}, ""},
      {{"--gus", "288"}, "--gus 288 overlaps the OPL2 at 388h; move it with --gus PORT or use --opl none"},
      {{"--gus", "260", "--sb", "260"}, "--sb 260 overlaps the UltraSound at 260h; move one with --gus PORT or --gus none"},
      {{"--sb", "330", "--mpu", "330"}, "--mpu 330 overlaps the Sound Blaster at 330h; move one with --sb PORT or --sb none"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    EXPECT_EQ(cardPortsVerdict(c.words), c.verdict) << words;
  }
}

TEST(HostCardPorts, AnOverlapEndsTheRunWithOneLineBeforeTheMachineStarts) {
  e2e::TempDrive drive;
  e2e::RunResult r = e2e::runVantor({"--headless", "--virtual-time", "--drive", drive.driveOption(), "--sb", "240"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "vantor: --sb 240 overlaps the UltraSound at 240h; move one with --gus PORT or --gus none\n");
  EXPECT_EQ(r.out, "");
}

} // namespace
