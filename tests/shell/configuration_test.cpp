// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "chords/chord_library.h"
#include "pc/dos_test_drive.h"
#include "shell/configuration.h"
#include "shell/startup.h"
#include "test_machine.h"
#include "training/training_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh PC whose drive C: is an empty temporary host directory, with the program's paths in
// its root as start-up would build them.
class ConfigurationTest : public testing_dos::DosTest {
protected:
  void SetUp() override {
    DosTest::SetUp();
    std::strcpy(startupPaths.configuration, "c:\\vantor.cfg");
    std::strcpy(startupPaths.standardChords, "c:\\standard.crd");
    std::strcpy(DEFAULT_CONFIGURATION.chordLibraryPath, startupPaths.standardChords);
    std::memset(&configuration, 0xA5, sizeof configuration);
    std::memset(static_cast<void*>(&trainingSettings), 0xA5, sizeof trainingSettings);
  }
  void putFile(const std::string& name, const Bytes& bytes) { driveC.write(name, bytes); }
  Bytes hostFile(const std::string& name) { return driveC.readAnyCase(name); }
};

// The bytes of a configuration unlike the defaults in every field, path "c:\jazz.crd".
Bytes handWrittenFile() {
  Bytes b = {2,    0,    9,    64,                 // device, answer mode, channel, velocity
             0x00, 0x00, 0x20, 0x40,               // 2.5 s per tone
             0x00, 0x00, 0xC0, 0x3F,               // 1.5 s per chord
             50,   90,   3,    4,    1,            // on-times, sequence lengths, arpeggio
             48,   36,   84,   47,   5,    19};    // ranges low, ranges high, bank, program
  b.resize(CONFIG_SIZE, 0xEE); // bytes after the path's terminator, kept as they were
  const char path[] = "c:\\jazz.crd";
  std::memcpy(b.data() + 23, path, sizeof path);
  return b;
}

void expectDefaultSettings() {
  const TrainingSettings& t = trainingSettings;
  EXPECT_EQ(t.answerMode, 1);
  EXPECT_EQ(t.outputDevice, 3);
  EXPECT_EQ(t.midiChannel, 0);
  EXPECT_EQ(t.velocity, 100);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(t.delaySeconds[k], 1.0f);
    EXPECT_EQ(t.onTimePercent[k], 80);
    EXPECT_EQ(t.sequenceLength[k], 1);
    EXPECT_EQ(t.rangeLow[k], 60);
  }
  EXPECT_EQ(t.rangeHigh[0], 72);
  EXPECT_EQ(t.rangeHigh[1], 65);
  EXPECT_EQ(t.arpeggio, 0);
  EXPECT_EQ(configuration.midiBank, 0);
  EXPECT_EQ(configuration.midiProgram, 0);
  EXPECT_STREQ(configuration.chordLibraryPath, "c:\\standard.crd");
}

TEST_F(ConfigurationTest, AFirstRunGetsTheDefaults) {
  loadConfiguration();
  expectDefaultSettings();
}

TEST_F(ConfigurationTest, AFileOfAnyOtherSizeIsIgnoredEntirely) {
  for (size_t size : {0, 102, 104}) {
    SCOPED_TRACE(size);
    Bytes file = handWrittenFile();
    file.resize(size, 0);
    putFile("vantor.cfg", file);
    std::memset(&configuration, 0xA5, sizeof configuration);
    loadConfiguration();
    expectDefaultSettings();
  }
}

TEST_F(ConfigurationTest, TheFileFillsTheRecordAndTheTrainingSettings) {
  putFile("vantor.cfg", handWrittenFile());
  loadConfiguration();
  const TrainingSettings& t = trainingSettings;
  EXPECT_EQ(t.outputDevice, 2);
  EXPECT_EQ(t.answerMode, 0);
  EXPECT_EQ(t.midiChannel, 9);
  EXPECT_EQ(t.velocity, 64);
  EXPECT_EQ(t.delaySeconds[0], 2.5f);
  EXPECT_EQ(t.delaySeconds[1], 1.5f);
  EXPECT_EQ(t.onTimePercent[0], 50);
  EXPECT_EQ(t.onTimePercent[1], 90);
  EXPECT_EQ(t.sequenceLength[0], 3);
  EXPECT_EQ(t.sequenceLength[1], 4);
  EXPECT_EQ(t.arpeggio, 1);
  EXPECT_EQ(t.rangeLow[0], 48);
  EXPECT_EQ(t.rangeLow[1], 36);
  EXPECT_EQ(t.rangeHigh[0], 84);
  EXPECT_EQ(t.rangeHigh[1], 47);
  EXPECT_EQ(configuration.midiBank, 5);
  EXPECT_EQ(configuration.midiProgram, 19);
  EXPECT_STREQ(configuration.chordLibraryPath, "c:\\jazz.crd");
}

TEST_F(ConfigurationTest, SavingWritesExactlyTheRecordsBytes) {
  putFile("vantor.cfg", handWrittenFile());
  loadConfiguration();
  std::strcpy(libraryPath, "c:\\jazz.crd");
  ASSERT_EQ(0, std::remove((driveC / "vantor.cfg").c_str()));
  saveConfiguration();
  EXPECT_EQ(hostFile("vantor.cfg"), handWrittenFile());

  // Settings changed during the run go back to their offsets; a shorter path keeps the bytes
  // after its terminator.
  trainingSettings.outputDevice = 4;
  trainingSettings.answerMode = 1;
  trainingSettings.delaySeconds[1] = 1.0f;
  trainingSettings.rangeHigh[1] = 127;
  configuration.midiProgram = 127;
  std::strcpy(libraryPath, "c:\\a.crd");
  saveConfiguration();
  Bytes expected = handWrittenFile();
  expected[0] = 4;
  expected[1] = 1;
  expected[8] = 0x00, expected[9] = 0x00, expected[10] = 0x80, expected[11] = 0x3F;
  expected[20] = 127;
  expected[22] = 127;
  const char path[] = "c:\\a.crd";
  std::memcpy(expected.data() + 23, path, sizeof path);
  EXPECT_EQ(hostFile("vantor.cfg"), expected);
}

TEST_F(ConfigurationTest, FieldsOutsideTheDialogsRangesAreBroughtBack) {
  struct Case {
    const char* field;
    int offset;
    uint8_t stored, loaded;
  };
  const Case cases[] = {
      {"answer mode", 1, 7, 1},          {"channel", 2, 16, 15},
      {"velocity", 3, 200, 127},         {"on-time of tones", 12, 101, 100},
      {"on-time of chords", 13, 255, 100}, {"intervals per exercise", 14, 0, 1},
      {"chords per exercise", 15, 6, 5}, {"arpeggio", 16, 2, 1},
      {"lowest note", 17, 128, 127},     {"lowest root", 18, 255, 127},
      {"highest note", 19, 200, 127},    {"highest root", 20, 130, 127},
      {"bank", 21, 128, 127},            {"program", 22, 255, 127},
      {"output device (start-up's)", 0, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Bytes file = handWrittenFile();
    file[c.offset] = c.stored;
    putFile("vantor.cfg", file);
    loadConfiguration();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&configuration)[c.offset], c.loaded);
  }
  putFile("vantor.cfg", handWrittenFile());
  loadConfiguration();
  EXPECT_EQ(trainingSettings.velocity, 64) << "a field in range is left alone";
}

TEST_F(ConfigurationTest, DelaysAreKeptBetweenZeroAndTenSeconds) {
  struct Case {
    float stored, loaded;
  };
  const Case cases[] = {
      {12.0f, 10.0f}, {-2.5f, 2.5f}, {0.0f, 0.0f}, {10.0f, 10.0f},
      {std::numeric_limits<float>::infinity(), 10.0f},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Bytes file = handWrittenFile();
    std::memcpy(file.data() + 4, &c.stored, 4);
    std::memcpy(file.data() + 8, &c.stored, 4);
    putFile("vantor.cfg", file);
    loadConfiguration();
    EXPECT_EQ(trainingSettings.delaySeconds[0], c.loaded);
    EXPECT_EQ(trainingSettings.delaySeconds[1], c.loaded);
  }
}

TEST_F(ConfigurationTest, ALibraryPathWithoutTerminatorIsDropped) {
  Bytes file = handWrittenFile();
  std::memset(file.data() + 23, 'x', PATH_BUFFER);
  putFile("vantor.cfg", file);
  loadConfiguration();
  EXPECT_EQ(configuration.chordLibraryPath[0], 0);
}

TEST_F(ConfigurationTest, AfterBothLibrariesFailedThePathIsEmptyAndTheNextStartFindsTheStandard) {
  putFile("vantor.cfg", handWrittenFile()); // names c:\jazz.crd, which is not there
  loadConfiguration();
  if (!loadStartupLibrary(configuration.chordLibraryPath))
    loadStartupLibrary(startupPaths.standardChords);
  saveConfiguration();
  const Bytes saved = hostFile("vantor.cfg");
  ASSERT_EQ(saved.size(), static_cast<size_t>(CONFIG_SIZE));
  EXPECT_EQ(saved[23], 0);

  Bytes standard = {0x0D, 0x45, 0x54, 0x0E, 'S', 't', 'd'};
  standard.resize(24, 0);
  standard.push_back(1);
  standard.resize(CRD_HEADER_SIZE + CHORD_RECORD_SIZE, 0);
  putFile("standard.crd", standard);
  loadConfiguration();
  const bool first = loadStartupLibrary(configuration.chordLibraryPath);
  EXPECT_FALSE(first);
  EXPECT_TRUE(loadStartupLibrary(startupPaths.standardChords));
  EXPECT_STREQ(chordLibrary.groupName, "Std");
  saveConfiguration();
  const std::string savedPath(reinterpret_cast<const char*>(hostFile("vantor.cfg").data()) + 23);
  EXPECT_EQ(savedPath, "c:\\standard.crd");
}

} // namespace
