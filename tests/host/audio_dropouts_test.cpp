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
#include "host/wait_for.h"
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
  testing_host::waitFor([&] { return host::audioDropouts() >= count; }, std::chrono::minutes(1), std::chrono::milliseconds(1));
  return host::audioDropouts() == count;
}

// Renders the tone as machine time passes until the ring holds the depth it plays from (the
// depth it refills to after a dropout included); a minute at most.
bool fillRingWithTone() {
  return testing_host::waitFor(
      [] {
        pc::mixerRenderToNow();
        return pc::mixerRingDepth_frames() >= pc::mixerRingStats().target_frames;
      },
      std::chrono::minutes(1), std::chrono::milliseconds(1));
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
      ASSERT_TRUE(fillRingWithTone()) << pc::mixerRingDepth_frames() << " frames in the ring";
      ASSERT_TRUE(stallUntilDropout(stall)) << host::audioDropouts() << " dropouts";
    }
    testing::internal::CaptureStderr();
    host::closeAudio();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    pc::shutdownMachine();
  }
}

} // namespace
