// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/paths.h"
#include "pc/cpu/cpu.h"
#include "pc/dos_test_drive.h"

namespace {

using namespace testing_dos;

TEST(BuildPathTest, JoinsForcesTheExtensionAndLowerCases) {
  struct Case {
    const char* directory;
    const char* name;
    const char* extension;
    bool force;
    const char* path;
    const char* nameAfter;
  };
  const Case cases[] = {
      {"C:\\MUSIC", "Major Tr", "crd", true, "c:\\music\\major tr.crd", "Major Tr.crd"},
      {"C:\\MUSIC", "a.b.c", "crd", true, "c:\\music\\a.crd", "a.crd"},
      {"c:\\", "STANDARD.CRD", "", false, "c:\\standard.crd", "STANDARD.CRD"},
      {"C:\\VANTOR", "NAME", "cr", true, "c:\\vantor\\name.cr", "NAME.cr"},
      {"C:\\VANTOR", "NAME", "CRDX", true, "c:\\vantor\\name.crd", "NAME.CRD"},
      {"C:\\VANTOR", "x.y", "", false, "c:\\vantor\\x.y", "x.y"},
      {"C:\\VANTOR\\", "\x8E", "", false, "c:\\vantor\\\x84", "\x8E"},
  };
  for (const Case& c : cases) {
    char output[PATH_BUFFER];
    char name[PATH_BUFFER];
    std::strcpy(name, c.name);
    EXPECT_TRUE(buildPath(output, c.directory, name, c.extension, c.force)) << c.name;
    EXPECT_STREQ(output, c.path);
    EXPECT_STREQ(name, c.nameAfter);
  }
}

TEST(BuildPathTest, APathThatWouldNotFitIsRefusedNotCut) {
  std::string directory = "C:\\" + std::string(70, 'D');
  char output[PATH_BUFFER];
  char name[PATH_BUFFER] = "LIBRARY";
  EXPECT_FALSE(buildPath(output, directory.c_str(), name, "crd", true));
  EXPECT_STREQ(output, "");
  EXPECT_STREQ(name, "LIBRARY");
  // 79 characters still fit.
  std::string fits = "C:\\" + std::string(64, 'D');
  EXPECT_TRUE(buildPath(output, fits.c_str(), name, "crd", true));
  EXPECT_EQ(std::strlen(output), 79u);
}

class PathsTest : public DosTest {};

int g_programHandlerCalls;
void programHandler(Registers& r) {
  ++g_programHandlerCalls;
  r.setAl(3);
}

TEST_F(PathsTest, DriveReadyAnswersWithoutBotheringTheProgramsHandler) {
  Registers set;
  set.ax = 0x2524;
  set.vector = Vector{programHandler};
  callInterrupt(0x21, set);
  g_programHandlerCalls = 0;
  EXPECT_TRUE(driveReady(2));
  EXPECT_FALSE(driveReady(0)); // A: has no disk
  EXPECT_TRUE(driveReady(3));  // D: is unknown: the request says so itself
  EXPECT_EQ(g_programHandlerCalls, 0);
  EXPECT_EQ(pc::getVector(0x24).handler, programHandler);
}

TEST_F(PathsTest, CurrentDirectoryWithItsDrive) {
  driveC.makeDirectory("MUSIC/CHORDS");
  char output[PATH_BUFFER];
  getCurrentDirectory(output);
  EXPECT_STREQ(output, "C:\\");
  ASSERT_TRUE(changeDirectory("c:\\music\\chords"));
  getCurrentDirectory(output);
  EXPECT_STREQ(output, "C:\\MUSIC\\CHORDS");
  EXPECT_TRUE(changeDirectory(".."));
  getCurrentDirectory(output);
  EXPECT_STREQ(output, "C:\\MUSIC");
  EXPECT_FALSE(changeDirectory("NOWHERE"));
  getCurrentDirectory(output);
  EXPECT_STREQ(output, "C:\\MUSIC");
}

TEST_F(PathsTest, ChangeDirectoryWithADriveLetter) {
  driveC.makeDirectory("MUSIC");
  TemporaryDirectory floppy, driveD;
  pc::MachineConfig config = configWithDriveC(driveC.path());
  config.drives['D'] = driveD.path();
  pc::buildMachine(config);
  auto current = [] {
    char output[PATH_BUFFER];
    getCurrentDirectory(output);
    return std::string(output);
  };

  EXPECT_TRUE(changeDirectory("D:"));
  EXPECT_EQ(current(), "D:\\");
  // A lower-case drive letter selects the drive before the directory changes on it.
  EXPECT_TRUE(changeDirectory("c:\\music"));
  EXPECT_EQ(current(), "C:\\MUSIC");
  // A: without its disk: false, and C: stays current.
  EXPECT_FALSE(changeDirectory("a:"));
  EXPECT_EQ(current(), "C:\\MUSIC");
  // A drive DOS does not have is not selected, and that is no success.
  EXPECT_FALSE(changeDirectory("q:"));
  EXPECT_FALSE(changeDirectory("1:"));
  EXPECT_EQ(current(), "C:\\MUSIC");

  // With a disk in A: (a directory mapped there) the drive is selected.
  config.drives['A'] = floppy.path();
  pc::buildMachine(config);
  EXPECT_TRUE(changeDirectory("a:"));
  EXPECT_EQ(current(), "A:\\");
}

} // namespace
