// SPDX-License-Identifier: GPL-2.0-or-later
// The MPU-401's MIDI IN: in UART mode each byte waits at the data port once it is all there, one
// cable byte time after the one before, with status bit 7 clear while one waits; in the
// intelligent mode, after a reset, or past a full buffer, what comes in is lost.
#include <gtest/gtest.h>

#include <vector>

#include "pc/cpu/clock.h"
#include "pc/sound/midi_cable.h"
#include "pc/sound/mpu401.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using pc::MPU_STATUS_DSR;

constexpr uint16_t DATA = 0x330, STATUS = 0x331;

class Mpu401ReceiveTest : public testing_pc::MachineTest {
protected:
  // A command taken and its acknowledge read.
  void command(uint8_t c) {
    while (inPort8(STATUS) & pc::MPU_STATUS_DRR) {}
    outPort8(STATUS, c);
    for (int i = 0; i < 1000 && (inPort8(STATUS) & MPU_STATUS_DSR); ++i) {}
    inPort8(DATA);
  }
  // Everything that waits or comes within `wait_ns`, with the machine time each was first seen.
  std::vector<std::pair<uint8_t, pc::TimeNs>> readFor(pc::TimeNs wait_ns) {
    std::vector<std::pair<uint8_t, pc::TimeNs>> got;
    pc::TimeNs start = pc::machineTime();
    while (pc::machineTime() - start < wait_ns)
      if (!(inPort8(STATUS) & MPU_STATUS_DSR)) got.push_back({inPort8(DATA), pc::machineTime() - start});
    return got;
  }
};

TEST_F(Mpu401ReceiveTest, InUartModeEachByteWaitsOnceAllOfItHasComeAtTheCablesPace) {
  command(0x3F);
  pc::mpu401Receive(0x90);
  pc::mpu401Receive(60);
  pc::mpu401Receive(100);
  EXPECT_TRUE(inPort8(STATUS) & MPU_STATUS_DSR) << "the first byte is still on the cable";
  auto got = readFor(2 * pc::NS_PER_MS);
  ASSERT_EQ(got.size(), 3u);
  const uint8_t bytes[3] = {0x90, 60, 100};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].first, bytes[i]);
    // Seen within a few port reads of the moment its last bit came.
    EXPECT_GE(got[i].second, static_cast<pc::TimeNs>(i + 1) * pc::MIDI_BYTE_TIME_NS);
    EXPECT_LT(got[i].second, static_cast<pc::TimeNs>(i + 1) * pc::MIDI_BYTE_TIME_NS + 20 * pc::NS_PER_US);
  }
  EXPECT_TRUE(inPort8(STATUS) & MPU_STATUS_DSR) << "all taken";
}

TEST_F(Mpu401ReceiveTest, WhatComesInOutsideUartModeOrPastAFullBufferIsLost) {
  pc::mpu401Receive(0x90); // the intelligent mode it powers up in
  EXPECT_TRUE(readFor(pc::NS_PER_MS).empty());
  command(0x3F);
  pc::mpu401Receive(0x90);
  command(0xFF); // the reset leaves UART mode and empties the buffer
  EXPECT_TRUE(readFor(pc::NS_PER_MS).empty());
  command(0x3F);
  for (int i = 0; i < 100; ++i) pc::mpu401Receive(static_cast<uint8_t>(i));
  auto got = readFor(100 * pc::MIDI_BYTE_TIME_NS);
  ASSERT_EQ(got.size(), 64u) << "the buffer's room";
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].first, i);
}

TEST(Mpu401Receive, WithoutAnInterfaceNothingComesIn) {
  pc::MachineConfig config = testing_pc::virtualConfig();
  config.mpuPort = 0;
  pc::buildMachine(config);
  pc::mpu401Receive(0x90); // nowhere to go, and no fault
  EXPECT_EQ(inPort8(STATUS), 0xFF);
  pc::shutdownMachine();
}

} // namespace
