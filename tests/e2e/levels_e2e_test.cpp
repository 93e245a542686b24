// SPDX-License-Identifier: GPL-2.0-or-later
// How loud each output device plays, as a listener hears it: the same interval exercise at velocity
// 100 recorded on every device and weighed A-weighted, and the loudest chords the program asks of
// each device, which must not reach full scale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "e2e/training_screen.h"
#include "host/virtual_display.h"
#include "shell/configuration.h"
#include "sound/audio_measure.h"

namespace {

using e2e::Session;

struct Device {
  std::string name;
  uint8_t device;
  uint8_t program;
  const char* soundfont = nullptr; // the GM synthesizer's, for the MIDI devices
};

void PrintTo(const Device& d, std::ostream* out) { *out << d.name; }

// The GM soundfonts Debian has (timgm6mb-soundfont, fluid-soundfont-gm, csound-soundfont), each
// levelled to the same level whatever its own: FluidR3_GM plays some 11 dB(A) and sf_GMbank some
// 13 dB(A) quieter than TimGM6mb as they are, and TimGM6mb's piano some 20 dB(A) below its strings.
const char* const SOUNDFONTS[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                  "/usr/share/sounds/sf2/sf_GMbank.sf2"};

const Device CARDS[] = {
    {"speaker", 0, 0}, {"FM piano", 4, 0}, {"FM strings", 4, 1}, {"wave piano", 5, 0}, {"wave strings", 5, 1},
};

// The other devices, and the GM piano and strings on each soundfont installed.
std::vector<Device> devices() {
  std::vector<Device> all(std::begin(CARDS), std::end(CARDS));
  for (const char* soundfont : SOUNDFONTS) {
    if (!std::filesystem::exists(soundfont)) continue;
    std::string stem = std::filesystem::path(soundfont).stem().string();
    all.push_back({stem + " piano", 1, 0, soundfont});
    all.push_back({stem + " strings", 1, 48, soundfont});
  }
  return all;
}

const double MAX_PEAK = std::pow(10.0, -1.0 / 20); // -1 dBFS

void writeConfiguration(const e2e::TempDrive& drive, const Device& d) {
  Configuration c = DEFAULT_CONFIGURATION;
  c.outputDevice = d.device;
  c.midiProgram = d.program;
  c.velocity = 100;
  std::memset(c.chordLibraryPath, 0, sizeof c.chordLibraryPath);
  e2e::writeFile(drive.vantorDir() + "/VANTOR.CFG", std::string(reinterpret_cast<const char*>(&c), sizeof c));
}

// One run on `d` with a library of the one chord `offsets`.
void runOn(Session& s, const Device& d, const std::vector<uint8_t>& offsets, const std::string& script) {
  writeConfiguration(s.drive, d);
  e2e::writeFile(s.drive.vantorDir() + "/STANDARD.CRD", e2e::crdFile({{"9", offsets}}));
  s.run(script, {"--midi", std::string("synth=") + (d.soundfont ? d.soundfont : SOUNDFONTS[0])});
}

// The synthesizer's levels go to a cache folder of the test's own, measured afresh.
struct OwnCacheFolder {
  std::string path = (std::filesystem::temp_directory_path() / ("vantor_levels_e2e_" + std::to_string(::getpid()))).string();
  testing_host::EnvironmentChange cache{"XDG_CACHE_HOME", path.c_str()};
  ~OwnCacheFolder() { std::filesystem::remove_all(path); }
};

const std::vector<uint8_t> FIVE_NOTES = {0, 4, 7, 10, 14};
// All ten notes a chord may have: the five doubled an octave up.
const std::vector<uint8_t> TEN_NOTES = {0, 4, 7, 10, 14, 12, 16, 19, 22, 26};

const std::string INTERVALS = "wait 2s\n" + e2e::ARM_THREE_INTERVALS +
                              "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\nshot end\nquit\n";
// One chord exercise of the five-note chord, its question left with Esc.
const std::string CHORD = "wait 2s\nkey c\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 3s\nkey Esc\nwait 1s\nquit\n";
// The chord editor's Play holds the chord until Stop.
const std::string HELD = "wait 2s\nkey e\nwait 500ms\nkey p\nwait 3s\nkey p\nwait 1s\nkey Esc\nwait 300ms\nquit\n";

struct Levels {
  std::vector<int> notes;
  double level_dbA = 0;
};

TEST(LevelsE2e, EveryDevicePlaysTheSameIntervalsWithin2DbAOfEveryOther) {
  OwnCacheFolder cache;
  const std::vector<Device> all = devices();
  // The runs are separate programs; they run side by side.
  std::vector<std::future<Levels>> runs;
  for (const Device& d : all) {
    runs.push_back(std::async(std::launch::async, [d] {
      Session s;
      runOn(s, d, FIVE_NOTES, INTERVALS);
      EXPECT_EQ(s.result.exitCode, 0) << d.name << ": " << s.result.err;
      if (s.shots.count("end") == 0) return Levels{};
      return Levels{e2e::sequenceNotes(e2e::readLine(s.shots["end"], e2e::SEQUENCE_LINE)),
                    testing_sound::soundingLevelDbA(s.wav.stereo, s.wav.rate)};
    }));
  }
  std::vector<Levels> levels;
  for (auto& r : runs) levels.push_back(r.get());
  ASSERT_EQ(levels[0].notes.size(), 4u);
  for (size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(levels[i].notes, levels[0].notes) << all[i].name << " plays the same notes";
    for (size_t j = 0; j < i; ++j)
      EXPECT_NEAR(levels[i].level_dbA, levels[j].level_dbA, 2.0) << all[i].name << " against " << all[j].name;
  }
}

class LoudestChordsE2e : public ::testing::TestWithParam<Device> {};

// A five-note chord in chord training and a ten-note one held in the chord editor.
TEST_P(LoudestChordsE2e, PeakBelowOneDbUnderFullScale) {
  OwnCacheFolder cache;
  const Device& d = GetParam();
  Session chord, held;
  auto first = std::async(std::launch::async, [&] { runOn(chord, d, FIVE_NOTES, CHORD); });
  runOn(held, d, TEN_NOTES, HELD);
  first.get();
  for (Session* s : {&chord, &held}) {
    SCOPED_TRACE(s == &chord ? "five notes" : "ten notes held");
    ASSERT_EQ(s->result.exitCode, 0) << s->result.err;
    using testing_sound::channel, testing_sound::peak;
    const double loudest = std::max(peak(channel(s->wav.stereo, 0)), peak(channel(s->wav.stereo, 1)));
    EXPECT_GT(loudest, 0.01) << "it sounds";
    EXPECT_LT(loudest, MAX_PEAK);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, LoudestChordsE2e, ::testing::ValuesIn(devices()),
                         [](const ::testing::TestParamInfo<Device>& info) {
                           std::string name = info.param.name;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

} // namespace
