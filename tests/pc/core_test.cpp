// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "graphics/drawing_unit.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/bios/bios_timer.h"
#include "pc/cpu/cpu.h"
#include "pc/machine.h"
#include "pc/cpu/memory.h"
#include "pc/pc.h"
#include "pc/cpu/pic.h"
#include "pc/cpu/pit.h"
#include "pc/cpu/ports.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

int g_handlerCalls;
bool g_flagInsideHandler;
void countingHandler(Registers&) {
  ++g_handlerCalls;
  g_flagInsideHandler = interruptsEnabled();
  outPort8(0x20, 0x20);
}

TEST_F(MachineTest, UnclaimedPortsReadFFAndDropWrites) {
  outPort8(0x2F0, 0x12);
  EXPECT_EQ(inPort8(0x2F0), 0xFF);
  EXPECT_EQ(inPort16(0x2F0), 0xFFFF);
}

TEST_F(MachineTest, BiosTickCountsAtEighteenPointTwoHertz) {
  // One second of machine time brings 18 ticks (the 19th comes at 1.0436 s).
  delayMilliseconds(1000);
  EXPECT_EQ(pc::biosTickCount(), 18u);
  delayMilliseconds(44);
  EXPECT_EQ(pc::biosTickCount(), 19u);
}

TEST_F(MachineTest, HandlersRunOnlyWithTheFlagSetAndWithItClearedInside) {
  g_handlerCalls = 0;
  Registers r;
  r.ax = 0x2508;
  pc::setVector(0x08, Vector{countingHandler});
  disableInterrupts();
  delayMilliseconds(200); // ticks fall due but cannot be delivered
  EXPECT_EQ(g_handlerCalls, 0);
  enableInterrupts();
  // The line stayed requested: one delivery, the others were lost edges of the same line.
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_FALSE(g_flagInsideHandler);
  EXPECT_TRUE(interruptsEnabled());
}

void handlerWithoutEoi(Registers&) { ++g_handlerCalls; }

TEST_F(MachineTest, AnUnacknowledgedLineIsNotDeliveredAgain) {
  g_handlerCalls = 0;
  pc::setVector(0x08, Vector{handlerWithoutEoi});
  delayMilliseconds(300);
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_EQ(pc::picInService(0), 1u);
  outPort8(0x20, 0x20);
  delayMilliseconds(60);
  EXPECT_EQ(g_handlerCalls, 2);
}

TEST_F(MachineTest, MaskedLinesWaitForTheirUnmask) {
  g_handlerCalls = 0;
  pc::setVector(0x08, Vector{countingHandler});
  outPort8(0x21, inPort8(0x21) | 0x01);
  delayMilliseconds(300);
  EXPECT_EQ(g_handlerCalls, 0);
  outPort8(0x21, inPort8(0x21) & 0xFE);
  inPort8(0x80); // delivered at the next safe point, as after the instruction that unmasked it
  EXPECT_EQ(g_handlerCalls, 1);
}

TEST_F(MachineTest, WaitForInterruptJumpsToTheNextTick) {
  pc::TimeNs before = pc::machineTime();
  waitForInterrupt();
  EXPECT_GE(pc::machineTime(), pc::tickTime(1));
  EXPECT_LT(pc::machineTime() - before, pc::tickTime(1) + 100 * pc::NS_PER_US);
}

int g_eventsRun;
pc::TimeNs g_lastEventTime;
bool g_eventsInOrder;
void noteEvent(void*) {
  ++g_eventsRun;
  g_eventsInOrder = g_eventsInOrder && pc::machineTime() >= g_lastEventTime;
  g_lastEventTime = pc::machineTime();
}

// A heap that drops one event when full would stop the timer for good; cancelled events that
// keep their places would fill it, or run when too many are cancelled.
TEST_F(MachineTest, EventQueueNeverDropsNorRunsACancelledEvent) {
  g_eventsRun = 0;
  g_lastEventTime = 0;
  g_eventsInOrder = true;
  const pc::TimeNs start = pc::machineTime();
  std::vector<int> cancelled;
  for (int i = 0; i < 3000; ++i) {
    const pc::TimeNs at = start + (i % 997 + 1) * pc::NS_PER_MS;
    pc::scheduleEvent(at, noteEvent, nullptr);
    cancelled.push_back(pc::scheduleEvent(at, noteEvent, nullptr));
  }
  for (int id : cancelled) pc::cancelEvent(id);
  delayMilliseconds(2000);
  EXPECT_EQ(g_eventsRun, 3000);
  EXPECT_TRUE(g_eventsInOrder);
  // The timer still ticks after all that.
  const uint32_t ticks = pc::biosTickCount();
  delayMilliseconds(1000);
  EXPECT_EQ(pc::biosTickCount() - ticks, 18u);
}

void endingHandler(Registers&) {
  ++g_handlerCalls;
  outPort8(0x20, 0x20);
}
void endInside(void*) { pc::endProgram(124); }

// Ending the machine unwinds the program's stack; a drawing unit's destructor sets the flag again
// on the way out, and a due tick must not reach the program's handler then, nor after.
TEST_F(MachineTest, EndingTheProgramRunsNothingOfItWhileItsStackUnwinds) {
  struct Case {
    const char* name;
    bool byEvent; // as --timeout ends it, from an event; else as DOS function 4Ch does
  };
  for (const Case& c : {Case{"timeout event", true}, Case{"DOS exit", false}}) {
    SCOPED_TRACE(c.name);
    pc::shutdownMachine();
    pc::buildMachine(testing_pc::virtualConfig());
    g_handlerCalls = 0;
    pc::setVector(0x08, Vector{endingHandler});
    int code = -1;
    try {
      DrawingUnit unit;
      if (c.byEvent) pc::scheduleEvent(pc::machineTime() + 100 * pc::NS_PER_MS, endInside, nullptr);
      // Ticks fall due with the flag clear; the end comes before any could be delivered.
      for (int i = 0; i < 300000; ++i) inPort8(0x80);
      if (!c.byEvent) {
        Registers r;
        r.ax = 0x4C07;
        callInterrupt(0x21, r);
      }
    } catch (const pc::ProgramExit& exit) {
      code = exit.code;
    }
    EXPECT_EQ(code, c.byEvent ? 124 : 7);
    EXPECT_EQ(g_handlerCalls, 0);
    waitForInterrupt();
    enableInterrupts();
    EXPECT_EQ(g_handlerCalls, 0);
  }
}

TEST_F(MachineTest, SlaveLinesArriveThroughTheCascade) {
  g_handlerCalls = 0;
  pc::setVector(0x73, Vector{handlerWithoutEoi}); // line 11
  outPort8(0xA1, inPort8(0xA1) & ~0x08);
  pc::raiseIrq(11);
  inPort8(0x80);
  EXPECT_EQ(g_handlerCalls, 1);
  EXPECT_EQ(pc::picInService(1), 0x08u);
  EXPECT_EQ(pc::picInService(0), 0x04u);
}

struct FlagCase {
  pc::CpuClass cpu;
  uint16_t zeroReadsBack;
  uint16_t high7000ReadsBack;
  bool alignmentCheckSticks;
};

class CpuFlagTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(CpuFlagTest, FlagsBehaveAsTheProcessorClassDoes) {
  auto config = testing_pc::virtualConfig();
  config.cpu = GetParam().cpu;
  pc::buildMachine(config);
  writeFlags16(0);
  EXPECT_EQ(readFlags16() & 0xF000, GetParam().zeroReadsBack);
  writeFlags16(0x7000);
  EXPECT_EQ(readFlags16() & 0x7000, GetParam().high7000ReadsBack);
  if (GetParam().cpu >= pc::CpuClass::I386) {
    writeFlags32(readFlags32() ^ 0x40000);
    EXPECT_EQ((readFlags32() & 0x40000) != 0, GetParam().alignmentCheckSticks);
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, CpuFlagTest,
                         ::testing::Values(FlagCase{pc::CpuClass::I8086, 0xF000, 0x7000, false},
                                           FlagCase{pc::CpuClass::I286, 0x0000, 0x0000, false},
                                           FlagCase{pc::CpuClass::I386, 0x0000, 0x7000, false},
                                           FlagCase{pc::CpuClass::I486, 0x0000, 0x7000, true}));

TEST_F(MachineTest, ParagraphAllocatorFirstFitAndErrors) {
  auto a = pc::allocateParagraphs(425);
  auto b = pc::allocateParagraphs(2);
  ASSERT_EQ(a.error, 0);
  ASSERT_EQ(b.error, 0);
  EXPECT_EQ(b.segment, a.segment + 425);
  EXPECT_EQ(pc::freeSegment(a.segment), 0);
  EXPECT_EQ(pc::freeSegment(a.segment), 9);
  EXPECT_EQ(pc::allocateParagraphs(400).segment, a.segment); // the hole is reused
  auto huge = pc::allocateParagraphs(0xFFFF);
  EXPECT_EQ(huge.error, 8);
  EXPECT_EQ(huge.largest_paragraphs, pc::allocateParagraphs(huge.largest_paragraphs).error == 0
                                         ? huge.largest_paragraphs
                                         : 0);
}

TEST_F(MachineTest, KeyboardBufferHoldsFifteenKeys) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pc::pushKey({0x1E, 'a'}), i < 15);
  Registers r;
  r.ax = 0x0100;
  callInterrupt(0x16, r);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x1E61);
}

struct KeyCase {
  const char* name;
  uint8_t scan, character;
};
class KeyNameTest : public ::testing::TestWithParam<KeyCase> {};
TEST_P(KeyNameTest, UsLayoutCodes) {
  pc::KeyCode k;
  ASSERT_TRUE(pc::keyCodeForName(GetParam().name, k));
  EXPECT_EQ(k.scan, GetParam().scan);
  EXPECT_EQ(k.character, GetParam().character);
}
INSTANTIATE_TEST_SUITE_P(Keys, KeyNameTest,
                         ::testing::Values(KeyCase{"a", 0x1E, 'a'}, KeyCase{"X", 0x2D, 'X'},
                                           KeyCase{"%", 0x06, '%'}, KeyCase{"Left", 0x4B, 0},
                                           KeyCase{"Enter", 0x1C, 13}, KeyCase{"Esc", 0x01, 27},
                                           KeyCase{"F12", 0x86, 0}, KeyCase{"\xC3\xA4", 0, 0x84}));

} // namespace
