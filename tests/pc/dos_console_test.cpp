// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "dos_test_drive.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "test_machine.h"

namespace {

using testing_dos::dos;
using testing_pc::MachineTest;

class DosConsoleTest : public MachineTest {};

TEST_F(DosConsoleTest, OutputGoesToTheHostsStandardStreams) {
  char dollar[] = "Vantor$ignored";
  char text[] = "line one\r\nline\x84two\n";
  char error[] = "to stderr\r\n";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  dos(0x0200, nullptr, 0, 0, '>');
  dos(0x0900, dollar);
  dos(0x4000, text, 1, sizeof text - 1);
  dos(0x4000, error, 2, sizeof error - 1);
  Registers toPrinter = dos(0x4000, text, 4, 5);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // CR LF is the host's LF; code page 437 characters come out as UTF-8.
  EXPECT_EQ(out, ">Vantorline one\nline\xC3\xA4two\n");
  EXPECT_EQ(err, "to stderr\n");
  EXPECT_EQ(toPrinter.ax, 5);
}

TEST_F(DosConsoleTest, FlushWithDirectInputEmptiesTheKeyBufferWithoutWaiting) {
  pc::pushKey({0x1E, 'a'});
  pc::pushKey({0x1F, 's'});
  Registers r = dos(0x0C06, nullptr, 0, 0, 0xFF);
  EXPECT_TRUE(r.zero);
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(pc::keysBuffered(), 0);

  // Direct input with a key waiting: the character, or 0 and then the scan code of an extended key.
  pc::pushKey({0x1E, 'a'});
  pc::pushKey({0x3B, 0}); // F1
  EXPECT_EQ(dos(0x0600, nullptr, 0, 0, 0xFF).al(), 'a');
  Registers first = dos(0x0600, nullptr, 0, 0, 0xFF);
  EXPECT_FALSE(first.zero);
  EXPECT_EQ(first.al(), 0);
  EXPECT_EQ(dos(0x0600, nullptr, 0, 0, 0xFF).al(), 0x3B);
  EXPECT_TRUE(dos(0x0600, nullptr, 0, 0, 0xFF).zero);
}

TEST_F(DosConsoleTest, ExitEndsTheProgramWithItsCode) {
  for (uint8_t code : {0, 255}) {
    try {
      dos(static_cast<uint16_t>(0x4C00 | code));
      FAIL() << "function 4Ch came back";
    } catch (const pc::ProgramExit& exit) {
      EXPECT_EQ(exit.code, code);
    }
  }
}

TEST_F(DosConsoleTest, MemoryBlocksAndTheirErrors) {
  Registers block = dos(0x4800, nullptr, 425);
  ASSERT_FALSE(block.carry);
  Registers tooMuch = dos(0x4800, nullptr, 0xFFFF);
  EXPECT_TRUE(tooMuch.carry);
  EXPECT_EQ(tooMuch.ax, 8);
  uint16_t largest = tooMuch.bx;
  Registers rest = dos(0x4800, nullptr, largest);
  EXPECT_FALSE(rest.carry); // the largest block DOS named can be had

  Registers free;
  free.ax = 0x4900;
  free.es = block.ax;
  callInterrupt(0x21, free);
  EXPECT_FALSE(free.carry);
  callInterrupt(0x21, free); // the same block again is no block
  EXPECT_TRUE(free.carry);
  EXPECT_EQ(free.ax, 9);
  free.ax = 0x4900;
  free.es = static_cast<uint16_t>(rest.ax + 1);
  callInterrupt(0x21, free);
  EXPECT_EQ(free.ax, 9);
}

void someHandler(Registers&) {}

TEST_F(DosConsoleTest, VectorsSetAndGetAndUnknownFunctionsFail) {
  Registers get;
  get.ax = 0x3508;
  callInterrupt(0x21, get);
  EXPECT_EQ(get.vector.builtin, BuiltinRoutine::BiosTimerTick);
  Registers set;
  set.ax = 0x2508;
  set.vector = Vector{someHandler};
  callInterrupt(0x21, set);
  EXPECT_EQ(pc::getVector(0x08).handler, someHandler);
  set.vector = get.vector;
  callInterrupt(0x21, set);
  EXPECT_EQ(pc::getVector(0x08).builtin, BuiltinRoutine::BiosTimerTick);

  Registers unknown = dos(0x6C00);
  EXPECT_TRUE(unknown.carry);
  EXPECT_EQ(unknown.ax, 1);
}

} // namespace
