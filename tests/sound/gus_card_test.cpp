// SPDX-License-Identifier: GPL-2.0-or-later
// The GF1 layer's sequences: latches, active voices, address pairs, interrupt hooks, the dispatcher.
#include <vector>

#include <gtest/gtest.h>

#include "gf1_log.h"
#include "pc/pc.h"
#include "port_log.h"
#include "sound/gus_card.h"

namespace {

using testing_sound::PortLog;
using testing_sound::STAND_IN_PORT;

using GusCardTest = testing_sound::StandInGusTest;

TEST_F(GusCardTest, LatchesCarryTheCodesOfTheChannelsAndLines) {
  struct Case {
    UltrasndSettings settings;
    uint8_t dmaLatch, irqLatch;
  };
  for (Case c : {Case{{1, 1, 5, 11}, 0x41, 0x2A}, Case{{1, 3, 7, 2}, 0x11, 0x0C}, Case{{5, 6, 9, 15}, 0x23, 0x38}}) {
    PortLog ports;
    ports.claim({STAND_IN_PORT + GUS_MIX_CONTROL, STAND_IN_PORT + GUS_LATCH, STAND_IN_PORT + GUS_REGISTER_CONTROL,
                 STAND_IN_PORT + GUS_VOICE_SELECT});
    ultrasnd = c.settings;
    mixImage = 0x0B;
    gusSetLatches();
    std::vector<uint8_t> latches;
    for (const auto& a : ports.writes())
      if (a.port == STAND_IN_PORT + GUS_LATCH) latches.push_back(a.value);
    EXPECT_EQ(latches, (std::vector<uint8_t>{0, uint8_t(c.dmaLatch | 0x80), c.irqLatch, c.dmaLatch, c.irqLatch}));
    EXPECT_EQ(mixImage, 0x4B);
    EXPECT_TRUE(interruptsEnabled());
  }
}

TEST_F(GusCardTest, SixteenVoicesPlayAt38587HzAndAddressesSplitIntoTheirPair) {
  gusSetActiveVoices(16);
  EXPECT_EQ(card.value(0, GUS_ACTIVE_VOICES), 0xCF);
  EXPECT_EQ(gusOutputRate(), 38587);
  gusWriteAddress(GUS_LOOP_START, 130000);
  EXPECT_EQ(card.value(0, GUS_LOOP_START), 1015);
  EXPECT_EQ(card.value(0, GUS_LOOP_START + 1), 0xA000);
}

TEST_F(GusCardTest, HookingUnmasksTheLineAndUnhookingGivesTheVectorBack) {
  struct Case {
    uint8_t line, vector;
    uint16_t maskPort;
    uint8_t bit;
  };
  for (Case c : {Case{5, 0x0D, 0x21, 0x20}, Case{11, 0x73, 0xA1, 0x08}}) {
    auto vectorAt = [](uint8_t number) {
      Registers r;
      r.ax = static_cast<uint16_t>(0x3500 | number);
      callInterrupt(0x21, r);
      return r.vector;
    };
    outPort8(c.maskPort, 0xFF);
    Vector before = vectorAt(c.vector);
    Vector previous = hookIrq(c.line, gusInterrupt);
    EXPECT_EQ(previous, before);
    EXPECT_EQ(vectorAt(c.vector), Vector{gusInterrupt});
    EXPECT_EQ(inPort8(c.maskPort) & c.bit, 0) << "line " << int(c.line);
    unhookIrq(c.line, previous);
    EXPECT_EQ(vectorAt(c.vector), before);
  }
}

TEST_F(GusCardTest, TheDispatcherHandlesEveryEventUntilTheStatusReadsZero) {
  PortLog midi;
  midi.claim({STAND_IN_PORT + GUS_MIDI_CONTROL, STAND_IN_PORT + GUS_MIDI_DATA});
  dmaDone = 0;
  // MIDI transmit and DMA end together, then a volume ramp that came in meanwhile.
  card.irqStatus = {0x81, 0x40};
  card.voiceIrqSource = {0x86};
  Registers regs;
  gusInterrupt(regs);
  EXPECT_EQ(dmaDone, 1);
  EXPECT_EQ(midi.writes(), (std::vector<testing_sound::PortAccess>{{true, STAND_IN_PORT + GUS_MIDI_CONTROL, 0xC0}}));
  EXPECT_EQ(card.value(6, GUS_VOICE_CONTROL), 3);
  EXPECT_TRUE(card.irqStatus.empty());
}

} // namespace
