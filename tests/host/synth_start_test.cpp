// SPDX-License-Identifier: GPL-2.0-or-later
// The built-in synthesizer starts only where a card with a MIDI port is there to play it: a
// soundfont that is missing is said only then.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/session.h"
#include "virtual_display.h"

namespace {

namespace fs = std::filesystem;

TEST(SynthStart, OnlyWithACardThatHasAMidiPort) {
  const std::string cache = (fs::temp_directory_path() / ("vantor_synth_start_" + std::to_string(::getpid()))).string();
  testing_host::EnvironmentChange cacheHome("XDG_CACHE_HOME", cache.c_str());
  struct Case {
    const char* what;
    std::vector<std::string> cards;
    bool started;
  };
  const Case cases[] = {
      {"no card with a MIDI port", {"--mpu", "none", "--sb", "none", "--gus", "none"}, false},
      {"the UltraSound alone", {"--mpu", "none", "--sb", "none"}, true},
      {"the Sound Blaster alone", {"--mpu", "none", "--gus", "none"}, true},
      {"the MPU-401 alone", {"--sb", "none", "--gus", "none"}, true},
  };
  for (const Case& c : cases) {
    e2e::Session s;
    std::vector<std::string> words = c.cards;
    words.insert(words.end(), {"--midi", "synth=" + s.drive.root + "/missing.sf2"});
    s.run("wait 2s\nquit\n", words);
    EXPECT_EQ(s.result.exitCode, 0) << c.what << ": " << s.result.err;
    EXPECT_EQ(s.result.err.find("no built-in synthesizer: no soundfont") != std::string::npos, c.started)
        << c.what << ": " << s.result.err;
  }
  fs::remove_all(cache);
}

} // namespace
