// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "midi_cable_recorder.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/sound/mpu401.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using pc::MPU_STATUS_DRR;
using pc::MPU_STATUS_DSR;

constexpr uint16_t DATA = 0x330, STATUS = 0x331;

class Mpu401Test : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    cable.plug();
  }
  // Polls the status port until `bit` is clear; the machine time it took.
  pc::TimeNs waitClear(uint8_t bit) {
    pc::TimeNs start = pc::machineTime();
    for (int i = 0; i < 100000 && (inPort8(STATUS) & bit); ++i) {
    }
    EXPECT_EQ(inPort8(STATUS) & bit, 0);
    return pc::machineTime() - start;
  }
  void command(uint8_t c) {
    waitClear(MPU_STATUS_DRR);
    outPort8(STATUS, c);
  }
  testing_pc::CableRecorder cable;
};

TEST_F(Mpu401Test, ResetAndUartModeAreEachAcknowledgedOnceTheCommandIsDone) {
  EXPECT_EQ(inPort8(STATUS), MPU_STATUS_DSR) << "ready, nothing waiting";
  for (uint8_t c : {0xFF, 0x3F}) {
    command(c);
    EXPECT_TRUE(inPort8(STATUS) & MPU_STATUS_DRR) << "busy with the command";
    EXPECT_TRUE(inPort8(STATUS) & MPU_STATUS_DSR) << "the answer is not there at once";
    pc::TimeNs answer_ns = waitClear(MPU_STATUS_DSR);
    EXPECT_GT(answer_ns, 0);
    EXPECT_LT(answer_ns, 50 * pc::NS_PER_US);
    EXPECT_EQ(inPort8(DATA), pc::MPU_ACKNOWLEDGE);
    EXPECT_TRUE(inPort8(STATUS) & MPU_STATUS_DSR) << "the acknowledge was taken";
  }
  EXPECT_TRUE(cable.bytes.empty());
}

TEST_F(Mpu401Test, UartModeSendsEachByteAtTheCablesPaceAndLosesABytePushedInTooSoon) {
  outPort8(DATA, 0x90); // intelligent mode: a data byte is no MIDI
  command(0x3F);
  waitClear(MPU_STATUS_DSR);
  inPort8(DATA);
  pc::TimeNs first_ns = 0;
  for (uint8_t b : {0x90, 60, 100}) {
    waitClear(MPU_STATUS_DRR);
    if (first_ns == 0) first_ns = pc::machineTime();
    outPort8(DATA, b);
  }
  outPort8(DATA, 0x80); // while the last byte is still on the cable
  ASSERT_EQ(cable.values(), (std::vector<uint8_t>{0x90, 60, 100}));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cable.bytes[i].port, pc::MidiPort::Mpu);
    if (i > 0) {
      pc::TimeNs gap_ns = cable.bytes[i].time_ns - cable.bytes[i - 1].time_ns;
      EXPECT_GE(gap_ns, pc::MIDI_BYTE_TIME_NS);
      EXPECT_LE(gap_ns, pc::MIDI_BYTE_TIME_NS + 3 * pc::PORT_ACCESS_COST_NS);
    }
  }
  EXPECT_LE(cable.bytes[0].time_ns - first_ns, pc::PORT_ACCESS_COST_NS);
  // Reset leaves UART mode: data bytes go nowhere again. It is the one command that sends no
  // acknowledge, so nothing waits at the data port, even long after.
  waitClear(MPU_STATUS_DRR);
  outPort8(STATUS, 0xFF);
  waitClear(MPU_STATUS_DRR);
  pc::advanceTo(pc::machineTime() + pc::NS_PER_MS);
  EXPECT_TRUE(inPort8(STATUS) & MPU_STATUS_DSR) << "no acknowledge after the reset in UART mode";
  outPort8(DATA, 0x90);
  EXPECT_EQ(cable.bytes.size(), 3u);
  // Back in intelligent mode the next reset is acknowledged again.
  command(0xFF);
  waitClear(MPU_STATUS_DSR);
  EXPECT_EQ(inPort8(DATA), pc::MPU_ACKNOWLEDGE);
}

TEST(Mpu401, LivesWhereTheMachineSaysAndNowhereWithoutOne) {
  struct Case {
    uint16_t configured, probed;
    uint8_t status;
  };
  const Case cases[] = {{0x300, 0x300, MPU_STATUS_DSR}, {0x300, 0x330, 0xFF}, {0, 0x330, 0xFF}};
  for (const Case& c : cases) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.mpuPort = c.configured;
    pc::buildMachine(config);
    EXPECT_EQ(inPort8(static_cast<uint16_t>(c.probed + 1)), c.status) << std::hex << c.configured;
    pc::shutdownMachine();
  }
}

} // namespace
