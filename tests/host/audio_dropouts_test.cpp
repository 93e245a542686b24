// SPDX-License-Identifier: GPL-2.0-or-later
// Dropouts reach the user: the audio device counts the times its ring ran dry while sound
// played, and closing it says how many on stderr, in one line, only when there were any.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/options.h"
#include "host/sdl/sdl_audio.h"
#include "host/virtual_display.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"
#include "pc/pc.h"

namespace {

using testing_host::EnvironmentChange;

void speakerOn() {
  outPort8(0x43, 0xB6);
  outPort8(0x42, 2712 & 0xFF);
  outPort8(0x42, 2712 >> 8);
  outPort8(0x61, inPort8(0x61) | 0x03);
}

// The program thread stops rendering (the machine was busy) until the device has run dry on
// the tone; a minute at most.
bool stallUntilDropout(uint64_t count) {
  for (int i = 0; i < 60000 && host::audioDropouts() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return host::audioDropouts() == count;
}

TEST(AudioDropouts, AreCountedAndSaidOnceWhenTheDeviceCloses) {
  EnvironmentChange driver("SDL_AUDIODRIVER", "dummy");
  struct Case {
    uint64_t stalls;
    const char* said;
  };
  const Case cases[] = {
      {0, ""},
      {1, "vantor: 1 audio dropout (the machine was busy)\n"},
      {2, "vantor: 2 audio dropouts (the machine was busy)\n"},
  };
  for (const Case& c : cases) {
    host::Options options;
    options.machine.timeMode = pc::TimeMode::Real;
    options.machine.headless = false;
    pc::buildMachine(options.machine);
    ASSERT_TRUE(host::openAudio(options));
    speakerOn();
    for (uint64_t stall = 1; stall <= c.stalls; ++stall) {
      // Sound in the ring, then nothing more for a while.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      pc::mixerRenderToNow();
      ASSERT_TRUE(stallUntilDropout(stall)) << host::audioDropouts() << " dropouts";
    }
    testing::internal::CaptureStderr();
    host::closeAudio();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    pc::shutdownMachine();
  }
}

} // namespace
