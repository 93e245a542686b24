// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/midi/midi_synth.h"
#include "host/midi/midi_synth_levels.h"
#include "host/wait_for.h"
#include "pc/cpu/clock.h"
#include "pc/sound/midi_cable.h"
#include "pc/sound/mixer.h"
#include "sine_soundfont.h"
#include "pc/sound_measure.h"
#include "sound/audio_measure.h"
#include "test_machine.h"
#include "virtual_display.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const Bytes GM_RESET = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};

Bytes then(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Bytes leaving the MPU-401 at machine time `at_ns`, the clock moved there first as a port would.
void sendAt(pc::TimeNs at_ns, const Bytes& bytes) {
  pc::advanceTo(at_ns);
  for (uint8_t b : bytes) pc::midiCableSend(pc::MidiPort::Mpu, b, at_ns);
}

// Everything the mix holds up to `until_ns`, from frame 0.
std::vector<int16_t> soundUntil(pc::TimeNs until_ns) {
  pc::advanceTo(until_ns);
  return pc::mixerTakeCaptured();
}

uint64_t nextBlock(uint64_t frame) { return (frame + 63) / 64 * 64; }

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MidiSynthTest : public ::testing::Test {
protected:
  fs::path sinePath = fs::temp_directory_path() / ("vantor_sine_" + std::to_string(::getpid()) + ".sf2");
  // The meter's levels go to a cache folder of the test's own.
  fs::path cacheHome = fs::temp_directory_path() / ("vantor_synth_cache_" + std::to_string(::getpid()));
  std::unique_ptr<testing_host::EnvironmentChange> cacheEnvironment;
  void SetUp() override {
    testing_host::writeSineSoundfont(sinePath.string());
    cacheEnvironment = std::make_unique<testing_host::EnvironmentChange>("XDG_CACHE_HOME", cacheHome.c_str());
  }
  // The one file the cache folder holds for the sine soundfont; empty when none.
  fs::path cacheFile() const {
    fs::path folder = cacheHome / "vantor" / "synth-levels";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) return entry.path();
    return {};
  }
  size_t cacheFiles() const {
    std::error_code ec;
    fs::directory_iterator files(cacheHome / "vantor" / "synth-levels", ec);
    return ec ? 0 : static_cast<size_t>(std::distance(files, fs::directory_iterator()));
  }
  // A fresh machine with the synthesizer on `soundfont`, capturing the mix from frame 0.
  void start(const std::string& soundfont) {
    pc::buildMachine(testing_pc::virtualConfig());
    std::string error;
    ASSERT_TRUE(host::startMidiSynth(soundfont, error)) << error;
    pc::mixerCapture(true);
  }
  void TearDown() override {
    host::stopMidiSynth();
    pc::shutdownMachine();
    fs::remove(sinePath);
    cacheEnvironment.reset();
    fs::remove_all(cacheHome);
  }
  // The quiet preset's note on a fresh synthesizer: the sound and how many presets were measured.
  std::pair<std::vector<int16_t>, int> quietNote() {
    start(sinePath.string());
    sendAt(50 * pc::NS_PER_MS, {0xC0, 2});
    sendAt(100 * pc::NS_PER_MS, {0x90, 69, 100});
    std::vector<int16_t> sound = soundUntil(600 * pc::NS_PER_MS);
    int measured = host::synthLevelsMeasured();
    host::stopMidiSynth();
    return {sound, measured};
  }
};

// The cases' second time falls between FluidSynth's 64-frame blocks.
struct NoteCase {
  uint8_t note;
  double hz;
  pc::TimeNs at_ns;
};
const NoteCase NOTES[] = {{69, 440.0, 200 * pc::NS_PER_MS}, {60, 261.63, 300 * pc::NS_PER_MS + 7 * 20833}};

// On the sine soundfont the attack leaves only the first few frames below one 16-bit step, and
// zero crossings give the pitch; the GM piano's samples begin with a few milliseconds of near
// silence of their own, and its harmonics want the strongest of them measured.
TEST_F(MidiSynthTest, NoteSoundsFromTheBlockOfItsFrameAtItsPitch) {
  struct Soundfont {
    std::string path;
    size_t onsetFrames;
    bool harmonics;
  };
  std::vector<Soundfont> soundfonts = {{sinePath.string(), 16, false}};
  if (fs::exists(host::defaultSoundfontPath())) soundfonts.push_back({"", 480, true});
  for (const Soundfont& s : soundfonts) {
    for (const NoteCase& c : NOTES) {
      start(s.path);
      sendAt(c.at_ns, {0x90, c.note, 100});
      std::vector<int16_t> sound = soundUntil(c.at_ns + 500 * pc::NS_PER_MS);
      uint64_t block = nextBlock(pc::mixerFrameAt(c.at_ns));
      size_t first = testing_pc::firstSound(sound);
      std::string what = (s.path.empty() ? "GM piano " : "sine ") + std::to_string(c.note);
      EXPECT_GE(first, block) << what;
      EXPECT_LT(first, block + s.onsetFrames) << what;
      size_t from = block + 4800;
      double hz = s.harmonics ? testing_sound::fundamentalNear(
                                    testing_sound::slice(testing_sound::toMono(sound), 48000, from / 48000.0, from / 48000.0 + 0.2),
                                    48000, c.hz)
                                    .frequency
                              : testing_pc::measuredFrequency(sound, 48000, from, from + 9600);
      EXPECT_NEAR(hz, c.hz, c.hz * (s.harmonics ? 0.004 : 0.002)) << what;
      host::stopMidiSynth();
    }
  }
}

// What the sine soundfont's presets sound like at key 69 after the messages of each case: the
// key's pitch (bank 0 program 0), an octave up (bank 0 program 1, bank 5 program 0), or bent.
TEST_F(MidiSynthTest, BankProgramBendAndResetChooseWhatSounds) {
  struct Case {
    const char* what;
    Bytes mpu;
    Bytes sb; // sent byte by byte in turn with the MPU-401's
    double hz;
  };
  const Case cases[] = {
      {"power-on preset", {}, {}, 440.0},
      {"program 1", {0xC0, 1}, {}, 880.0},
      {"bank 5 as the note interface sends it", {0xB0, 0, 0, 0xB0, 32, 5, 0xC0, 0}, {}, 880.0},
      {"bank 5 in running status", {0xB0, 0, 0, 32, 5, 0xC0, 0}, {}, 880.0},
      {"a bank the soundfont lacks falls back to bank 0", {0xB0, 0, 0, 0xB0, 32, 9, 0xC0, 0}, {}, 440.0},
      {"bank select waits for the program change", {0xB0, 0, 0, 0xB0, 32, 5}, {}, 440.0},
      {"bank 5 after a GM reset", then(GM_RESET, {0xB0, 0, 0, 0xB0, 32, 5, 0xC0, 0}), {}, 880.0},
      {"GM reset back to bank 0", then({0xB0, 32, 5, 0xC0, 0}, GM_RESET), {}, 440.0},
      {"another channel's program", {0xC1, 1}, {}, 440.0},
      {"pitch bend up two semitones", {0xE0, 0x7F, 0x7F}, {}, 493.88},
      {"pitch bend down two semitones", {0xE0, 0x00, 0x00}, {}, 392.0},
      {"GM reset centres the bend", then({0xE0, 0x7F, 0x7F}, GM_RESET), {}, 440.0},
      {"realtime System Reset", {0xC0, 1, 0xFF}, {}, 440.0},
      {"two ports' messages interleaved", {0xC1, 1}, {0xC0, 1}, 880.0},
  };
  for (const Case& c : cases) {
    start(sinePath.string());
    pc::advanceTo(100 * pc::NS_PER_MS);
    for (size_t i = 0; i < std::max(c.mpu.size(), c.sb.size()); ++i) {
      if (i < c.mpu.size()) pc::midiCableSend(pc::MidiPort::Mpu, c.mpu[i], pc::machineTime());
      if (i < c.sb.size()) pc::midiCableSend(pc::MidiPort::Sb, c.sb[i], pc::machineTime());
    }
    sendAt(200 * pc::NS_PER_MS, {0x90, 69, 100});
    std::vector<int16_t> sound = soundUntil(600 * pc::NS_PER_MS);
    EXPECT_NEAR(testing_pc::measuredFrequency(sound, 48000, 14400, 28800), c.hz, c.hz * 0.003) << c.what;
    host::stopMidiSynth();
  }
}

double levelDb(const std::vector<int16_t>& sound, double from_s, double to_s) {
  return 20 * std::log10(testing_sound::rms(testing_sound::slice(testing_sound::toMono(sound), 48000, from_s, to_s)));
}

// Each melodic channel plays at one absolute level whatever its preset's own level in the
// soundfont and whatever the soundfont's: the sine soundfont's program 2 is some 12 dB quieter than
// the rest, and the same soundfont recorded 12 dB quieter as a whole plays as loud.
TEST_F(MidiSynthTest, EveryMelodicChannelSoundsAtOneLevelWhateverItsPresetAndSoundfont) {
  auto levelOf = [&](const Bytes& setup, uint8_t channel) {
    start(sinePath.string());
    sendAt(50 * pc::NS_PER_MS, setup);
    sendAt(200 * pc::NS_PER_MS, {static_cast<uint8_t>(0x90 | channel), 69, 100});
    std::vector<int16_t> sound = soundUntil(700 * pc::NS_PER_MS);
    host::stopMidiSynth();
    return levelDb(sound, 0.3, 0.7);
  };
  const double strings_db = levelOf({0xC0, 48}, 0);
  struct Case {
    const char* what;
    Bytes setup;
    uint8_t channel;
  };
  const Case cases[] = {
      {"the strings", {0xC0, 48}, 0},
      {"the quiet preset", {0xC0, 2}, 0},
      {"the quiet preset on another channel", {0xC5, 2}, 5},
      {"the power-on preset", {}, 0},
      {"a GM reset back to the power-on preset", then({0xC0, 2}, GM_RESET), 0},
      {"a realtime System Reset back to it", {0xC0, 2, 0xFF}, 0},
  };
  for (double amplitude : {16000.0, 4000.0}) {
    testing_host::writeSineSoundfont(sinePath.string(), amplitude);
    fs::remove_all(cacheHome);
    for (const Case& c : cases)
      EXPECT_NEAR(levelOf(c.setup, c.channel), strings_db, 0.5) << c.what << " at amplitude " << amplitude;
  }
}

// What the meter finds is kept per soundfont in the cache folder: a second start measures nothing
// and sounds exactly as the first; a cache file damaged, or of another soundfont, is measured
// anew and written again whole; a soundfont changed since is measured again.
TEST_F(MidiSynthTest, LevelsAreKeptPerSoundfontInTheCacheFolder) {
  auto [first, firstMeasured] = quietNote();
  EXPECT_EQ(firstMeasured, 2) << "the strings the soundfont is levelled by, and the quiet preset";
  ASSERT_FALSE(cacheFile().empty());
  const std::string kept = readText(cacheFile());
  auto [second, secondMeasured] = quietNote();
  EXPECT_EQ(secondMeasured, 0);
  EXPECT_EQ(second, first);

  struct Damage {
    const char* what;
    std::string text;
  };
  const Damage damages[] = {
      {"empty", ""},
      {"cut short", kept.substr(0, kept.size() - 5)},
      {"of another soundfont", "vantor synthesizer levels 2\nsoundfont /elsewhere.sf2\nsize 1\nmtime 1\nrate 0x1p+0\n"},
      {"not text", std::string("\0\xff\x10garbage", 10)},
  };
  for (const Damage& d : damages) {
    std::ofstream(cacheFile(), std::ios::binary | std::ios::trunc) << d.text;
    auto [sound, measured] = quietNote();
    EXPECT_EQ(measured, 2) << d.what;
    EXPECT_EQ(sound, first) << d.what;
    EXPECT_EQ(readText(cacheFile()), kept) << d.what << ": written anew";
    EXPECT_EQ(cacheFiles(), 1u) << d.what;
  }

  // The same size, another time: another soundfont for all the cache knows.
  testing_host::writeSineSoundfont(sinePath.string(), 8000);
  fs::last_write_time(sinePath, fs::last_write_time(sinePath) + std::chrono::seconds(10));
  auto [changed, changedMeasured] = quietNote();
  EXPECT_EQ(changedMeasured, 2);
  EXPECT_NEAR(levelDb(changed, 0.2, 0.6), levelDb(first, 0.2, 0.6), 0.5) << "levelled to the same level";
  EXPECT_EQ(quietNote().second, 0);
}

// In real time the meter runs beside the program: a gain not known yet is 1 until it is found,
// and what is found is the gain virtual time measures on the spot.
TEST_F(MidiSynthTest, MeterBesideTheProgramFindsWhatVirtualTimeMeasuresOnTheSpot) {
  float onTheSpot = 0, soundfontOnTheSpot = 0;
  host::openSynthLevels(sinePath.string(), 48000, 0.15, true);
  ASSERT_TRUE(host::synthPresetGain(0, 2, onTheSpot));
  ASSERT_TRUE(host::synthSoundfontGain(soundfontOnTheSpot));
  host::closeSynthLevels();
  fs::remove_all(cacheHome);

  host::openSynthLevels(sinePath.string(), 48000, 0.15, false);
  float gain = 0, soundfontGain = 0;
  if (!host::synthPresetGain(0, 2, gain)) {
    EXPECT_EQ(gain, 1.0f) << "the plain gain meanwhile";
  }
  testing_host::waitFor([&] { return host::synthPresetGain(0, 2, gain); }, std::chrono::minutes(2),
                        std::chrono::milliseconds(1));
  EXPECT_EQ(gain, onTheSpot);
  EXPECT_TRUE(host::synthSoundfontGain(soundfontGain));
  EXPECT_EQ(soundfontGain, soundfontOnTheSpot);
  EXPECT_EQ(host::synthLevelsMeasured(), 2);
  host::closeSynthLevels();
  EXPECT_FALSE(cacheFile().empty()) << "kept by the meter";

  // Closed while it measures, the meter gives up at once and keeps nothing half measured.
  fs::remove_all(cacheHome);
  host::openSynthLevels(sinePath.string(), 48000, 0.15, false);
  host::synthPresetGain(0, 1, gain);
  host::closeSynthLevels();
  host::openSynthLevels(sinePath.string(), 48000, 0.15, true);
  float again = 0;
  ASSERT_TRUE(host::synthPresetGain(0, 2, again));
  EXPECT_EQ(again, onTheSpot);
  host::closeSynthLevels();
}

// A port may stamp a byte with the time it starts to leave, later than the present: the message
// still sounds from the block of its own time.
TEST_F(MidiSynthTest, MessageStampedAheadWaitsForItsFrame) {
  start(sinePath.string());
  pc::advanceTo(100 * pc::NS_PER_MS);
  pc::TimeNs stamp = 113 * pc::NS_PER_MS;
  for (uint8_t b : {0x90, 69, 100}) pc::midiCableSend(pc::MidiPort::Mpu, b, stamp);
  std::vector<int16_t> sound = soundUntil(300 * pc::NS_PER_MS);
  size_t first = testing_pc::firstSound(sound);
  EXPECT_GE(first, nextBlock(pc::mixerFrameAt(stamp)));
  EXPECT_LT(first, nextBlock(pc::mixerFrameAt(stamp)) + 16);
}

TEST_F(MidiSynthTest, SameBytesAtTheSameTimesSoundTheSame) {
  if (!fs::exists(host::defaultSoundfontPath())) GTEST_SKIP() << "no GM soundfont: install timgm6mb-soundfont";
  auto play = [&] {
    start("");
    // Strings on channel 0, the levelled piano on channel 1, which turns to the strings while it rings.
    sendAt(50 * pc::NS_PER_MS, {0xB0, 0, 0, 0xB0, 32, 0, 0xC0, 48, 0xC1, 0});
    pc::TimeNs t = 100 * pc::NS_PER_MS;
    for (uint8_t note : {60, 64, 67, 71}) {
      sendAt(t, {static_cast<uint8_t>(0x90 | (note & 1)), note, 100});
      t += 3 * pc::NS_PER_MS + 17 * pc::NS_PER_US;
    }
    sendAt(t + 300 * pc::NS_PER_MS, {0xC1, 48});
    for (uint8_t note : {60, 64, 67, 71}) sendAt(t + 600 * pc::NS_PER_MS, {static_cast<uint8_t>(0x80 | (note & 1)), note, 0});
    std::vector<int16_t> sound = soundUntil(1500 * pc::NS_PER_MS);
    host::stopMidiSynth();
    return sound;
  };
  std::vector<int16_t> first = play();
  EXPECT_GT(testing_pc::peak(first, 4800, 36000), 1000);
  EXPECT_EQ(first, play());
}

// Fifteen channels in unison, two voices each, struck in one block: their peaks add far beyond full
// scale and are bent below -1 dBFS, while below the limiter's knee two voices peak twice as high
// as one.
TEST_F(MidiSynthTest, UnisonBeyondFullScaleIsBentBelowOneDbUnderIt) {
  auto peakOf = [&](int channels, const Bytes& keys) {
    start(sinePath.string());
    Bytes chord;
    for (int c = 0, used = 0; c < 16 && used < channels; ++c) {
      if (c == 9) continue; // the drums
      ++used;
      auto status = static_cast<uint8_t>(c);
      chord.insert(chord.end(), {static_cast<uint8_t>(0xB0 | status), 7, 127});
      for (uint8_t key : keys) chord.insert(chord.end(), {static_cast<uint8_t>(0x90 | status), key, 127});
    }
    sendAt(100 * pc::NS_PER_MS, chord);
    std::vector<int16_t> sound = soundUntil(600 * pc::NS_PER_MS);
    host::stopMidiSynth();
    return testing_pc::peak(sound, 0, sound.size() / 2);
  };
  const int one = peakOf(1, {69});
  EXPECT_NEAR(peakOf(2, {69}), 2 * one, 0.02 * one);
  const int unison = peakOf(15, {69, 81});
  EXPECT_LT(unison, 32768 * std::pow(10.0, -1.0 / 20));
  EXPECT_GT(unison, 32768 * std::pow(10.0, -3.0 / 20)) << "bent, not squashed";
}

// With no one listening FluidSynth renders nothing, yet every message still changes what it will
// play: a program chosen and a note struck unheard sound once the mix is taken, and the hundreds of
// notes played and released meanwhile on the held note's channel have left no voice behind.
TEST_F(MidiSynthTest, UnheardMessagesChangeWhatSoundsOnceHeardAndLeaveNoVoices) {
  start(sinePath.string());
  pc::mixerCapture(false);
  sendAt(100 * pc::NS_PER_MS, {0xC0, 1}); // an octave up
  sendAt(150 * pc::NS_PER_MS, {0x90, 69, 100});
  for (int i = 0; i < 300; ++i) {
    auto key = static_cast<uint8_t>(48 + i % 12);
    pc::TimeNs at = 200 * pc::NS_PER_MS + i * 10 * pc::NS_PER_MS + (i % 7) * 313 * pc::NS_PER_US;
    sendAt(at, {0x90, key, 100});
    sendAt(at + 5 * pc::NS_PER_MS, {0x80, key, 0});
  }
  pc::advanceTo(3300 * pc::NS_PER_MS);
  EXPECT_LE(host::midiSynthVoices(), 2) << "the held note's";
  pc::mixerCapture(true);
  std::vector<int16_t> sound = soundUntil(3800 * pc::NS_PER_MS);
  EXPECT_NEAR(testing_pc::measuredFrequency(sound, 48000, 4800, 24000), 880.0, 880.0 * 0.003);
  EXPECT_GT(testing_pc::peak(sound, 4800, 24000), 300);
  sendAt(3800 * pc::NS_PER_MS, {0x80, 69, 0});
  sound = soundUntil(4000 * pc::NS_PER_MS);
  EXPECT_EQ(testing_pc::peak(sound, 4800, sound.size() / 2), 0) << "released";
}

struct Recorded {
  std::vector<uint8_t> bytes;
};
void recordByte(void* data, pc::MidiPort, uint8_t byte, pc::TimeNs) { static_cast<Recorded*>(data)->bytes.push_back(byte); }

// The synthesizer that cannot start says why; the bytes still reach the other sinks and the
// machine stays silent.
TEST_F(MidiSynthTest, SoundfontThatCannotLoadLeavesTheCableWorking) {
  fs::path notSoundfont = fs::temp_directory_path() / ("vantor_not_sf2_" + std::to_string(::getpid()) + ".sf2");
  { std::ofstream(notSoundfont) << "not a soundfont\n"; }
  struct Case {
    std::string path;
    const char* said;
  };
  const Case cases[] = {{"/nonexistent/piano.sf2", "no soundfont /nonexistent/piano.sf2"},
                        {notSoundfont.string(), "is no SoundFont 2 file"}};
  for (const Case& c : cases) {
    pc::buildMachine(testing_pc::virtualConfig());
    Recorded recorded;
    pc::midiCableAddSink(recordByte, &recorded);
    std::string error;
    EXPECT_FALSE(host::startMidiSynth(c.path, error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_FALSE(host::midiSynthRunning());
    pc::mixerCapture(true);
    sendAt(10 * pc::NS_PER_MS, {0x90, 69, 100});
    EXPECT_EQ(recorded.bytes, (Bytes{0x90, 69, 100}));
    EXPECT_EQ(testing_pc::firstSound(soundUntil(200 * pc::NS_PER_MS)), SIZE_MAX);
  }
  fs::remove(notSoundfont);
}

} // namespace
