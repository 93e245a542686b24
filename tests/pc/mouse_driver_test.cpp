// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/machine.h"
#include "pc/dos/mouse_driver.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

Registers mouseCall(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  callInterrupt(0x33, r);
  return r;
}

struct HandlerCall {
  uint16_t ax, bx, cx, dx;
  bool interruptsOn;
  bool operator==(const HandlerCall&) const = default;
};
std::vector<HandlerCall> g_calls;

void recordingHandler(Registers& r) { g_calls.push_back({r.ax, r.bx, r.cx, r.dx, interruptsEnabled()}); }

void installRecorder(uint16_t mask) {
  g_calls.clear();
  Registers r;
  r.ax = 0x000C;
  r.cx = mask;
  r.vector = Vector{recordingHandler};
  callInterrupt(0x33, r);
}

TEST(MouseDriverPresence, ResetAnswersOnlyWhenTheMachineHasAMouse) {
  for (bool present : {true, false}) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.mouse = present;
    pc::buildMachine(config);
    Registers r = mouseCall(0x0000);
    EXPECT_EQ(r.ax, present ? 0xFFFF : 0x0000) << "mouse " << present;
    EXPECT_EQ(r.bx, present ? 3 : 0) << "mouse " << present;
    pc::mouseHostMoveTo(10, 10); // the host's pointer reaches nothing without a driver
    EXPECT_EQ(mouseCall(0x0003).cx, present ? 10 : 0);
    pc::shutdownMachine();
  }
}

TEST_F(MachineTest, PositionStaysWithinTheRangesTheProgramSets) {
  struct Case {
    const char* what;
    uint16_t xMin, xMax, yMin, yMax; // as passed to functions 7 and 8
    int hostX, hostY;                // where the host pointer goes
    uint16_t x, y;                   // what function 3 reports
  };
  const Case cases[] = {
      {"default ranges", 0, 639, 0, 479, 639, 479, 639, 479},
      {"pinned column", 100, 100, 0, 479, 300, 50, 100, 50},
      {"limits given the wrong way round", 600, 200, 400, 100, 50, 450, 200, 400},
      {"inside a box", 10, 20, 30, 40, 15, 35, 15, 35},
  };
  for (const Case& c : cases) {
    mouseCall(0x0000);
    mouseCall(0x0007, c.xMin, c.xMax);
    mouseCall(0x0008, c.yMin, c.yMax);
    pc::mouseHostMoveTo(c.hostX, c.hostY);
    Registers r = mouseCall(0x0003);
    EXPECT_EQ(r.cx, c.x) << c.what;
    EXPECT_EQ(r.dx, c.y) << c.what;
    // Function 4 obeys the same ranges, a negative column included.
    mouseCall(0x0004, 0xFFFF, 0xFFFF);
    r = mouseCall(0x0003);
    EXPECT_EQ(r.cx, std::min(c.xMin, c.xMax)) << c.what;
    EXPECT_EQ(r.dx, std::min(c.yMin, c.yMax)) << c.what;
  }
}

TEST_F(MachineTest, ResetCentresThePointerAndForgetsRangesAndHandler) {
  installRecorder(0x7F);
  mouseCall(0x0007, 0, 10);
  mouseCall(0x0008, 0, 10);
  mouseCall(0x0000);
  Registers r = mouseCall(0x0003);
  EXPECT_EQ(r.cx, 320);
  EXPECT_EQ(r.dx, 240);
  pc::mouseHostMoveTo(600, 470);
  inPort8(0x80);
  EXPECT_EQ(mouseCall(0x0003).cx, 600);
  EXPECT_TRUE(g_calls.empty()); // no handler after a reset
}

TEST_F(MachineTest, HandlerGetsOnePacketPerEventInOrderWithInterruptsOff) {
  installRecorder(0x7F);
  pc::mouseHostMoveTo(100, 450);
  pc::mouseHostButton(pc::MOUSE_RIGHT, true);
  pc::mouseHostButton(pc::MOUSE_RIGHT, true); // still held: no new event
  pc::mouseHostButton(pc::MOUSE_LEFT, true);
  pc::mouseHostButton(pc::MOUSE_RIGHT, false);
  pc::mouseHostButton(pc::MOUSE_LEFT, false);
  pc::mouseHostButton(pc::MOUSE_MIDDLE, true);
  inPort8(0x80); // a safe point with the flag set delivers everything queued
  const std::vector<HandlerCall> expected = {
      {0x01, 0, 100, 450, false}, {0x08, 2, 100, 450, false}, {0x02, 3, 100, 450, false},
      {0x10, 1, 100, 450, false}, {0x04, 0, 100, 450, false}, {0x20, 4, 100, 450, false},
  };
  EXPECT_EQ(g_calls, expected);
  EXPECT_TRUE(interruptsEnabled());
}

TEST_F(MachineTest, EventsWaitForTheInterruptFlagAndMovementsMerge) {
  installRecorder(0x7F);
  disableInterrupts();
  pc::mouseHostMoveTo(10, 20);
  pc::mouseHostMoveTo(30, 40);
  pc::mouseHostButton(pc::MOUSE_LEFT, true);
  pc::mouseHostMoveTo(50, 60);
  pc::mouseHostMoveTo(70, 80);
  inPort8(0x80);
  EXPECT_TRUE(g_calls.empty());
  enableInterrupts();
  // Movements merge only with movements, so the press keeps its own position.
  const std::vector<HandlerCall> expected = {
      {0x01, 0, 30, 40, false}, {0x02, 1, 30, 40, false}, {0x01, 1, 70, 80, false}};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(MachineTest, CallMaskSelectsEventsAndSwapReturnsThePreviousHandler) {
  installRecorder(0x02 | 0x04); // left button only
  pc::mouseHostMoveTo(5, 5);
  pc::mouseHostButton(pc::MOUSE_RIGHT, true);
  pc::mouseHostButton(pc::MOUSE_LEFT, true);
  inPort8(0x80);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].ax, 0x02);
  EXPECT_EQ(g_calls[0].bx, 3);

  Registers swap;
  swap.ax = 0x0014;
  swap.cx = 0x0000;
  swap.vector = Vector{};
  callInterrupt(0x33, swap);
  EXPECT_EQ(swap.cx, 0x06);
  EXPECT_EQ(swap.vector, Vector{recordingHandler});
  g_calls.clear();
  pc::mouseHostButton(pc::MOUSE_LEFT, false);
  inPort8(0x80);
  EXPECT_TRUE(g_calls.empty());
}

} // namespace
