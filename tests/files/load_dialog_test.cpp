// SPDX-License-Identifier: GPL-2.0-or-later
// The Load dialog as a user meets it: keys and clicks given while it runs, what it lists read
// back from the screen, the path it returns, and where the browsing leaves the current directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_dialog_fixture.h"
#include "files/load_dialog.h"
#include "files/paths.h"
#include "shell/startup.h"

namespace {

using file_dialog_test::FileDialogTest;
namespace fs = std::filesystem;

// The window (223, 137)-(417, 391): the directory field's text at (240, 170), the file name's at
// (240, 196), the list's rows at x 240 from row 225, 16 rows apart.
constexpr int FIELD_TEXT_X = 240;
constexpr int DIRECTORY_TEXT_ROW = 170;
constexpr int NAME_TEXT_ROW = 196;
constexpr int DIRECTORY_FIELD_ROW = 177;
constexpr int NAME_FIELD_ROW = 203;
constexpr int LIST_ROW = 225;

std::string currentDirectory() {
  char text[PATH_BUFFER];
  getCurrentDirectory(text);
  return text;
}

class LoadDialogTest : public FileDialogTest {
protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    driveC.write("VANTOR/STANDARD.CRD", "s");
    driveC.write("VANTOR/JAZZ.CRD", "j");
    driveC.write("VANTOR/NOTES.TXT", "n");
    driveC.makeDirectory("VANTOR/SUB");
    std::strcpy(loadDirectory, "C:\\VANTOR");
    ASSERT_TRUE(changeDirectory("c:\\vantor"));
  }

  // The list's row i as the screen shows it: the selected row black on light blue.
  static ::testing::AssertionResult rowShows(const std::vector<uint8_t>& shot, int i, const char* text, bool selected) {
    return shotTextAt(shot, text, FIELD_TEXT_X, LIST_ROW + 16 * i, selected ? 0 : 1, selected ? 1 : 0);
  }
};

TEST_F(LoadDialogTest, KeysChooseFilesAndOpenDirectoriesAndDrives) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    bool chosen;
    const char* path;
    const char* current; // where the browsing left the current directory
  };
  const Case cases[] = {
      {"a letter jumps to the first file with it", {"j", "Enter"}, true, "c:\\vantor\\jazz.crd", "C:\\VANTOR"},
      {"small letters are files", {"s", "Enter"}, true, "c:\\vantor\\standard.crd", "C:\\VANTOR"},
      {"capitals are directories", {"S", "Enter", "Esc"}, false, "", "C:\\VANTOR\\SUB"},
      {"..", {"Down", "Enter", "Esc"}, false, "", "C:\\"},
      {"Esc", {"Esc"}, false, "", "C:\\VANTOR"},
      // The last entries are the drives, A: then C:; A: has no disk, so the directory comes again.
      {"A: without a disk", {"End", "Up", "Enter", "j", "Enter"}, true, "c:\\vantor\\jazz.crd", "C:\\VANTOR"},
      {"C:", {"End", "Enter", "V", "Enter", "s", "Enter"}, true, "c:\\vantor\\standard.crd", "C:\\VANTOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(changeDirectory("c:\\vantor"));
    const std::vector<uint8_t> before = planes();
    keys(c.keys);
    char path[PATH_BUFFER] = "";
    EXPECT_EQ(openLoadDialog(path, "", "CRD", true, SORT_BY_NAME), c.chosen);
    if (c.chosen) {
      EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(currentDirectory(), c.current);
    EXPECT_TRUE(planes() == before) << "the screen beneath comes back";
  }
}

TEST_F(LoadDialogTest, TheListShowsDirectoriesFilesAndDrivesAndATypedNameSelectsTheBestMatch) {
  std::vector<uint8_t> opened, typed, unmatched;
  Steps steps{{keep(opened), clickAt(300, NAME_FIELD_ROW), typing("sta"), press({"Enter"}), keep(typed),
               clickAt(300, NAME_FIELD_ROW), typing("qqq"), press({"Enter"}), keep(unmatched), press({"j"}),
               press({"Enter"})}};
  start(steps);
  char path[PATH_BUFFER];
  ASSERT_TRUE(openLoadDialog(path, "", "CRD", true, SORT_BY_NAME));
  EXPECT_STREQ(path, "c:\\vantor\\jazz.crd");

  EXPECT_TRUE(shotTextAt(opened, "c:\\vantor", FIELD_TEXT_X, DIRECTORY_TEXT_ROW, 1, 0));
  const char* rows[] = {".", "..", "SUB", "jazz.crd", "standard.crd", "A:", "C:"};
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(rowShows(opened, i, rows[i], i == 0)) << rows[i];

  EXPECT_TRUE(shotTextAt(typed, "standard.crd", FIELD_TEXT_X, NAME_TEXT_ROW, 1, 0));
  EXPECT_TRUE(rowShows(typed, 4, "standard.crd", true));
  EXPECT_TRUE(rowShows(typed, 0, ".", false));
  // Nothing agrees with qqq: the field is emptied and the first entry selected.
  EXPECT_TRUE(shotTextAt(unmatched, "qqq", FIELD_TEXT_X, NAME_TEXT_ROW, 0, 0)) << "the field is all black";
  EXPECT_TRUE(rowShows(unmatched, 0, ".", true));
}

TEST_F(LoadDialogTest, ADirectoryThatCannotBeEnteredListsTheOneBeforeIt) {
  std::vector<uint8_t> listed;
  Steps steps{{clickAt(300, DIRECTORY_FIELD_ROW), typing("c:\\nowhere"), press({"Enter"}), keep(listed),
               press({"j", "Enter"})}};
  start(steps);
  char path[PATH_BUFFER];
  ASSERT_TRUE(openLoadDialog(path, "", "CRD", true, SORT_BY_NAME));
  EXPECT_STREQ(path, "c:\\vantor\\jazz.crd");
  EXPECT_TRUE(shotTextAt(listed, "c:\\vantor", FIELD_TEXT_X, DIRECTORY_TEXT_ROW, 1, 0));
  EXPECT_TRUE(rowShows(listed, 3, "jazz.crd", false));
}

TEST_F(LoadDialogTest, ADirectoryRemovedWhileItIsListedGivesWayToTheProgramDirectory) {
  driveC.write("VANTOR/SUB/DEEP.CRD", "d");
  Steps steps{{[this] { fs::remove_all(driveC / "VANTOR/SUB"); }, press({"Enter"}), press({"j", "Enter"})}};
  start(steps);
  char path[PATH_BUFFER];
  // Enter on "." lists the vanished directory again: neither it nor the one before can be entered.
  ASSERT_TRUE(openLoadDialog(path, "c:\\vantor\\sub", "CRD", true, SORT_BY_NAME));
  EXPECT_STREQ(path, "c:\\vantor\\jazz.crd");
}

TEST_F(LoadDialogTest, WithNothingLeftToListTheDialogEndsAsCancel) {
  const std::vector<uint8_t> before = planes();
  Steps steps{{[this] { fs::remove_all(driveC / "VANTOR"); }, press({"Enter"})}};
  start(steps);
  char path[PATH_BUFFER];
  EXPECT_FALSE(openLoadDialog(path, "", "CRD", true, SORT_BY_NAME));
  EXPECT_TRUE(planes() == before);
}

TEST_F(LoadDialogTest, WithoutMemoryForTheListingNoWindowOpens) {
  testing_pc::takeAllDosMemory();
  const std::vector<uint8_t> before = planes();
  keys({"j", "Enter"});
  char path[PATH_BUFFER];
  EXPECT_FALSE(openLoadDialog(path, "", "CRD", true, SORT_BY_NAME));
  EXPECT_TRUE(planes() == before);
}

} // namespace
