// SPDX-License-Identifier: GPL-2.0-or-later
// The chord training's Load button as a user meets it: the Load dialog over the setup dialog,
// what it lists, a typed name, directories and drives, a good and a corrupted library, Cancel and
// Esc, all read back from screenshots; then the exercises that follow and the settings file.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>

#include "e2e/run_vantor.h"
#include "e2e/screen_text.h"
#include "graphics/palette.h"
#include "shell/configuration.h"

namespace {

using e2e::readLine;
using e2e::Shot;

uint32_t colourRgb(uint8_t colour) {
  auto eight = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  const uint8_t* c = PALETTE + 3 * colour;
  return eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}
const uint32_t BLACK = colourRgb(0), BLUE = colourRgb(1);

// Screen lines and columns of the Load dialog (223, 97)-(417, 351): the two fields, the list's
// rows 16 lines apart, the Cancel button.
constexpr int DIRECTORY_LINE = 130, NAME_LINE = 156, FIRST_ROW_LINE = 185;
constexpr int FIELD_X1 = 240, FIELD_X2 = 399, LIST_X2 = 343;
constexpr int NAME_FIELD_CLICK_LINE = 163;
// The setup dialog's "File:" field, and the message box's text.
constexpr int FILE_LINE = 264, FILE_X1 = 238, FILE_X2 = 390;
constexpr int MESSAGE_LINE = 216;
constexpr int RESULT_LINE = 420;

struct Session {
  e2e::TempDrive drive;
  e2e::RunResult result;
  std::map<std::string, Shot> shots;

  Session() {
    e2e::writeFile(drive.vantorDir() + "/JAZZ.CRD", e2e::crdFile({{"jz7", {0, 4, 7, 10}}}, "Jazz chords"));
    e2e::writeFile(drive.vantorDir() + "/BROKEN.CRD", std::string("\x0E\x45\x54\x0E", 4) + std::string(42, '\1'));
    e2e::writeFile(drive.vantorDir() + "/NOTES.TXT", "not a library");
    std::filesystem::create_directory(drive.vantorDir() + "/SUB");
    e2e::writeFile(drive.vantorDir() + "/SUB/DEEP.CRD", e2e::crdFile({{"deep", {0, 7}}}));
  }

  // `shot NAME` lines become screenshots kept by name, taken with the pointer out of the way.
  void run(const std::string& script) {
    result = e2e::runWithShots(drive, script, {"--opl", "none"}, shots, "move 600 450\nwait 100ms\n");
  }

  // The list's rows as shown: the selected one black on blue, the others blue on black.
  std::vector<std::string> rows(const std::string& name) {
    std::vector<std::string> out;
    for (int i = 0; i < 7; ++i) {
      int line = FIRST_ROW_LINE + 16 * i;
      // A cell's first column is background in every glyph of the font.
      bool selected = shots[name].at(FIELD_X1, line) == BLUE;
      std::string text = readLine(shots[name], line, selected ? BLACK : BLUE, FIELD_X1, LIST_X2);
      out.push_back(selected ? "[" + text + "]" : text);
    }
    return out;
  }
  std::string directoryField(const std::string& name) { return readLine(shots[name], DIRECTORY_LINE, BLUE, FIELD_X1, FIELD_X2); }
  std::string nameField(const std::string& name) { return readLine(shots[name], NAME_LINE, BLUE, FIELD_X1, FIELD_X2); }
  std::string fileField(const std::string& name) { return readLine(shots[name], FILE_LINE, BLUE, FILE_X1, FILE_X2); }
  std::string savedLibraryPath() {
    std::string cfg = e2e::readFile(drive.vantorDir() + "/VANTOR.CFG");
    if (cfg.size() != sizeof(Configuration)) return "<no settings>";
    return cfg.c_str() + offsetof(Configuration, chordLibraryPath);
  }
};

// Pixels that differ between two screenshots, outside the rectangle given (screen coordinates).
int differences(const Shot& a, const Shot& b, int x1 = 0, int y1 = 0, int x2 = -1, int y2 = -1) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (!(x >= x1 && x <= x2 && y >= y1 && y <= y2)) n += a.at(x, y) != b.at(x, y);
  return n;
}

const std::string OPEN_SETUP = "wait 2s\nkey c\nwait 300ms\n";
const std::string OPEN_LOAD = "key l\nwait 500ms\n";

TEST(LoadDialogE2e, ATypedPrefixChoosesALibraryThatTheNextChordsComeFrom) {
  Session s;
  s.run(OPEN_SETUP + "shot setup\n" + OPEN_LOAD + "shot load\n" +
        "click 300 " + std::to_string(NAME_FIELD_CLICK_LINE) + "\nwait 200ms\ntype ja\nkey Enter\nwait 300ms\n"
        "shot typed\nkey Enter\nwait 500ms\nshot loaded\n"
        // Ok arms the training; a right click plays one chord; Enter answers it.
        "key Enter\nwait 500ms\nclick 320 200 right\nmove 600 470\nwait 5s\nkey Enter\nwait 1s\nshot played\n"
        "key Esc\nwait 2s\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;

  EXPECT_EQ(s.directoryField("load"), "c:\\vantor");
  EXPECT_EQ(s.rows("load"), (std::vector<std::string>{"[.]", "..", "SUB", "broken.crd", "jazz.crd", "standard.crd", "A:"}));
  EXPECT_EQ(s.nameField("load"), "");
  EXPECT_EQ(s.nameField("typed"), "jazz.crd");
  EXPECT_EQ(s.rows("typed")[4], "[jazz.crd]");

  EXPECT_EQ(s.fileField("setup"), "Standard Chords");
  EXPECT_EQ(s.fileField("loaded"), "Jazz chords");
  // Only the "File:" field differs from the screen before the Load dialog opened.
  EXPECT_EQ(differences(s.shots["setup"], s.shots["loaded"], 237, 262, 391, 282), 0);
  EXPECT_GT(differences(s.shots["setup"], s.shots["loaded"]), 0);

  // The one chord of the library, on some root.
  std::string verdict = readLine(s.shots["played"], RESULT_LINE);
  ASSERT_EQ(verdict.rfind("Right! ...It was ", 0), 0u) << verdict;
  EXPECT_EQ(verdict.substr(verdict.size() - 4), "jz7.") << verdict;
  EXPECT_EQ(s.savedLibraryPath(), "c:\\vantor\\jazz.crd");
}

TEST(LoadDialogE2e, ACorruptedFileIsSaidSoAndLeavesTheFieldEmpty) {
  Session s;
  // b jumps to broken.crd; the Enter that closes the message does not also mean Ok.
  s.run(OPEN_SETUP + "shot setup\n" + OPEN_LOAD + "key b\nwait 200ms\nkey Enter\nwait 500ms\nshot message\nkey Enter\nwait 500ms\n"
        "shot after\nkey Esc\nwait 300ms\nkey Enter\nwait 2s\nshot main\nkey Esc\nwait 2s\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(readLine(s.shots["message"], MESSAGE_LINE, BLACK, 212, 428), "File is corrupted!");
  EXPECT_EQ(s.fileField("after"), "");
  EXPECT_EQ(differences(s.shots["setup"], s.shots["after"], 237, 262, 391, 282), 0);
  EXPECT_EQ(readLine(s.shots["after"], 141 + 10 - 40, BLACK, 190, 450), "Start chord training");
  // Esc left the training disarmed: Enter on the main screen plays nothing.
  EXPECT_EQ(readLine(s.shots["main"], 210), "");
  EXPECT_EQ(s.savedLibraryPath(), "c:\\vantor\\standard.crd");
}

TEST(LoadDialogE2e, CancelAndEscChangeNothingAndTheScreenComesBack) {
  Session s;
  s.run(OPEN_SETUP + "shot before\n" + OPEN_LOAD + "key j\nkey Esc\nwait 300ms\nshot esc\n" + OPEN_LOAD +
        "key j\nclick 366 323\nwait 300ms\nshot cancel\nkey Esc\nwait 2s\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(differences(s.shots["before"], s.shots["esc"]), 0);
  EXPECT_EQ(differences(s.shots["before"], s.shots["cancel"]), 0);
  EXPECT_EQ(s.savedLibraryPath(), "c:\\vantor\\standard.crd");
}

TEST(LoadDialogE2e, EnterOpensDirectoriesAndDrivesAndADriveWithoutADiskListsThePreviousDirectory) {
  Session s;
  s.run(OPEN_SETUP + OPEN_LOAD + "key S\nkey Enter\nwait 500ms\nshot sub\nkey End\nkey Up\nkey Enter\nwait 500ms\n"
        "shot floppy\nkey d\nkey Enter\nwait 500ms\nshot loaded\n" + OPEN_LOAD + "shot again\nkey Esc\nwait 300ms\n"
        "key Esc\nwait 2s\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(s.directoryField("sub"), "c:\\vantor\\sub");
  EXPECT_EQ(s.rows("sub"), (std::vector<std::string>{"[.]", "..", "deep.crd", "A:", "C:", "", ""}));
  EXPECT_EQ(s.directoryField("floppy"), "c:\\vantor\\sub");
  EXPECT_EQ(s.rows("floppy")[2], "deep.crd");
  EXPECT_EQ(s.fileField("loaded"), "E2E chords");
  EXPECT_EQ(s.savedLibraryPath(), "c:\\vantor\\sub\\deep.crd");
  // The browsing left the current directory there, so Load opens there next time.
  EXPECT_EQ(s.directoryField("again"), "c:\\vantor\\sub");
}

} // namespace
