// SPDX-License-Identifier: GPL-2.0-or-later
// The MPU-401 and Sound Blaster MIDI drivers and their probes: on the machine's own devices for
// what a working card does, and on a register log for cards that are stuck or dead.
#include <gtest/gtest.h>

#include "midi_cable_recorder.h"
#include "port_log.h"
#include "sound/card_ports.h"
#include "sound/detect_mpu401.h"
#include "sound/detect_sound_blaster.h"
#include "sound/mpu401_driver.h"
#include "sound/sb_midi_driver.h"
#include "test_machine.h"

namespace {

using testing_sound::PortAccess;
using testing_sound::PortLog;

class MidiPortDriverTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    cable.plug();
    sbPort = 0x220;
    mpuPort = 0x330;
  }
  size_t readsOf(const PortLog& log, uint16_t port) {
    size_t n = 0;
    for (const PortAccess& a : log.accesses) n += !a.write && a.port == port;
    return n;
  }
  testing_pc::CableRecorder cable;
};

TEST_F(MidiPortDriverTest, BytesLeaveBothPortsInOrderAtTheCablesPace) {
  ASSERT_TRUE(detectMpu401());
  ASSERT_TRUE(detectSoundBlaster());
  const uint8_t message[] = {0x90, 60, 100, 0x80, 60, 0};
  for (uint8_t b : message) mpuWrite(b);
  for (uint8_t b : message) sbMidiWrite(b);
  ASSERT_EQ(cable.bytes.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cable.bytes[i].port, i < 6 ? pc::MidiPort::Mpu : pc::MidiPort::Sb);
    EXPECT_EQ(cable.bytes[i].byte, message[i % 6]);
    if (i % 6 == 0) continue;
    // The driver's own reads and writes come on top of the byte's time on the cable.
    pc::TimeNs gap_ns = cable.bytes[i].time_ns - cable.bytes[i - 1].time_ns;
    EXPECT_GE(gap_ns, pc::MIDI_BYTE_TIME_NS);
    EXPECT_LE(gap_ns, pc::MIDI_BYTE_TIME_NS + 10 * pc::PORT_ACCESS_COST_NS);
  }
}

TEST_F(MidiPortDriverTest, SbMidiWriteIsCommand38hAndTheByte) {
  PortLog log;
  log.claim({0x22C});
  sbMidiWrite(0x90);
  EXPECT_EQ(log.writes(), (std::vector<PortAccess>{{true, 0x22C, 0x38}, {true, 0x22C, 0x90}}));
}

// Every wait gives up after its limit of reads; nothing hangs on a card that never answers.
TEST_F(MidiPortDriverTest, StuckPortsCostTheirLimitOfReadsAndLoseTheByte) {
  PortLog busyMpu;
  busyMpu.claim({0x330, 0x331});
  busyMpu.latch[0x331] = MPU_CANNOT_TAKE;
  mpuWrite(0x90);
  EXPECT_EQ(readsOf(busyMpu, 0x331), MPU_POLL_LIMIT);
  EXPECT_TRUE(busyMpu.writes().empty());
  busyMpu.accesses.clear();
  EXPECT_FALSE(mpuCommand(0x3F));
  EXPECT_EQ(readsOf(busyMpu, 0x331), MPU_POLL_LIMIT);
  EXPECT_TRUE(busyMpu.writes().empty());

  // Takes the command but never answers it: still true, after the limit of further reads.
  struct SilentMpu {
    uint32_t statusReads = 0;
    std::vector<uint8_t> commands;
  } silent;
  pc::claimPort(
      0x331,
      [](void* self, uint16_t) -> uint8_t {
        ++static_cast<SilentMpu*>(self)->statusReads;
        return MPU_NOTHING_WAITS;
      },
      [](void* self, uint16_t, uint8_t value) { static_cast<SilentMpu*>(self)->commands.push_back(value); },
      &silent);
  EXPECT_TRUE(mpuCommand(0x3F));
  EXPECT_EQ(silent.statusReads, 1 + MPU_POLL_LIMIT);
  EXPECT_EQ(silent.commands, (std::vector<uint8_t>{0x3F}));

  PortLog busyDsp;
  busyDsp.claim({0x22C});
  busyDsp.latch[0x22C] = 0x80;
  sbMidiWrite(0x90);
  EXPECT_EQ(readsOf(busyDsp, 0x22C), DSP_POLL_LIMIT) << "the byte is not tried once its command was lost";
  EXPECT_TRUE(busyDsp.writes().empty());

  // A DSP that never says it has a byte: the reset gives up and finds no answer.
  PortLog mute;
  mute.claim({0x226, 0x22A, 0x22E});
  EXPECT_FALSE(dspReset());
  EXPECT_EQ(readsOf(mute, 0x22E), DSP_POLL_LIMIT);
  EXPECT_TRUE(cable.bytes.empty());
}

TEST(MidiPortProbes, FindTheCardsOnTheirPortsAndNothingWhereThereIsNone) {
  struct Case {
    uint16_t sb, mpu;
  };
  const Case cases[] = {{0x220, 0x330}, {0x240, 0x300}, {0x280, 0x340}, {0, 0}};
  for (const Case& c : cases) {
    auto config = testing_pc::virtualConfig();
    config.sbPort = c.sb;
    config.mpuPort = c.mpu;
    // The two MIDI cards alone: an UltraSound at 240h would share the Sound Blaster's ports.
    config.gusPort = 0;
    pc::buildMachine(config);
    SCOPED_TRACE(testing::Message() << std::hex << c.sb << " " << c.mpu);
    EXPECT_EQ(detectSoundBlaster(), c.sb != 0);
    if (c.sb) {
      EXPECT_EQ(sbPort, c.sb);
    }
    pc::TimeNs before_ns = pc::machineTime();
    EXPECT_EQ(detectMpu401(), c.mpu != 0);
    if (c.mpu) {
      EXPECT_EQ(mpuPort, c.mpu);
    }
    // Five empty ports at one limit of reads each, and a little over.
    EXPECT_LT(pc::machineTime() - before_ns, 6 * static_cast<pc::TimeNs>(MPU_POLL_LIMIT) * pc::PORT_ACCESS_COST_NS);
    pc::shutdownMachine();
  }
}

} // namespace
