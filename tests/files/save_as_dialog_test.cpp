// SPDX-License-Identifier: GPL-2.0-or-later
// The Save As dialog and the message box, as a user meets them: keys and clicks given while they
// run, the fields and texts read back from the screen, the screen beneath restored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "file_dialog_fixture.h"
#include "files/file_io.h"
#include "files/message_box.h"
#include "files/save_as_dialog.h"
#include "machine/keyboard.h"
#include "ui/text_edit.h"

namespace {

using file_dialog_test::FileDialogTest;
namespace fs = std::filesystem;

// The Save As window (200, 196)-(440, 332): the directory field's text at (228, 239), the name
// field's at (228, 265), Ok and Cancel on row 292.
constexpr int FIELD_TEXT_X = 228;
constexpr int DIRECTORY_TEXT_ROW = 239;
constexpr int NAME_TEXT_ROW = 265;
constexpr int DIRECTORY_FIELD_ROW = 246;
constexpr int NAME_FIELD_ROW = 272;
constexpr int CANCEL_X = 370, BUTTON_ROW = 305;
// The message box (210, 226)-(430, 302) with its text on row 256.
constexpr int MESSAGE_ROW = 256;

int centredX(const char* text) { return 210 + (220 - 8 * static_cast<int>(std::strlen(text))) / 2; }

class SaveAsDialogTest : public FileDialogTest {
protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    driveC.makeDirectory("VANTOR");
  }
};

TEST_F(SaveAsDialogTest, TheChoiceAndThePathBuiltFromTheFields) {
  struct Case {
    const char* what;
    const char* proposed;
    const char* directory;
    std::vector<std::string> keys;
    bool ok;
    const char* path;
  };
  const Case cases[] = {
      {"the proposed name", "Major Triads", "C:\\VANTOR", {"Enter"}, true, "c:\\vantor\\major_tr.crd"},
      {"the Ok hotkey", "Jazz", "c:\\vantor", {"O"}, true, "c:\\vantor\\jazz.crd"},
      {"Esc", "Jazz", "c:\\vantor", {"Esc"}, false, "c:\\vantor\\jazz.crd"},
      {"the Cancel hotkey", "Jazz", "c:\\vantor", {"c"}, false, "c:\\vantor\\jazz.crd"},
      {"the current directory", "a b c", "", {"Enter"}, true, "c:\\a_b_c.crd"},
      // With no name the field is edited at once; the extension is forced whatever was typed.
      {"a typed extension", "", "c:\\vantor", {"s", "o", "n", "g", ".", "t", "x", "t", "Enter", "Enter"}, true,
       "c:\\vantor\\song.crd"},
      {"Esc on the empty name", "", "c:\\vantor", {"Esc", "Esc"}, false, "c:\\vantor\\.crd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    keys(c.keys);
    char path[PATH_BUFFER] = "unchanged";
    EXPECT_EQ(openSaveAsDialog(path, c.proposed, c.directory, "crd"), c.ok);
    EXPECT_STREQ(path, c.path);
  }
}

TEST_F(SaveAsDialogTest, TheFieldsShowTheDirectoryAndTheProposedNameAndTheScreenComesBack) {
  const std::vector<uint8_t> before = planes();
  std::vector<uint8_t> open;
  Steps steps{{keep(open), press({"Enter"})}};
  start(steps);
  char path[PATH_BUFFER];
  EXPECT_TRUE(openSaveAsDialog(path, "Major Triads", "C:\\VANTOR", "crd"));
  EXPECT_TRUE(shotTextAt(open, "c:\\vantor", FIELD_TEXT_X, DIRECTORY_TEXT_ROW, 1, 0));
  EXPECT_TRUE(shotTextAt(open, "major_tr", FIELD_TEXT_X, NAME_TEXT_ROW, 1, 0));
  EXPECT_TRUE(planes() == before);
}

TEST_F(SaveAsDialogTest, ANameEditedToEmptyNamesNoFileAndNothingIsWritten) {
  // A click in the name field, Esc empties it, Enter ends the edit, Enter is Ok.
  Steps steps{{clickAt(300, NAME_FIELD_ROW), press({"Esc"}), press({"Enter"}), press({"Enter"})}};
  start(steps);
  char path[PATH_BUFFER];
  EXPECT_TRUE(openSaveAsDialog(path, "Jazz", "c:\\vantor", "crd"));
  EXPECT_STREQ(path, "c:\\vantor\\.crd");
  EXPECT_EQ(writeLibraryFile(path), 3); // "Path not found"
  EXPECT_TRUE(driveC.names() == std::vector<std::string>{"VANTOR"});
  EXPECT_TRUE(fs::is_empty(driveC / "VANTOR"));
}

TEST_F(SaveAsDialogTest, ADirectoryWithoutADriveLetterIsDriveNotReady) {
  newLibrary();
  std::vector<uint8_t> message;
  Steps steps{{clickAt(300, DIRECTORY_FIELD_ROW), typing("vantor"), press({"Enter"}), press({"Enter"}),
               keep(message), press({"Enter"})}};
  start(steps);
  char path[PATH_BUFFER];
  ASSERT_TRUE(openSaveAsDialog(path, "Jazz", "c:\\vantor", "crd"));
  EXPECT_STREQ(path, "vantor\\jazz.crd");
  EXPECT_EQ(saveLibraryFile(path), FILE_RESULT_NO_DRIVE);
  EXPECT_TRUE(shotTextAt(message, "Drive not ready", centredX("Drive not ready"), MESSAGE_ROW, 0, 7));
  EXPECT_TRUE(fs::is_empty(driveC / "VANTOR"));
}

TEST_F(SaveAsDialogTest, CancelByMouseBuildsThePathAllTheSame) {
  Steps steps{{clickAt(CANCEL_X, BUTTON_ROW)}};
  start(steps);
  char path[PATH_BUFFER];
  EXPECT_FALSE(openSaveAsDialog(path, "Jazz", "c:\\vantor", "crd"));
  EXPECT_STREQ(path, "c:\\vantor\\jazz.crd");
}

TEST_F(SaveAsDialogTest, ALongTypedNameIsCutAsDosCutsItAndOverwritesThatFileInPlace) {
  driveC.write("VANTOR/mylongna.crd", "the old library");
  newLibrary();
  keys({"m", "y", "l", "o", "n", "g", "n", "a", "m", "e", "Enter", "Enter"});
  char path[PATH_BUFFER];
  ASSERT_TRUE(openSaveAsDialog(path, "", "c:\\vantor", "crd"));
  EXPECT_STREQ(path, "c:\\vantor\\mylongname.crd");
  EXPECT_EQ(saveLibraryFile(path), 0);
  // The host file of that DOS name gets the new library; no second file, no temporary left.
  EXPECT_EQ(driveC.read("VANTOR/mylongna.crd").size(), 46u);
  EXPECT_EQ(fs::directory_iterator(driveC / "VANTOR")->path().filename(), "mylongna.crd");
  EXPECT_EQ(std::distance(fs::directory_iterator(driveC / "VANTOR"), fs::directory_iterator()), 1);
}

class MessageBoxTest : public FileDialogTest {};

TEST_F(MessageBoxTest, OnlyAKeyPressedAfterItOpenedClosesItAndThatKeyIsTaken) {
  const std::vector<uint8_t> before = planes();
  keys({"x", "Enter"}); // typed before the box opened
  std::vector<uint8_t> open;
  Steps steps{{keep(open), press({"Enter"})}};
  start(steps);
  const pc::TimeNs opened = pc::machineTime();
  showMessageBox("%s", "File is corrupted!");
  EXPECT_GE(pc::machineTime() - opened, 400 * pc::NS_PER_MS) << "closed by a key typed before it opened";
  EXPECT_TRUE(shotTextAt(open, "File is corrupted!", centredX("File is corrupted!"), MESSAGE_ROW, 0, 7));
  EXPECT_TRUE(planes() == before);
  // The Enter that closed the box is not left for the dialog beneath.
  EXPECT_EQ(keyAvailable(), 0);
  EXPECT_EQ(lastKeyChar, 0);
}

TEST_F(MessageBoxTest, AClickClosesItAndTextIsShownLiterally) {
  const std::vector<uint8_t> before = planes();
  std::vector<uint8_t> open;
  Steps steps{{keep(open), clickAt(100, 100)}};
  start(steps);
  showMessageBox("%s", "100% %d");
  EXPECT_TRUE(shotTextAt(open, "100% %d", centredX("100% %d"), MESSAGE_ROW, 0, 7));
  EXPECT_TRUE(planes() == before);
  EXPECT_EQ(takePressed(), 0) << "the click that closed the box is not seen again";
}

} // namespace
