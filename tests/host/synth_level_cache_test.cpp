// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/midi/synth_level_cache.h"
#include "virtual_display.h"

namespace {

namespace fs = std::filesystem;

// Read as binary, so the bytes come back unchanged; a file that cannot be opened gives an empty
// text.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next call reads it. Earlier content is replaced.
void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The folder carries the process id, so test processes running side by side do not share it, and
// it is removed after each test so that the next one starts empty.
class SynthLevelCache : public ::testing::Test {
protected:
  fs::path root = fs::temp_directory_path() / ("vantor_levels_" + std::to_string(::getpid()));
  fs::path soundfont = root / "piano.sf2";
  host::SoundfontIdentity identity;
  host::SoundfontLevels levels;
  void SetUp() override {
    fs::create_directories(root);
    writeText(soundfont, "RIFF....sfbk");
    // The soundfont has to be written before this, since the identity takes in the file's size and
    // time.
    ASSERT_TRUE(host::soundfontIdentity(soundfont.string(), 24000, identity));
    levels.soundfontGainKnown = true;
    // A gain such as 3.9999997f turns into 4 when written with too few digits, so it shows a
    // rounding that 1.0f would hide.
    levels.soundfontGain = 3.9999997f;
    // Keys are bank * 128 + program: 128 * 128 + 127 = 16511 is the last program of bank 128.
    levels.presetGains = {{0, 0.0631f}, {48, 1.0f}, {128 * 128 + 127, 15.849999f}, {5 * 128 + 1, 1.2345678f}};
  }
  void TearDown() override { fs::remove_all(root); }
};

// Every gain comes back bit for bit, since a run from the cache must sound as the one that measured;
// the file is taken only for the soundfont, and meter rate, it was written for.
TEST_F(SynthLevelCache, GivesBackExactlyWhatWasWrittenForTheSameSoundfontOnly) {
  // Neither "cache" nor "deep" exists yet, so the write has to create both folders.
  fs::path file = root / "cache" / "deep" / "levels.txt";
  std::string error;
  ASSERT_TRUE(host::writeSynthLevels(file.string(), identity, levels, error)) << error;
  host::SoundfontLevels read;
  ASSERT_TRUE(host::readSynthLevels(file.string(), identity, read));
  EXPECT_TRUE(read.soundfontGainKnown);
  EXPECT_EQ(read.soundfontGain, levels.soundfontGain);
  EXPECT_EQ(read.presetGains, levels.presetGains);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file left beside it";

  struct Case {
    const char* what;
    void (*change)(host::SoundfontIdentity&);
  };
  const Case others[] = {
      {"another path", [](host::SoundfontIdentity& i) { i.path += "2"; }},
      {"another size", [](host::SoundfontIdentity& i) { ++i.size_bytes; }},
      {"another time", [](host::SoundfontIdentity& i) { i.mtime_ns += 1; }},
      {"another meter rate", [](host::SoundfontIdentity& i) { i.meterRate_hz = 22050; }},
  };
  for (const Case& c : others) {
    // A new copy for each case, so that a single field differs from the identity in the file.
    host::SoundfontIdentity other = identity;
    c.change(other);
    EXPECT_FALSE(host::readSynthLevels(file.string(), other, read)) << c.what;
    // In the first round read still holds the levels of the good read above, so this shows that a
    // refused read empties what it was given.
    EXPECT_TRUE(read.presetGains.empty() && !read.soundfontGainKnown) << c.what;
  }
}

// The identity follows the file: a soundfont rewritten is another one, and a link names its target.
TEST_F(SynthLevelCache, IdentityFollowsTheFileThroughLinks) {
  fs::path link = root / "default.sf2";
  fs::create_symlink(soundfont, link);
  host::SoundfontIdentity viaLink;
  ASSERT_TRUE(host::soundfontIdentity(link.string(), 24000, viaLink));
  EXPECT_EQ(viaLink.path, identity.path);
  EXPECT_EQ(host::synthLevelCacheFile(viaLink), host::synthLevelCacheFile(identity));
  // The file grows from 12 to 21 bytes, so its size differs even if both writes fall within one
  // tick of the file system's clock.
  writeText(soundfont, "RIFF....sfbk and more");
  host::SoundfontIdentity changed;
  ASSERT_TRUE(host::soundfontIdentity(soundfont.string(), 24000, changed));
  EXPECT_NE(changed.size_bytes, identity.size_bytes);
  EXPECT_FALSE(host::soundfontIdentity((root / "missing.sf2").string(), 24000, changed));
}

TEST_F(SynthLevelCache, DamagedOrForeignFilesAreNotTaken) {
  fs::path file = root / "levels.txt";
  std::string error;
  ASSERT_TRUE(host::writeSynthLevels(file.string(), identity, levels, error)) << error;
  const std::string good = readText(file);
  // The head ends before the soundfont's gain and keeps the lines that match the identity, so a
  // case built on it is refused for the line it adds and not as another soundfont's file.
  const std::string head = good.substr(0, good.find("soundfont-gain"));
  struct Case {
    const char* what;
    std::string text;
  };
  // Gains are hexadecimal floats: 0x1p+0 is 1 and 0x1p+1 is 2. The last text states its length, 13
  // bytes, because it holds a zero byte, where a plain C string would end.
  const Case cases[] = {
      {"empty", ""},
      {"cut short in a line", good.substr(0, good.size() - 3)},
      {"cut short in the head", good.substr(0, head.size() / 2)},
      {"another program's", "[levels]\npiano=1\n"},
      {"an older meter's", "vantor synthesizer levels 1" + good.substr(good.find('\n'))},
      {"a gain that is no number", head + "preset 0 0 loud\n"},
      {"a gain out of range", head + "preset 0 0 -0x1p+0\n"},
      {"a gain not finite", head + "preset 0 0 nan\n"},
      {"a program out of range", head + "preset 0 128 0x1p+0\n"},
      {"a preset twice", head + "preset 0 1 0x1p+0\npreset 0 1 0x1p+1\n"},
      {"a line of another kind", head + "volume 0x1p+0\n"},
      {"words after the gain", head + "preset 0 1 0x1p+0 0x1p+0\n"},
      {"bytes that are no text", head + std::string("preset \0\xff\x01 1\n", 13)},
  };
  for (const Case& c : cases) {
    writeText(file, c.text);
    // Some cases have good lines before the bad one, so the checks also show that nothing read up
    // to that point is handed over.
    host::SoundfontLevels read;
    EXPECT_FALSE(host::readSynthLevels(file.string(), identity, read)) << c.what;
    EXPECT_TRUE(read.presetGains.empty() && !read.soundfontGainKnown) << c.what;
  }
}

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; nowhere without a home.
TEST_F(SynthLevelCache, FileLiesInTheUsersCacheFolder) {
  struct Case {
    // A null pointer stands for a variable that is not set, here and in home.
    const char* xdg;
    const char* home;
    std::string folder; // empty: no file
  };
  // The cases keep bare pointers into these strings, which therefore have to outlive the loop.
  const std::string home = (root / "home").string(), xdgHome = (root / "xdg").string();
  const Case cases[] = {
      {xdgHome.c_str(), home.c_str(), xdgHome + "/vantor/synth-levels"},
      {"relative/cache", home.c_str(), home + "/.cache/vantor/synth-levels"},
      {nullptr, home.c_str(), home + "/.cache/vantor/synth-levels"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    // Both changes last for one round of the loop and must be in place before the file's name is
    // asked for.
    testing_host::EnvironmentChange xdg("XDG_CACHE_HOME", c.xdg);
    testing_host::EnvironmentChange h("HOME", c.home);
    std::string file = host::synthLevelCacheFile(identity);
    EXPECT_EQ(c.folder.empty() ? "" : fs::path(file).parent_path().string(), c.folder) << (c.xdg ? c.xdg : "unset");
    if (!c.folder.empty()) {
      EXPECT_EQ(fs::path(file).extension(), ".txt");
    }
  }
}

// A folder that cannot be made, or a file that cannot be replaced, says why and leaves nothing.
TEST_F(SynthLevelCache, WriteThatCannotHappenSaysWhy) {
  // A plain file stands where the folder is needed, so the folder cannot be made; the message has
  // to name the path.
  writeText(root / "plain", "a file where a folder should be");
  std::string error;
  EXPECT_FALSE(host::writeSynthLevels((root / "plain" / "levels.txt").string(), identity, levels, error));
  EXPECT_NE(error.find("plain"), std::string::npos) << error;
  // A folder with something in it holds the file's name, so no file can be put in its place.
  fs::create_directories(root / "taken" / "levels.txt" / "inside");
  // Cleared so that the first failure's message cannot pass for the second's.
  error.clear();
  EXPECT_FALSE(host::writeSynthLevels((root / "taken" / "levels.txt").string(), identity, levels, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(root / "taken"), fs::directory_iterator()), 1)
      << "the temporary file is removed";
}

} // namespace
