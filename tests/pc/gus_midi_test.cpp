// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "gus_access.h"
#include "pc/sound/gus.h"
#include "pc/sound/midi_cable.h"
#include "test_machine.h"

namespace {

using namespace testing_gus;
using testing_pc::MachineTest;

constexpr uint16_t MIDI_CONTROL = BASE + 0x100, MIDI_DATA = BASE + 0x101;

struct CableByte {
  pc::MidiPort port;
  uint8_t byte;
  pc::TimeNs time_ns;
};
std::vector<CableByte> g_cable;
void onCable(void*, pc::MidiPort port, uint8_t byte, pc::TimeNs time_ns) { g_cable.push_back({port, byte, time_ns}); }

class GusMidi : public MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    g_cable.clear();
    g_deliveries.clear();
    pc::midiCableAddSink(onCable, nullptr);
    startCard();
    hookLine<11>();
    hookLine<5>();
    setLatches(0x2A, 0x41); // MIDI on line 11
  }
};

// The driver's way: transmit interrupt on, the byte, and the interrupt once it is out.
TEST_F(GusMidi, TransmitInterruptComesWhenTheByteHasLeft) {
  outPort8(MIDI_CONTROL, 0x03);
  outPort8(MIDI_CONTROL, 0x40); // running, no interrupts
  EXPECT_EQ(inPort8(MIDI_CONTROL) & 0x03, 0x02) << "transmit register empty, nothing received";
  disableInterrupts();
  outPort8(MIDI_CONTROL, 0xA0);
  outPort8(MIDI_DATA, 0x90);
  pc::TimeNs sent = pc::machineTime();
  EXPECT_EQ(inPort8(MIDI_CONTROL) & 0x02, 0) << "busy while the byte leaves";
  enableInterrupts();
  while (g_deliveries.empty()) waitForInterrupt();
  ASSERT_EQ(g_cable.size(), 1u);
  EXPECT_EQ(g_cable[0].port, pc::MidiPort::Gus);
  EXPECT_EQ(g_cable[0].byte, 0x90);
  EXPECT_NEAR(static_cast<double>(g_cable[0].time_ns), static_cast<double>(sent), 1000);
  EXPECT_EQ(g_deliveries[0].vector, 0x73);
  EXPECT_EQ(g_deliveries[0].status & 0x01, 0x01);
  EXPECT_NEAR(static_cast<double>(g_deliveries[0].time_ns - sent), 320000, 3000);
}

// A byte written while one leaves follows it without a gap; the status says busy until both are out.
TEST_F(GusMidi, BytesWrittenBackToBackLeaveOneByteTimeApart) {
  outPort8(MIDI_CONTROL, 0x03);
  outPort8(MIDI_CONTROL, 0x40);
  disableInterrupts();
  for (uint8_t b : {0x90, 0x3C, 0x7F}) outPort8(MIDI_DATA, b);
  delayMilliseconds(1);
  ASSERT_EQ(g_cable.size(), 2u) << "the third byte replaced the second in the data register";
  EXPECT_EQ(g_cable[1].byte, 0x7F);
  EXPECT_EQ(g_cable[1].time_ns - g_cable[0].time_ns, pc::MIDI_BYTE_TIME_NS);
  EXPECT_EQ(inPort8(MIDI_CONTROL) & 0x02, 0x02);
  EXPECT_TRUE(g_deliveries.empty()) << "no interrupt with the transmit interrupt off";
}

TEST_F(GusMidi, ReceivedByteRaisesTheReceiveInterruptUntilRead) {
  struct Case {
    const char* name;
    uint8_t control;
    std::vector<uint8_t> arriving;
    bool interrupt;
    uint8_t statusBefore; // receive full, overrun
    uint8_t read;
  };
  const Case cases[] = {
      {"receive interrupt on", 0xC0, {0xF8}, true, 0x01, 0xF8},
      {"receive interrupt off", 0x40, {0xF8}, false, 0x01, 0xF8},
      {"two bytes unread: overrun, the first kept", 0xC0, {0x90, 0x40}, true, 0x21, 0x90},
      {"held in master reset", 0x03, {0xF8}, false, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    g_deliveries.clear();
    outPort8(MIDI_CONTROL, 0x03);
    outPort8(MIDI_CONTROL, c.control);
    disableInterrupts();
    for (uint8_t b : c.arriving) pc::gusMidiInput(b);
    EXPECT_EQ(inPort8(MIDI_CONTROL) & 0x21, c.statusBefore) << c.name;
    EXPECT_EQ((inPort8(MIDI_CONTROL) & 0x80) != 0, c.interrupt) << c.name;
    EXPECT_EQ((status() & 0x02) != 0, c.interrupt) << c.name;
    if (c.interrupt) {
      enableInterrupts();
      delayMilliseconds(1);
      ASSERT_EQ(g_deliveries.size(), 1u) << c.name;
      EXPECT_EQ(g_deliveries[0].vector, 0x73) << c.name;
      EXPECT_EQ(g_deliveries[0].status & 0x02, 0x02) << c.name;
    } else {
      EXPECT_EQ(inPort8(MIDI_DATA), c.read) << c.name;
      enableInterrupts();
    }
    EXPECT_EQ(inPort8(MIDI_CONTROL) & 0x21, 0) << c.name << ": read empties it";
  }
  EXPECT_TRUE(g_cable.empty()) << "a byte received never reaches the output";
}

// With the loopback of mix control bit 5, what is sent arrives at the input once it is out.
TEST_F(GusMidi, LoopbackBringsSentBytesBackToTheInput) {
  outPort8(BASE, 0x29);
  outPort8(MIDI_CONTROL, 0x03);
  outPort8(MIDI_CONTROL, 0x40);
  outPort8(MIDI_DATA, 0x99);
  EXPECT_EQ(inPort8(MIDI_CONTROL) & 0x01, 0);
  delayMilliseconds(1);
  EXPECT_EQ(inPort8(MIDI_CONTROL) & 0x01, 0x01);
  EXPECT_EQ(inPort8(MIDI_DATA), 0x99);
}

} // namespace
