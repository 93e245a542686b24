// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "machine/timer.h"
#include "pc/cpu/cpu.h"
#include "pc/pc.h"
#include "pc/cpu/pit.h"
#include "test_machine.h"

namespace {

// Every firing as (callback argument, tick number since the machine started).
std::vector<std::pair<uint16_t, uint64_t>> g_firings;
void record(uint16_t argument) { g_firings.emplace_back(argument, pc::ticksSinceStart()); }
void other(uint16_t) {}

class TimerServiceTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    timerTable = TimerTable{};
    g_firings.clear();
    installTimerService();
  }
  void TearDown() override {
    removeTimerService();
    MachineTest::TearDown();
  }
  // Lets n more ticks happen.
  static void passTicks(uint64_t n) {
    uint64_t until = pc::ticksSinceStart() + n;
    while (pc::ticksSinceStart() < until) waitForInterrupt();
    inPort8(0x80); // deliver the last one
  }
};

TEST_F(TimerServiceTest, EntryFiresOnTickPPlusOneThenEveryPUntilSpent) {
  uint64_t start = pc::ticksSinceStart();
  ASSERT_TRUE(addTimer(record, 7, 2, 8));
  passTicks(20);
  std::vector<uint64_t> ticks;
  for (auto& f : g_firings) ticks.push_back(f.second - start);
  EXPECT_EQ(ticks, (std::vector<uint64_t>{3, 5, 7, 9, 11, 13, 15, 17}));
  EXPECT_EQ(timerTable.count, 1); // spent, but still in its slot
  EXPECT_EQ(timerTable.entries[0].repeats, 0);
}

TEST_F(TimerServiceTest, EndlessEntryNeverRunsOutAndPeriodZeroFiresOnTheNextTick) {
  uint64_t start = pc::ticksSinceStart();
  ASSERT_TRUE(addTimer(record, 1, 0, 0xFFFF));
  passTicks(3);
  ASSERT_EQ(g_firings.size(), 1u);
  EXPECT_EQ(g_firings[0].second - start, 1u);
  EXPECT_EQ(timerTable.entries[0].repeats, 0xFFFF);
  EXPECT_EQ(timerTable.entries[0].countdown, 65535 - 2);
}

TEST_F(TimerServiceTest, FullTableRefusesAndWaitReturnsAtOnce) {
  for (int i = 0; i < TIMER_SLOTS; ++i) ASSERT_TRUE(addTimer(other, 0, 100, 0xFFFF));
  EXPECT_FALSE(addTimer(record, 0, 1, 1));
  uint64_t before = pc::ticksSinceStart();
  waitTicks(14);
  EXPECT_EQ(pc::ticksSinceStart(), before);
}

TEST_F(TimerServiceTest, RemovalKeepsTheOthersInOrder) {
  ASSERT_TRUE(addTimer(record, 1, 1, 0xFFFF));
  ASSERT_TRUE(addTimer(other, 2, 1, 0xFFFF));
  ASSERT_TRUE(addTimer(record, 3, 1, 0xFFFF));
  EXPECT_TRUE(removeTimer(other));
  EXPECT_FALSE(removeTimer(other));
  ASSERT_EQ(timerTable.count, 2);
  EXPECT_EQ(timerTable.entries[0].argument, 1);
  EXPECT_EQ(timerTable.entries[1].argument, 3);
  // The first of two entries with the same callback goes first.
  EXPECT_TRUE(removeTimer(record));
  EXPECT_EQ(timerTable.entries[0].argument, 3);
}

TEST_F(TimerServiceTest, WaitOfFourteenTicksReturnsOnTheFifteenth) {
  uint64_t before = pc::ticksSinceStart();
  waitTicks(14);
  EXPECT_EQ(pc::ticksSinceStart() - before, 15u);
  EXPECT_EQ(timerTable.count, 0);
  before = pc::ticksSinceStart();
  waitTicks(0);
  EXPECT_EQ(pc::ticksSinceStart() - before, 1u);
}

TEST_F(TimerServiceTest, BiosTickCountStandsStillWhileInstalledAndRemovalGivesItBack) {
  uint32_t count = *reinterpret_cast<uint32_t*>(farToHost({0x40, 0x6C}));
  passTicks(5);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(farToHost({0x40, 0x6C})), count);
  removeTimerService();
  passTicks(5);
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(farToHost({0x40, 0x6C})), count + 5);
  installTimerService();
}

} // namespace
