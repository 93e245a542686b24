// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "gus_access.h"
#include "test_machine.h"

namespace {

using namespace testing_gus;
using testing_pc::MachineTest;

// Each timer counts from its preset up to 256 in 80 or 320 us steps; its flag shows at +8 and,
// with register 45h enabling it, its interrupt reaches the card's line.
TEST_F(MachineTest, GusTimersExpireAfterTheirCountAndInterruptWhenEnabled) {
  struct Case {
    int timer;
    uint8_t preset;
    bool interruptEnabled;
    pc::TimeNs period_ns;
  };
  const Case cases[] = {
      {1, 0xFF, true, 80 * pc::NS_PER_US},
      {1, 0x00, false, 256 * 80 * pc::NS_PER_US},
      {2, 0xF0, true, 16 * 320 * pc::NS_PER_US},
      {2, 0xFE, false, 2 * 320 * pc::NS_PER_US},
  };
  startCard();
  hookLine<5>();
  setLatches(0x2A, 0x41);
  for (const Case& c : cases) {
    g_deliveries.clear();
    outPort8(BASE + 0x008, 0x04);
    outPort8(BASE + 0x009, 0x80);
    write8(c.timer == 1 ? 0x46 : 0x47, c.preset);
    write8(0x45, c.interruptEnabled ? (c.timer == 1 ? 0x04 : 0x08) : 0);
    outPort8(BASE + 0x009, c.timer == 1 ? 0x01 : 0x02);
    pc::TimeNs started = pc::machineTime();
    uint8_t flag = c.timer == 1 ? 0x40 : 0x20;
    if (c.interruptEnabled) {
      while (g_deliveries.empty() && pc::machineTime() < started + 2 * c.period_ns) waitForInterrupt();
      ASSERT_FALSE(g_deliveries.empty()) << "timer " << c.timer;
      EXPECT_NEAR(static_cast<double>(g_deliveries[0].time_ns - started), static_cast<double>(c.period_ns), 3000);
      EXPECT_EQ(g_deliveries[0].vector, 0x0D);
      EXPECT_EQ(g_deliveries[0].status & 0x0C, c.timer == 1 ? 0x04 : 0x08);
    } else {
      disableInterrupts();
      pc::advanceTo(started + c.period_ns - 5 * pc::NS_PER_US);
      EXPECT_EQ(inPort8(BASE + 0x008) & 0xE0, 0) << "timer " << c.timer;
      pc::advanceTo(started + c.period_ns + pc::NS_PER_US);
      EXPECT_EQ(inPort8(BASE + 0x008) & 0xE0, 0x80 | flag) << "timer " << c.timer;
      EXPECT_EQ(status() & 0x0C, 0) << "timer " << c.timer;
      enableInterrupts();
      delayMilliseconds(1);
      EXPECT_TRUE(g_deliveries.empty()) << "timer " << c.timer;
    }
    outPort8(BASE + 0x009, 0x00); // both stopped
    write8(0x45, 0);
  }
}

} // namespace
