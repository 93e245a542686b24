// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "dos_test_drive.h"
#include "pc/cpu/cpu.h"

namespace {

using namespace testing_dos;

std::string currentDirectoryOf(uint8_t dl) {
  char buffer[64] = "untouched";
  Registers r = dos(0x4700, buffer, 0, 0, dl);
  return r.carry ? "<error " + std::to_string(r.ax) + ">" : std::string(buffer);
}

int g_criticalErrors;
void countingFail(Registers& r) {
  ++g_criticalErrors;
  r.setAl(3);
}
void installCountingHandler() {
  g_criticalErrors = 0;
  Registers r;
  r.ax = 0x2524;
  r.vector = Vector{countingFail};
  callInterrupt(0x21, r);
}

TEST(DosStartTest, TheProgramStartsInCVantorWhenThatExists) {
  TemporaryDirectory with, without;
  with.makeDirectory("vantor");
  pc::buildMachine(configWithDriveC(with.path()));
  EXPECT_EQ(dos(0x1900).al(), 2);
  EXPECT_EQ(currentDirectoryOf(0), "VANTOR");
  pc::buildMachine(configWithDriveC(without.path()));
  EXPECT_EQ(currentDirectoryOf(3), "");
  pc::shutdownMachine();
}

class DosDrivesTest : public DosTest {};

TEST_F(DosDrivesTest, ChangeDirectoryStaysOnItsDriveAndKeepsOnePerDrive) {
  driveC.makeDirectory("MUSIC/CHORDS");
  pc::MachineConfig config = configWithDriveC(driveC.path());
  TemporaryDirectory driveD;
  driveD.makeDirectory("DATA");
  config.drives['D'] = driveD.path();
  pc::buildMachine(config);

  struct Case {
    const char* path;
    uint16_t error;
    const char* after; // C:'s directory afterwards
  };
  const Case cases[] = {
      {"C:\\MUSIC", 0, "MUSIC"},       {"chords", 0, "MUSIC\\CHORDS"}, {"..\\..\\..\\..", 0, ""},
      {"music/chords/.", 0, "MUSIC\\CHORDS"}, {"\\NOWHERE", 3, "MUSIC\\CHORDS"},
      {"C:\\MUSIC\\CHORDS\\..", 0, "MUSIC"}, {"Q:\\", 3, "MUSIC"},
  };
  for (const Case& c : cases) {
    Registers r = dosPath(0x3B00, c.path);
    EXPECT_EQ(r.carry ? r.ax : 0, c.error) << c.path;
    EXPECT_EQ(currentDirectoryOf(3), c.after) << c.path;
  }
  // Another drive's directory changes without making it current.
  EXPECT_FALSE(dosPath(0x3B00, "D:\\DATA").carry);
  EXPECT_EQ(dos(0x1900).al(), 2);
  EXPECT_EQ(currentDirectoryOf(4), "DATA");
  EXPECT_EQ(currentDirectoryOf(0), "MUSIC");
  EXPECT_EQ(currentDirectoryOf(17), "<error 15>"); // Q:
}

TEST_F(DosDrivesTest, SelectDriveTakesOnlyDrivesThatExist) {
  Registers r = dos(0x0E00, nullptr, 0, 0, 0); // A:, a drive even without its disk
  EXPECT_GE(r.al(), 5);
  EXPECT_EQ(dos(0x1900).al(), 0);
  dos(0x0E00, nullptr, 0, 0, 16); // Q: is not there
  EXPECT_EQ(dos(0x1900).al(), 0);
  dos(0x0E00, nullptr, 0, 0, 2);
  EXPECT_EQ(dos(0x1900).al(), 2);
}

TEST_F(DosDrivesTest, FreeSpaceOfAReadyDriveAMissingDiskAndAnUnknownDrive) {
  installCountingHandler();
  Registers c = dos(0x3600, nullptr, 0, 0, 3);
  EXPECT_EQ(c.cx, 512);
  EXPECT_GE(c.ax, 1);
  EXPECT_LE(c.ax, 64);
  EXPECT_GT(c.dx, 0);
  EXPECT_LE(c.bx, c.dx);
  EXPECT_EQ(g_criticalErrors, 0);

  EXPECT_EQ(dos(0x3600, nullptr, 0, 0, 1).ax, 0xFFFF); // A: without its disk
  EXPECT_EQ(g_criticalErrors, 1);
  EXPECT_EQ(dos(0x3600, nullptr, 0, 0, 4).ax, 0xFFFF); // D: is not there: no critical error
  EXPECT_EQ(g_criticalErrors, 1);
}

TEST(DosNoFloppyTest, WithoutAFloppyDriveAIsUnknown) {
  TemporaryDirectory c;
  pc::MachineConfig config = configWithDriveC(c.path());
  config.floppy = false;
  pc::buildMachine(config);
  installCountingHandler();
  EXPECT_EQ(dos(0x3600, nullptr, 0, 0, 1).ax, 0xFFFF);
  EXPECT_EQ(dosPath(0x4E00, "A:\\*.*", 0).ax, 3);
  EXPECT_EQ(g_criticalErrors, 0);
  dos(0x0E00, nullptr, 0, 0, 0);
  EXPECT_EQ(dos(0x1900).al(), 2);
  pc::shutdownMachine();
}

Registers disk(uint16_t ax, uint8_t dl) {
  Registers r;
  r.ax = ax;
  r.dx = dl;
  callInterrupt(0x13, r);
  return r;
}

TEST(BiosDiskTest, DriveTypesAndParametersWithAndWithoutTheFloppy) {
  struct Case {
    bool floppy;
    uint8_t drive;
    uint8_t type;       // function 15h
    uint8_t cmosType;   // function 08h, BL
    uint8_t driveCount; // function 08h, DL
  };
  const Case cases[] = {
      {true, 0, 2, 4, 1}, {true, 1, 0, 0, 1}, {false, 0, 0, 0, 0}, {false, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.floppy = c.floppy;
    pc::buildMachine(config);
    Registers type = disk(0x1500, c.drive);
    EXPECT_FALSE(type.carry);
    EXPECT_EQ(type.ah(), c.type) << c.floppy << int(c.drive);
    Registers params = disk(0x0800, c.drive);
    EXPECT_FALSE(params.carry);
    EXPECT_EQ(params.bl(), c.cmosType) << c.floppy << int(c.drive);
    EXPECT_EQ(params.dl(), c.driveCount) << c.floppy << int(c.drive);
  }
  pc::buildMachine(testing_pc::virtualConfig());
  // The drive is there, the disk is not: reading times out, and the status says so.
  Registers read = disk(0x0201, 0);
  EXPECT_TRUE(read.carry);
  EXPECT_EQ(read.ah(), 0x80);
  EXPECT_EQ(disk(0x0100, 0).ah(), 0x80);
  EXPECT_EQ(disk(0x1500, 0x80).ah(), 0); // no fixed disks
  pc::shutdownMachine();
}

} // namespace
