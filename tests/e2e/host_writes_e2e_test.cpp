// SPDX-License-Identifier: GPL-2.0-or-later
// The files the host itself replaces — the data files --install copies, a script's screenshot,
// the --stats page — each reach the disk under a temporary name before the rename that puts them
// in place, so a power loss leaves the old file or the whole new one, never an empty one.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/run_vantor.h"

namespace {

namespace fs = std::filesystem;

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

// The renames of a "NAME.part" in an strace log (-y) that no fsync of that file came before.
std::vector<std::string> renamesBeforeTheirSync(const std::string& log, std::set<std::string>& renamed) {
  std::set<std::string> synced;
  std::vector<std::string> unsynced;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    size_t call = line.find("fsync(");
    if (call != std::string::npos) {
      size_t open = line.find('<', call), close = line.find('>', open);
      if (open != std::string::npos && close != std::string::npos)
        synced.insert(baseName(line.substr(open + 1, close - open - 1)));
      continue;
    }
    if (line.find("rename") == std::string::npos || line.find(" = 0") == std::string::npos) continue;
    size_t quote = line.find('"'), end = line.find('"', quote + 1);
    if (quote == std::string::npos || end == std::string::npos) continue;
    std::string from = baseName(line.substr(quote + 1, end - quote - 1));
    if (from.size() < 5 || from.compare(from.size() - 5, 5, ".part") != 0) continue;
    renamed.insert(from);
    if (!synced.count(from)) unsynced.push_back(from);
  }
  return unsynced;
}

TEST(HostWritesE2e, EveryFileTheHostReplacesIsOnTheDiskBeforeItsRename) {
  const bool traced = fs::exists("/usr/bin/strace") &&
                      std::system("strace -f -qq -e trace=fsync -o /dev/null true >/dev/null 2>&1") == 0;
  if (!traced) GTEST_SKIP() << "strace cannot trace here";
  e2e::TempDrive drive(false);
  const std::string trace = drive.root + "/writes.trace";
  const std::vector<std::string> tracer = {"strace", "-f", "-qq", "-y", "-e",
                                           "trace=fsync,fdatasync,rename,renameat,renameat2", "-o", trace};
  e2e::writeFile(drive.root + "/script.txt", "wait 1s\nshot " + drive.root + "/screen.png\nquit\n");
  e2e::RunResult run = e2e::runVantor({"--headless", "--virtual-time", "--drive", drive.driveOption(), "--install",
                                       "--script", drive.root + "/script.txt"},
                                      tracer);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::set<std::string> renamed;
  EXPECT_EQ(renamesBeforeTheirSync(e2e::readFile(trace), renamed), std::vector<std::string>{});
  EXPECT_TRUE(renamed.count("PIANO.SND.part")) << "the data files were copied";
  EXPECT_TRUE(renamed.count("screen.png.part")) << "the screenshot was written";

  // The page replaces the old one whole: a second name for the old page still shows it.
  e2e::writeFile(drive.vantorDir() + "/JOURNAL.TXT",
                 "date\ttime\tsession\tseed\texercise\tkind\tdevice\tmode\tnotes\tasked\tanswered\tverdicts\tright\twrong\r\n"
                 "2026-01-01\t12:00:00\t20260101-120000\t1\t1\tintervals\tfm\tkeyboard\tc5 e5\t+4\t4\tR\t1\t0\r\n");
  const std::string page = drive.root + "/report.html", other = drive.root + "/earlier.html";
  e2e::writeFile(page, "earlier page");
  ASSERT_EQ(link(page.c_str(), other.c_str()), 0);
  run = e2e::runVantor({"--drive", drive.driveOption(), "--clock", "2026-01-02T10:00:00", "--stats", page}, tracer);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  renamed.clear();
  EXPECT_EQ(renamesBeforeTheirSync(e2e::readFile(trace), renamed), std::vector<std::string>{});
  EXPECT_TRUE(renamed.count("report.html.part"));
  EXPECT_TRUE(e2e::readFile(other) == "earlier page") << "the old page was written over in place";
  EXPECT_NE(e2e::readFile(page).find("<html"), std::string::npos);
}

} // namespace
