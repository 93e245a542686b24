// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "machine/dos_memory.h"
#include "machine/processor.h"
#include "pc/cpu/memory.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

TEST(ProcessorCheck, ReportsTheClassAndLeavesInterruptsAsTheyWere) {
  const std::pair<pc::CpuClass, uint16_t> cases[] = {{pc::CpuClass::I8086, 0},
                                                     {pc::CpuClass::I286, 286},
                                                     {pc::CpuClass::I386, 386},
                                                     {pc::CpuClass::I486, 486}};
  for (auto [cpu, expected] : cases) {
    auto config = testing_pc::virtualConfig();
    config.cpu = cpu;
    pc::buildMachine(config);
    EXPECT_EQ(detectProcessor(), expected);
    EXPECT_TRUE(interruptsEnabled());
  }
}

using DosMemoryTest = testing_pc::MachineTest;

TEST_F(DosMemoryTest, AllocationAsksForOneParagraphMoreThanWholeParagraphs) {
  const std::pair<uint32_t, uint32_t> cases[] = {{6796, 425}, {16, 2}, {15, 1}, {0, 1}};
  for (auto [bytes, paragraphs] : cases) {
    uint32_t before = pc::freeParagraphs();
    FarPointer block = dosAllocate(bytes);
    ASSERT_FALSE(block.isNull()) << bytes;
    EXPECT_EQ(block.offset, 0);
    EXPECT_EQ(before - pc::freeParagraphs(), paragraphs) << bytes;
    EXPECT_EQ(dosFree(block), 1);
  }
}

TEST_F(DosMemoryTest, RefusalsGiveNullAndZero) {
  EXPECT_TRUE(dosAllocate(700u * 1024).isNull());
  EXPECT_EQ(dosFree(FarPointer{0x5000, 0}), 0);
  FarPointer block = dosAllocate(100);
  EXPECT_EQ(dosFree(block), 1);
  EXPECT_EQ(dosFree(block), 0);
}

} // namespace
