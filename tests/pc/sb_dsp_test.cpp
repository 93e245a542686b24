// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "midi_cable_recorder.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/sound/sb_dsp.h"
#include "test_machine.h"

namespace {

constexpr uint16_t RESET = 0x226, READ_DATA = 0x22A, WRITE = 0x22C, READ_STATUS = 0x22E;

class SbDspTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    cable.plug();
  }
  // Polls `port` until bit 7 reads `set`; the machine time it took.
  pc::TimeNs waitBit7(uint16_t port, bool set) {
    pc::TimeNs start = pc::machineTime();
    for (int i = 0; i < 100000 && ((inPort8(port) & 0x80) != 0) != set; ++i) {
    }
    EXPECT_EQ((inPort8(port) & 0x80) != 0, set) << std::hex << port;
    return pc::machineTime() - start;
  }
  void write(uint8_t value) {
    waitBit7(WRITE, false);
    outPort8(WRITE, value);
  }
  testing_pc::CableRecorder cable;
};

TEST_F(SbDspTest, ResetPulseIsAnsweredWithAAhOnceTheDspHasComeUp) {
  outPort8(RESET, 1);
  EXPECT_EQ(inPort8(READ_STATUS) & 0x80, 0) << "held in reset";
  outPort8(RESET, 0);
  EXPECT_EQ(inPort8(READ_STATUS) & 0x80, 0) << "not up at once";
  pc::TimeNs up_ns = waitBit7(READ_STATUS, true);
  EXPECT_GT(up_ns, 50 * pc::NS_PER_US);
  EXPECT_LT(up_ns, 200 * pc::NS_PER_US);
  EXPECT_EQ(inPort8(READ_DATA), pc::DSP_RESET_ANSWER);
  EXPECT_EQ(inPort8(READ_STATUS) & 0x80, 0) << "the answer was taken";
  // A second 0 without a new pulse is no reset.
  outPort8(RESET, 0);
  EXPECT_EQ(inPort8(READ_STATUS) & 0x80, 0);
}

TEST_F(SbDspTest, VersionQueryAnswersTwoBytes) {
  write(0xE1);
  waitBit7(READ_STATUS, true);
  EXPECT_EQ(inPort8(READ_DATA), pc::DSP_VERSION_MAJOR);
  waitBit7(READ_STATUS, true);
  EXPECT_EQ(inPort8(READ_DATA), pc::DSP_VERSION_MINOR);
  EXPECT_TRUE(cable.bytes.empty());
}

TEST_F(SbDspTest, Command38hSendsTheNextByteAndStaysBusyWhileItIsOnTheCable) {
  write(0x38);
  write(0x90);
  pc::TimeNs busy_ns = waitBit7(WRITE, false);
  EXPECT_GE(busy_ns, pc::MIDI_BYTE_TIME_NS - 2 * pc::PORT_ACCESS_COST_NS);
  EXPECT_LE(busy_ns, pc::MIDI_BYTE_TIME_NS + 2 * pc::PORT_ACCESS_COST_NS);
  write(0x38);
  write(60);
  outPort8(WRITE, 0x38); // while 60 is on the cable: the DSP does not read it
  outPort8(WRITE, 100);
  ASSERT_EQ(cable.values(), (std::vector<uint8_t>{0x90, 60}));
  EXPECT_EQ(cable.bytes[0].port, pc::MidiPort::Sb);
  EXPECT_GE(cable.bytes[1].time_ns - cable.bytes[0].time_ns, pc::MIDI_BYTE_TIME_NS);
  // A reset between the command and its byte forgets the command.
  write(0x38);
  outPort8(RESET, 1);
  outPort8(RESET, 0);
  waitBit7(READ_STATUS, true);
  inPort8(READ_DATA);
  write(0xD1);
  EXPECT_EQ(cable.bytes.size(), 2u);
}

TEST(SbDsp, LivesWhereTheMachineSaysWithTheFmChipLeftAt388h) {
  struct Case {
    uint16_t configured, probed;
    bool answers;
  };
  const Case cases[] = {{0x240, 0x240, true}, {0x240, 0x220, false}, {0, 0x220, false}};
  for (const Case& c : cases) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.sbPort = c.configured;
    pc::buildMachine(config);
    outPort8(static_cast<uint16_t>(c.probed + 6), 1);
    outPort8(static_cast<uint16_t>(c.probed + 6), 0);
    for (int i = 0; i < 1000; ++i) inPort8(static_cast<uint16_t>(c.probed + 0xE));
    EXPECT_EQ(inPort8(static_cast<uint16_t>(c.probed + 0xA)) == pc::DSP_RESET_ANSWER, c.answers) << std::hex << c.configured;
    EXPECT_NE(inPort8(0x388), 0xFF) << "the FM chip is a device of its own";
    pc::shutdownMachine();
  }
}

} // namespace
