// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "sound/detect_adlib.h"
#include "test_machine.h"

namespace {

TEST(DetectAdLib, FindsTheChipAndNothingWhereThereIsNone) {
  for (bool present : {true, false}) {
    auto config = testing_pc::virtualConfig();
    config.opl = present;
    pc::buildMachine(config);
    EXPECT_EQ(detectAdLib(), present);
    // A second probe finds the flags cleared again by the first.
    EXPECT_EQ(detectAdLib(), present);
    pc::shutdownMachine();
  }
}

} // namespace
