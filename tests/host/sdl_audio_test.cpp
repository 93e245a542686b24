// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/options.h"
#include "host/sdl_audio.h"
#include "pc/machine.h"
#include "pc/mixer.h"

namespace {

TEST(SdlAudio, OpensADeviceOnlyForARealTimeRunWithAWindow) {
  struct Case {
    const char* name;
    const char* driver; // SDL_AUDIODRIVER
    pc::TimeMode mode;
    bool headless;
    bool opens;
    bool complains;
  };
  const Case cases[] = {
      {"real time with a window", "dummy", pc::TimeMode::Real, false, true, false},
      {"headless", "dummy", pc::TimeMode::Real, true, false, false},
      {"virtual time", "dummy", pc::TimeMode::Virtual, false, false, false},
      {"no usable device", "no-such-driver", pc::TimeMode::Real, false, false, true},
  };
  for (const Case& c : cases) {
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    host::Options options;
    options.machine.timeMode = c.mode;
    options.machine.headless = c.headless;
    pc::buildMachine(options.machine);
    testing::internal::CaptureStderr();
    bool opened = host::openAudio(options);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, c.opens) << c.name;
    EXPECT_EQ(pc::mixerRingEnabled(), c.opens) << c.name;
    if (c.complains) {
      // One line, and the machine runs on without sound.
      EXPECT_EQ(said.rfind("vantor: no sound", 0), 0u) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    } else {
      EXPECT_EQ(said, "") << c.name;
    }
    if (opened) {
      EXPECT_GT(host::audioDeviceBuffer_frames(), 0);
    }
    host::closeAudio();
    EXPECT_FALSE(pc::mixerRingEnabled()) << c.name;
    pc::shutdownMachine();
  }
  unsetenv("SDL_AUDIODRIVER");
}

} // namespace
