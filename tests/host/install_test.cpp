// SPDX-License-Identifier: GPL-2.0-or-later
// `cmake --install` into a prefix of its own: the layout a desktop expects, and the installed
// program starting on its own data files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "host/options.h"
#include "host/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using testing_host::EnvironmentChange;
using testing_host::haveCommand;

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(Install, LaysOutTheDesktopFilesAndTheInstalledProgramStartsOnItsOwnData) {
  e2e::TempDrive prefix(false);
  const std::string p = prefix.root + "/usr";
  ASSERT_EQ(run(std::string(VANTOR_CMAKE) + " --install " + VANTOR_BUILD_DIR + " --prefix " + p), 0);
  const std::string id = "org.vantor.Vantor";
  std::vector<std::string> expected = {
      "bin/vantor", "share/vantor/VANTOR.DAT", "share/vantor/STANDARD.CRD", "share/vantor/PIANO.SBI",
      "share/vantor/STRINGS.SBI", "share/vantor/PIANO.SND", "share/vantor/STRINGS.SND", "share/applications/" + id + ".desktop", "share/metainfo/" + id + ".metainfo.xml",
      "share/man/man6/vantor.6"};
  for (int size : {32, 48, 64, 128, 256}) {
    std::string n = std::to_string(size);
    expected.push_back("share/icons/hicolor/" + n + "x" + n + "/apps/" + id + ".png");
  }
  for (const std::string& file : expected) EXPECT_TRUE(fs::is_regular_file(p + "/" + file)) << file;
  EXPECT_NE(e2e::readFile(p + "/share/applications/" + id + ".desktop").find("Categories=Education;Music;"),
            std::string::npos);
  if (haveCommand("appstreamcli")) {
    EXPECT_EQ(run("appstreamcli validate --no-net " + p + "/share/metainfo/" + id + ".metainfo.xml"), 0);
  }
  if (haveCommand("desktop-file-validate")) {
    EXPECT_EQ(run("desktop-file-validate " + p + "/share/applications/" + id + ".desktop"), 0);
  }
  // The manual page describes every option --help lists, each dash escaped as roff writes it.
  const std::string manual = e2e::readFile(p + "/share/man/man6/vantor.6");
  const std::string usage = host::usageText();
  for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at)) {
    std::string option = "--", roff = "\\-\\-";
    for (at += 2; at < usage.size() && (std::islower(static_cast<unsigned char>(usage[at])) || usage[at] == '-'); ++at) {
      option += usage[at];
      roff += usage[at] == '-' ? std::string("\\-") : std::string(1, usage[at]);
    }
    EXPECT_NE(manual.find(roff), std::string::npos) << option << " is not in the manual page";
  }

  // The installed program finds its data in share/vantor: a chord library changed there is the
  // one the first run copies into the default drive C:.
  std::string crd = e2e::readFile(p + "/share/vantor/STANDARD.CRD");
  crd[4] = 'I';
  e2e::writeFile(p + "/share/vantor/STANDARD.CRD", crd);
  EnvironmentChange home("HOME", prefix.root.c_str());
  EnvironmentChange xdg("XDG_DATA_HOME", nullptr);
  e2e::writeFile(prefix.root + "/quit.txt", "wait 2s\nquit\n");
  std::string command = p + "/bin/vantor --headless --virtual-time --script " + prefix.root + "/quit.txt";
  EXPECT_EQ(run(command), 0) << command;
  const std::string driveC = prefix.root + "/.local/share/vantor/drive_c/VANTOR";
  EXPECT_EQ(e2e::readFile(driveC + "/STANDARD.CRD"), crd);
  EXPECT_EQ(fs::file_size(driveC + "/VANTOR.CFG"), 103u) << "the program ran and saved its settings";
}

} // namespace
