// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "gus_access.h"
#include "pc/machine.h"
#include "pc/cpu/pic.h"
#include "test_machine.h"

namespace {

using namespace testing_gus;
using testing_pc::MachineTest;

TEST_F(MachineTest, GusRegistersReadBackWhatWasWritten) {
  startCard();
  struct Case {
    const char* name;
    uint8_t reg;
    bool sixteen;
    uint16_t written;
    uint16_t read; // through the read form, 16 bits (8-bit registers in the high byte)
  };
  const Case cases[] = {
      {"frequency", 0x01, true, 0x1234, 0x1234},
      {"loop start high keeps 13 bits", 0x02, true, 0xFFFF, 0x1FFF},
      {"loop start low keeps 4 fraction bits", 0x03, true, 0xFFFF, 0xFFE0},
      {"end high", 0x04, true, 0x0ABC, 0x0ABC},
      {"end low", 0x05, true, 0x8420, 0x8420},
      {"ramp rate", 0x06, false, 0xA3, 0xA300},
      {"ramp start", 0x07, false, 0x04, 0x0400},
      {"ramp end", 0x08, false, 0xED, 0xED00},
      {"current volume keeps 12 bits", 0x09, true, 0xABCF, 0xABC0},
      {"current address high", 0x0A, true, 0x03F7, 0x03F7},
      {"current address low keeps its 9-bit fraction", 0x0B, true, 0xA1FF, 0xA1FF},
      {"pan keeps 4 bits", 0x0C, false, 0x1F, 0x0F00},
      {"voice control of a stopped voice", 0x00, false, 0x2B, 0x2B00},
      {"ramp control of a stopped ramp", 0x0D, false, 0x1B, 0x1B00},
  };
  for (const Case& c : cases) {
    for (int voice : {0, 31}) {
      selectVoice(voice);
      if (c.sixteen) {
        write16(c.reg, c.written);
      } else {
        write8(c.reg, static_cast<uint8_t>(c.written));
      }
      EXPECT_EQ(read16(static_cast<uint8_t>(c.reg | 0x80)), c.read) << c.name << ", voice " << voice;
    }
  }
  // Each voice keeps its own registers.
  selectVoice(5);
  write16(0x01, 0x0400);
  selectVoice(6);
  write16(0x01, 0x0800);
  selectVoice(5);
  EXPECT_EQ(read16(0x81), 0x0400);
  EXPECT_EQ(inPort8(BASE + 0x102), 5);
  // Global registers.
  write16(0x42, 0xBEEF);
  EXPECT_EQ(read16(0x42), 0xBEEF);
  EXPECT_EQ(read8(0x4C), 0x07);
}

TEST_F(MachineTest, GusPokeAndPeekReachEveryByteOfCardMemory) {
  startCard();
  const uint32_t addresses[] = {0, 1, 0x7F, 0x80, 0xFFFF, 0x10000, 0x54321, 0xFFFFF};
  for (size_t i = 0; i < std::size(addresses); ++i) poke(addresses[i], static_cast<uint8_t>(0x11 * (i + 1)));
  for (size_t i = 0; i < std::size(addresses); ++i) {
    EXPECT_EQ(peek(addresses[i]), static_cast<uint8_t>(0x11 * (i + 1))) << std::hex << addresses[i];
  }
  // The 8-bit access register 44h takes bits 19..16; a 1 MiB card has no more.
  poke(0x100000 | 0x20, 0x5A);
  EXPECT_EQ(peek(0x20), 0x5A);
}

// What the program's probe sees: a card answers poke and peek whether it runs or is held in
// reset (card memory stays reachable through a reset, as the SDK's own reset sequence needs);
// no card, or a card at another port, does not.
TEST(Gus, ProbeFindsTheCardOnlyWhereItIsAndRunning) {
  struct Case {
    const char* name;
    uint16_t gusPort;
    uint16_t probed;
    bool run;
    bool answers;
  };
  const Case cases[] = {
      {"card at 240h, running", 0x240, 0x240, true, true},
      {"card at 240h, held in reset", 0x240, 0x240, false, true},
      {"card at 240h, probed at 220h", 0x240, 0x220, true, false},
      {"card at 260h", 0x260, 0x260, true, true},
      {"no card", 0, 0x240, true, false},
  };
  for (const Case& c : cases) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.gusPort = c.gusPort;
    pc::buildMachine(config);
    uint16_t base = c.probed;
    outPort8(base + 0x103, 0x4C);
    outPort8(base + 0x105, 0);
    if (c.run) {
      outPort8(base + 0x103, 0x4C);
      outPort8(base + 0x105, 1);
    }
    outPort8(base + 0x103, 0x43);
    outPort16(base + 0x104, 0);
    outPort8(base + 0x103, 0x44);
    outPort8(base + 0x105, 0);
    outPort8(base + 0x107, 0xB1);
    EXPECT_EQ(inPort8(base + 0x107) == 0xB1, c.answers) << c.name;
    if (c.gusPort == 0) {
      for (uint16_t offset : {0x000, 0x006, 0x00B, 0x00F, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x107}) {
        EXPECT_EQ(inPort8(static_cast<uint16_t>(0x240 + offset)), 0xFF) << std::hex << offset;
      }
    }
    pc::shutdownMachine();
  }
}

// A voice at one whole sample a frame moves through card memory at exactly the output rate.
TEST_F(MachineTest, GusOutputRateFollowsTheActiveVoices) {
  struct Case {
    int voices;
    uint32_t rate_hz;
  };
  const Case cases[] = {{14, 44100}, {15, 41160}, {16, 38587}, {17, 36317}, {18, 34300}, {28, 22050}, {32, 19293}};
  disableInterrupts();
  for (const Case& c : cases) {
    startCard(c.voices);
    EXPECT_EQ(read8(0x8E), 0xC0 | (c.voices - 1)) << c.voices;
    playVoice(0, 0, 0xF0000, 1024, 0x00, 0);
    pc::TimeNs started = pc::machineTime();
    uint32_t from = readPosition();
    pc::advanceTo(started + pc::NS_PER_S);
    uint32_t moved = readPosition() - from;
    EXPECT_NEAR(moved, c.rate_hz, 1.0) << c.voices << " voices";
  }
  // Fewer than 14 count as 14; more than 32 as 32.
  write8(0x0E, 0xC0 | 5);
  EXPECT_EQ(read8(0x8E), 0xC0 | 13);
  write8(0x0E, 0xC0 | 40);
  EXPECT_EQ(read8(0x8E), 0xC0 | 31);
}

// The timer's interrupt stands for the GF1's, the transmit-empty interrupt for the MIDI port's.
void raiseBoth() {
  write8(0x46, 0xFF);
  write8(0x45, 0x04);
  outPort8(BASE + 0x008, 0x04);
  outPort8(BASE + 0x009, 0x01);
  outPort8(BASE + 0x100, 0x03);
  outPort8(BASE + 0x100, 0x20);
  delayMilliseconds(1);
}

TEST(Gus, LatchesRouteEachInterruptToItsLine) {
  struct Case {
    const char* name;
    uint8_t irqLatch;
    uint8_t mix; // after the latches are set
    uint8_t gf1Vector;
    uint8_t midiVector;
  };
  const Case cases[] = {
      {"wave 5, MIDI 11", 0x2A, 0x09, 0x0D, 0x73},
      {"wave 7, MIDI 2 (the AT's line 9)", 0x0C, 0x09, 0x0F, 0x71},
      {"wave 3, MIDI 12", 0x33, 0x09, 0x0B, 0x74},
      {"wave 15, MIDI 5", 0x17, 0x09, 0x77, 0x0D},
      {"both on 5", 0x42, 0x09, 0x0D, 0x0D},
      {"MIDI code 0: unrouted", 0x02, 0x09, 0x0D, 0},
      {"latches disabled", 0x2A, 0x01, 0, 0},
  };
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    startCard();
    hookLine<3>();
    hookLine<5>();
    hookLine<7>();
    hookLine<9>();
    hookLine<11>();
    hookLine<12>();
    hookLine<15>();
    setLatches(c.irqLatch, 0x41);
    outPort8(BASE, c.mix);
    g_deliveries.clear();
    raiseBoth();
    std::set<uint8_t> seen, expected;
    for (const Delivery& d : g_deliveries) seen.insert(d.vector);
    for (uint8_t v : {c.gf1Vector, c.midiVector}) {
      if (v != 0) expected.insert(v);
    }
    EXPECT_EQ(seen, expected) << c.name;
    pc::shutdownMachine();
  }
}

// A latch write counts only right after a mix control write, and only with register control 0.
TEST_F(MachineTest, GusLatchWriteIsLockedOutExceptRightAfterTheMixControl) {
  startCard();
  hookLine<5>();
  hookLine<7>();
  setLatches(0x02, 0x41); // wave interrupt on line 5
  outPort8(BASE, 0x49);
  outPort8(BASE + 0x102, 0); // any other write in between
  outPort8(BASE + 0x00B, 0x04);
  outPort8(BASE + 0x00F, 5);
  outPort8(BASE, 0x49);
  outPort8(BASE + 0x00B, 0x04); // reaches register 5, not the latch
  outPort8(BASE + 0x00F, 0);
  outPort8(BASE, 0x09);
  g_deliveries.clear();
  raiseBoth();
  ASSERT_FALSE(g_deliveries.empty());
  EXPECT_EQ(g_deliveries[0].vector, 0x0D);
}

} // namespace
