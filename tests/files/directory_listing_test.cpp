// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/directory_listing.h"
#include "files/paths.h"
#include "pc/dos_test_drive.h"

namespace {

using namespace testing_dos;
using Names = std::vector<std::string>;

class DirectoryListingTest : public DosTest {
protected:
  DirectoryListing listing{};
  char directory[PATH_BUFFER] = {};

  bool build(const char* dir, const char* filter = "CRD", bool filterOn = true, uint8_t sort = SORT_BY_NAME) {
    std::snprintf(directory, sizeof directory, "%s", dir);
    return buildDirectoryListing(listing, directory, filter, filterOn, sort);
  }
  Names names(uint16_t from, uint16_t count) const {
    Names all;
    for (uint16_t i = from; i < from + count; ++i) all.push_back(listing.entries[i].name);
    return all;
  }
  Names all() const { return names(0, listing.entryCount); }
  Names files() const { return names(listing.directoryCount, listing.fileCount); }
  Names drives() const { return names(listing.directoryCount + listing.fileCount, listing.driveCount); }
};

TEST_F(DirectoryListingTest, DirectoriesThenTheWantedFilesThenTheDrives) {
  for (const char* name : {"STANDARD.CRD", "JAZZ.CRD", "NOTES.TXT", "README", "Long file name.crd", "toolongname.crd"})
    driveC.write(std::string("VANTOR/") + name, "x");
  for (const char* name : {"ZED", "SUB", "ADIR", "DIR.CRD"}) driveC.makeDirectory(std::string("VANTOR/") + name);

  ASSERT_TRUE(build("C:\\Vantor"));
  EXPECT_STREQ(directory, "c:\\vantor");
  // Directory names keep the capitals DOS gives them, also one with the wanted extension.
  EXPECT_EQ(all(), (Names{".", "..", "ADIR", "DIR.CRD", "SUB", "ZED", "jazz.crd", "standard.crd", "A:", "C:"}));
  EXPECT_EQ(listing.directoryCount, 6);
  EXPECT_EQ(listing.fileCount, 2);
  EXPECT_EQ(listing.driveCount, 2);
  EXPECT_EQ(listing.entries[0].attribute, ENTRY_DIRECTORY);
  EXPECT_EQ(listing.entries[8].attribute, ENTRY_DRIVE);
  EXPECT_NE(listing.entries[6].attribute, ENTRY_DIRECTORY);
  // The listed directory stays the current one.
  char current[PATH_BUFFER];
  getCurrentDirectory(current);
  EXPECT_STREQ(current, "C:\\VANTOR");

  // The root has no "." and "..".
  ASSERT_TRUE(build("c:\\"));
  EXPECT_EQ(all(), (Names{"VANTOR", "A:", "C:"}));
  EXPECT_STREQ(directory, "c:\\");
}

TEST_F(DirectoryListingTest, TheFilterComparesTheExtensionAsDosSpellsIt) {
  for (const char* name : {"A.CRD", "B.TXT", "C", "D.CR"}) driveC.write(name, "x");
  struct Case {
    const char* filter;
    bool on;
    Names files;
  };
  const Case cases[] = {
      {"CRD", true, {"a.crd"}},
      {"crd", true, {}}, // byte for byte: DOS gives upper-case names
      {"", true, {"c"}}, // no extension
      {"CRD", false, {"a.crd", "b.txt", "c", "d.cr"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(build("c:\\", c.filter, c.on));
    EXPECT_EQ(files(), c.files) << c.filter << " " << c.on;
    EXPECT_EQ(listing.directoryCount, 0);
  }
}

TEST_F(DirectoryListingTest, SortOrdersOfTheFiles) {
  // Host names in this byte order are the order DOS finds them in: B.ABC, C.crd, a-b.crd, a.crd.
  for (const char* name : {"a.crd", "B.ABC", "C.crd", "a-b.crd"}) driveC.write(name, "x");
  struct Case {
    uint8_t sort;
    Names files;
  };
  const Case cases[] = {
      // The base is compared before the extension, so a.crd comes before a-b.crd.
      {SORT_BY_NAME, {"a.crd", "a-b.crd", "b.abc", "c.crd"}},
      {SORT_BY_EXTENSION, {"b.abc", "a.crd", "a-b.crd", "c.crd"}},
      {SORT_NONE, {"b.abc", "c.crd", "a-b.crd", "a.crd"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(build("c:\\", "", false, c.sort));
    EXPECT_EQ(files(), c.files) << int(c.sort);
  }
}

TEST_F(DirectoryListingTest, ASearchStopsAt970EntriesAndTheDrivesFollow) {
  for (int i = 0; i < 1000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "BIG/F%04d.CRD", 999 - i);
    driveC.write(name, "x");
  }
  ASSERT_TRUE(build("c:\\big", "CRD", true, SORT_BY_NAME));
  // "." and ".." and the first 968 files DOS found, sorted.
  EXPECT_EQ(listing.directoryCount + listing.fileCount, LISTING_ENTRY_LIMIT);
  EXPECT_EQ(listing.fileCount, 968);
  EXPECT_STREQ(listing.entries[2].name, "f0000.crd");
  EXPECT_STREQ(listing.entries[969].name, "f0967.crd");
  EXPECT_EQ(drives(), (Names{"A:", "C:"}));
  EXPECT_EQ(listing.entryCount, 972);
}

// A hostile host directory of 10,000 entries: names DOS cannot show, links out of the drive, to
// themselves and to nowhere, directories named like files, and 1,100 good names among them. The
// listing stays within its limits and shows only good names that are there.
TEST_F(DirectoryListingTest, AHostileDirectoryOfTenThousandEntriesListsOnlyWhatDosSees) {
  std::set<std::string> good;
  const fs::path dir = driveC / "HOSTILE";
  fs::create_directories(dir);
  for (int i = 0; i < 10000; ++i) {
    char name[64];
    switch (i % 10) {
    case 0: std::snprintf(name, sizeof name, "G%05d.CRD", i); good.insert(name); break;
    case 1: std::snprintf(name, sizeof name, "a very long name %d.crd", i); break;
    case 2: std::snprintf(name, sizeof name, "ni\xC3\xB1o\xE2\x99\xAA%d.crd", i); break;
    case 3: std::snprintf(name, sizeof name, "L%05d.CRD", i); fs::create_directory_symlink("/", dir / name); continue;
    case 4: std::snprintf(name, sizeof name, "S%05d.CRD", i); fs::create_symlink(dir / name, dir / name); continue;
    case 5: std::snprintf(name, sizeof name, "N%05d.CRD", i); fs::create_symlink("/nonexistent", dir / name); continue;
    case 6:
      if (i % 100 != 6) {
        std::snprintf(name, sizeof name, "with space%d.crd", i);
        break;
      }
      std::snprintf(name, sizeof name, "D%05d.CRD", i);
      fs::create_directory(dir / name);
      good.insert(name);
      continue;
    case 7: std::snprintf(name, sizeof name, "two.dots.%d.crd", i); break;
    case 8: std::snprintf(name, sizeof name, "tab\t%d.crd", i); break;
    default: std::snprintf(name, sizeof name, ".hidden%d.crd", i); break;
    }
    std::ofstream(dir / name) << "x";
  }
  ASSERT_TRUE(build("c:\\hostile", "CRD", true, SORT_BY_NAME));
  EXPECT_LE(listing.directoryCount + listing.fileCount, LISTING_ENTRY_LIMIT);
  EXPECT_EQ(listing.directoryCount, 100 + 2);
  EXPECT_EQ(listing.fileCount, LISTING_ENTRY_LIMIT - 102);
  for (uint16_t i = 0; i < listing.directoryCount + listing.fileCount; ++i) {
    std::string upper = listing.entries[i].name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "." || upper == "..") continue;
    EXPECT_TRUE(good.count(upper)) << listing.entries[i].name;
  }
  EXPECT_EQ(drives(), (Names{"A:", "C:"}));
}

TEST_F(DirectoryListingTest, EveryMappedDriveIsListedAndTheCurrentDriveStays) {
  TemporaryDirectory driveD, driveG;
  pc::MachineConfig config = configWithDriveC(driveC.path());
  config.drives['D'] = driveD.path();
  config.drives['G'] = driveG.path();
  config.floppy = false;
  pc::buildMachine(config);
  driveD.makeDirectory("MUSIC");
  ASSERT_TRUE(changeDirectory("d:\\music"));

  ASSERT_TRUE(build("c:\\"));
  EXPECT_EQ(drives(), (Names{"C:", "D:", "G:"}));
  char current[PATH_BUFFER];
  getCurrentDirectory(current);
  EXPECT_STREQ(current, "C:\\");
  ASSERT_TRUE(changeDirectory("d:"));
  getCurrentDirectory(current);
  EXPECT_STREQ(current, "D:\\MUSIC");
}

TEST_F(DirectoryListingTest, ADirectoryThatCannotBeEnteredLeavesEverythingAsItWas) {
  driveC.write("VANTOR/A.CRD", "x");
  ASSERT_TRUE(build("c:\\vantor"));
  const Names before = all();
  for (const char* where : {"c:\\nowhere", "a:", "a:\\", "q:\\"}) {
    EXPECT_FALSE(build(where)) << where;
    EXPECT_STREQ(directory, where);
    EXPECT_EQ(all(), before) << where;
    char current[PATH_BUFFER];
    getCurrentDirectory(current);
    EXPECT_STREQ(current, "C:\\VANTOR") << where;
  }
}

TEST(MatchScore, OneBitPerAgreeingPositionFromBit31) {
  struct Case {
    const char* a;
    const char* b;
    uint32_t score;
  };
  const Case cases[] = {
      {"sta", "standard.crd", 0xE0000000},
      {"standard.crd", "sta", 0xE0000000},
      {"jazz.crd", "standard.crd", 0x03000000}, // "rd" at positions 6 and 7
      {"xta", "standard.crd", 0x60000000}, // a later agreement counts after a difference
      {"s", "SUB", 0x00000000},            // case matters
      {"", "standard.crd", 0},
      {"a.crd", "a.crd", 0xF8000000},
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz0123456789", 0xFFFFFFFF},
      {"abcdefghijklmnopqrstuvwxyz012345X", "abcdefghijklmnopqrstuvwxyz012345", 0xFFFFFFFF},
      {"abcdefghijklmnopqrstuvwxyz01234X", "abcdefghijklmnopqrstuvwxyz01234Y", 0xFFFFFFFE},
  };
  for (const Case& c : cases) EXPECT_EQ(matchScore(c.a, c.b), c.score) << c.a << " / " << c.b;
}

} // namespace
