// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound MIDI driver against a stand-in UART: a byte takes a number of status reads to
// leave, and its end comes in through the card's dispatcher as the transmit interrupt.
#include <vector>

#include <gtest/gtest.h>

#include "gf1_log.h"
#include "pc/cpu/ports.h"
#include "sound/gus_card.h"
#include "sound/gus_midi_driver.h"

namespace {

using testing_sound::STAND_IN_PORT;

struct StandInUart {
  testing_sound::Gf1Log* card = nullptr;
  int readsPerByte = 20; // 0: the transmit interrupt never comes
  int readsLeft = 0;     // of the byte being sent
  bool transmitInterrupt = false;
  int statusReads = 0;
  std::vector<uint8_t> sent;
  std::vector<uint8_t> controls;
  bool sentWhileBusy = false; // a byte arrived before the last one had left
  bool incoming = false;      // a received byte waits
  uint8_t dataReads = 0;

  void claim() {
    pc::claimPort(STAND_IN_PORT + GUS_MIDI_CONTROL, readStatus, writeControl, this);
    pc::claimPort(STAND_IN_PORT + GUS_MIDI_DATA, readData, writeData, this);
  }
  void raise(uint8_t status) {
    card->irqStatus.push_back(status);
    Registers regs;
    gusInterrupt(regs);
  }
  static StandInUart& of(void* self) { return *static_cast<StandInUart*>(self); }
  static uint8_t readStatus(void* self, uint16_t) {
    StandInUart& u = of(self);
    ++u.statusReads;
    if (u.readsLeft > 0 && --u.readsLeft == 0 && u.transmitInterrupt) u.raise(0x01);
    return u.readsLeft > 0 ? 0 : 0x02;
  }
  static void writeControl(void* self, uint16_t, uint8_t value) {
    StandInUart& u = of(self);
    u.controls.push_back(value);
    u.transmitInterrupt = (value & 0x60) == 0x20;
  }
  static uint8_t readData(void* self, uint16_t) {
    ++of(self).dataReads;
    of(self).incoming = false;
    return 0x99;
  }
  static void writeData(void* self, uint16_t, uint8_t value) {
    StandInUart& u = of(self);
    u.sentWhileBusy |= u.readsLeft > 0;
    u.sent.push_back(value);
    u.readsLeft = u.readsPerByte > 0 ? u.readsPerByte : 1 << 30;
  }
};

class GusMidiDriverTest : public testing_sound::StandInGusTest {
protected:
  void SetUp() override {
    StandInGusTest::SetUp();
    uart.card = &card;
    uart.claim();
    gusMidiTxBusy = 0;
  }
  void TearDown() override {
    gusMidiTxBusy = 0;
    StandInGusTest::TearDown();
  }
  StandInUart uart;
};

TEST_F(GusMidiDriverTest, EachByteWaitsForTheTransmitInterruptOfTheOneBefore) {
  const std::vector<uint8_t> bytes = {0x90, 60, 100, 0x80, 60, 0};
  for (uint8_t b : bytes) gusMidiWrite(b);
  EXPECT_EQ(uart.sent, bytes);
  EXPECT_FALSE(uart.sentWhileBusy);
  EXPECT_EQ(gusMidiTxBusy, 1) << "the last byte is still on its way";
  // Every byte turned the transmit interrupt on; every interrupt turned it off again.
  std::vector<uint8_t> expected;
  for (size_t i = 0; i < bytes.size(); ++i) expected.push_back(0xA0), expected.push_back(0xC0);
  expected.pop_back();
  EXPECT_EQ(uart.controls, expected);
}

TEST_F(GusMidiDriverTest, APortWhoseInterruptNeverComesLosesTheBytesAfterABoundedWait) {
  uart.readsPerByte = 0;
  gusMidiWrite(0x90);
  gusMidiWrite(60);
  gusMidiWrite(100);
  EXPECT_EQ(uart.sent, (std::vector<uint8_t>{0x90}));
  EXPECT_EQ(uart.statusReads, 2 * static_cast<int>(GUS_MIDI_WAIT_READS));
}

TEST_F(GusMidiDriverTest, ResetLeavesTheInterruptsAsAskedAndIncomingBytesAreThrownAway) {
  gusMidiReset(false);
  gusMidiReset(true);
  EXPECT_EQ(uart.controls, (std::vector<uint8_t>{0x03, 0x40, 0x03, 0xA0}));
  uart.incoming = true;
  uart.raise(0x02);
  EXPECT_FALSE(uart.incoming);
  EXPECT_EQ(uart.dataReads, 1);
  EXPECT_TRUE(uart.sent.empty());
}

} // namespace
