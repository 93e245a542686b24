// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh PC in virtual time for every test case.
#pragma once
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/pc.h"

namespace testing_pc {

inline pc::MachineConfig virtualConfig() {
  pc::MachineConfig config;
  config.timeMode = pc::TimeMode::Virtual;
  config.headless = true;
  config.clockStart_s = 1700000000;
  return config;
}

class MachineTest : public ::testing::Test {
protected:
  void SetUp() override { pc::buildMachine(virtualConfig()); }
  void TearDown() override { pc::shutdownMachine(); }
};

// DOS gives away every paragraph it has left, so that nothing the program asks for afterwards,
// such as the save of a window, can be had.
inline void takeAllDosMemory() {
  Registers ask;
  ask.ax = 0x4800;
  ask.bx = 0xFFFF;
  callInterrupt(0x21, ask);
  Registers take;
  take.ax = 0x4800;
  take.bx = ask.bx;
  callInterrupt(0x21, take);
  ASSERT_FALSE(take.carry);
}

} // namespace testing_pc
