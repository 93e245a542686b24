// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <set>
#include <sys/syscall.h>
#include <unistd.h>

#include "dos_test_drive.h"
#include "pc/drives/drives.h"
#include "pc/host_work.h"
#include "pc/sound/mixer.h"

namespace {

// In real time with a device's ring, host work runs off the program thread, and always on the
// same helper: a DOS path of many names reads a directory for each, and each read reuses it.
TEST(HostWork, RunsEveryJobOnOneHelperThreadOffTheProgramThread) {
  testing_dos::TemporaryDirectory drive;
  drive.write("A/B/C/D/E/F.TXT", "deep");
  pc::MachineConfig config = testing_dos::configWithDriveC(drive.path());
  config.timeMode = pc::TimeMode::Real;
  pc::buildMachine(config);
  pc::mixerEnableRing(400);
  std::set<long> helpers; // kernel thread ids, which a new thread does not take over at once
  for (int i = 0; i < 50; ++i) pc::runHostWork([&] { helpers.insert(syscall(SYS_gettid)); });
  std::string relative;
  EXPECT_EQ(pc::resolveDirectory(2, {"A", "B", "C", "D", "E"}, 5, relative), 0);
  EXPECT_EQ(relative, "A/B/C/D/E");
  pc::runHostWork([&] { helpers.insert(syscall(SYS_gettid)); });
  EXPECT_EQ(helpers.size(), 1u);
  EXPECT_EQ(helpers.count(syscall(SYS_gettid)), 0u);
  pc::mixerDisableRing();
  pc::shutdownMachine();
}

} // namespace
