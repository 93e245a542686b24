// SPDX-License-Identifier: GPL-2.0-or-later
// The report page as a browser shows it: rendered by headless Chromium (Debian's package) into a
// screenshot whose bars, heat-map cells and day line are measured against the journal's figures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/run_vantor.h"
#include "e2e/training_screen.h"
#include "host/journal_reader.h"
#include "host/stats_report.h"

namespace {

std::string findChromium() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return "";
}

// The heights of the solid rectangles of `colour`, in the order of their top-left corners (top
// first): each found by walking down and right from its first pixel.
std::vector<int> barHeights(const e2e::Shot& shot, uint32_t colour) {
  std::vector<std::pair<std::pair<int, int>, int>> bars;
  std::vector<bool> seen(shot.rgb.size());
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (seen[static_cast<size_t>(y) * shot.width + x] || shot.at(x, y) != colour) continue;
      int right = x, bottom = y;
      while (right + 1 < shot.width && shot.at(right + 1, y) == colour) ++right;
      while (bottom + 1 < shot.height && shot.at(x, bottom + 1) == colour) ++bottom;
      for (int yy = y; yy <= bottom; ++yy)
        for (int xx = x; xx <= right; ++xx) seen[static_cast<size_t>(yy) * shot.width + xx] = true;
      bars.push_back({{y, x}, bottom - y + 1});
    }
  }
  std::vector<int> heights;
  for (const auto& b : bars) heights.push_back(b.second);
  return heights;
}

size_t pixelsOf(const e2e::Shot& shot, uint32_t colour) {
  size_t n = 0;
  for (uint32_t p : shot.rgb) n += p == colour;
  return n;
}

TEST(StatsPage, ChromiumShowsTheBarsHeatMapAndDayLineOfTheJournal) {
  std::string chromium = findChromium();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (Debian package chromium): the page is not rendered";

  // Unison asked four times, all right; the fifth four times, two taken for a minor sixth.
  std::string text;
  for (int day = 1; day <= 2; ++day)
    text += "2026-11-0" + std::to_string(day) +
            "\t19:00:00\t20261101-190000\t7\t1\tintervals\tmpu401\tmouse\tc5 c5 g5 c5\t+0 +7 -7\t0 7 8\tR R W\t2\t1\n";
  text += "2026-11-02\t19:01:00\t20261101-190000\t7\t2\tintervals\tmpu401\tmouse\tc5 c5\t+0\t0\tR\t1\t0\n";
  text += "2026-11-02\t19:02:00\t20261101-190000\t7\t3\tintervals\tmpu401\tmouse\tc5 c5\t+0\t0\tR\t1\t0\n";
  host::JournalStats stats = host::computeStats(host::readJournal(text), 1795608000);
  ASSERT_EQ(stats.all.asked, 8u);

  e2e::TempDrive dir(false);
  std::string page = dir.root + "/report.html", png = dir.root + "/report.png";
  e2e::writeFile(page, host::statsPage(stats, "JOURNAL.TXT"));
  std::vector<std::string> words = {chromium, "--headless", "--disable-gpu", "--no-first-run",
                                    "--disable-background-networking", "--disable-component-update",
                                    "--disable-sync", "--user-data-dir=" + dir.root + "/profile",
                                    "--hide-scrollbars", "--force-device-scale-factor=1", "--window-size=1200,2400",
                                    "--screenshot=" + png, "file://" + page};
  // Chromium's sandbox refuses to start as root; anyone else keeps it.
  if (geteuid() == 0) words.insert(words.begin() + 1, "--no-sandbox");
  std::string command;
  for (const std::string& w : words) command += "'" + w + "' ";
  int status = std::system((command + ">/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  e2e::Shot shot = e2e::readShot(png);
  ASSERT_EQ(shot.width, 1200);

  // Bars 160 pixels at 100 %: unison 100 %, the fifth 50 %, then the device and the register at
  // 6 of 8.
  std::vector<int> bars = barHeights(shot, 0x2F6FC4);
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_NEAR(bars[0], 160, 1);
  EXPECT_NEAR(bars[1], 80, 1);
  EXPECT_NEAR(bars[2], 120, 1);
  EXPECT_NEAR(bars[3], 120, 1);
  // Heat-map cells: unison always answered unison (deep red); the fifth half as itself, half as a
  // sixth; 30 by 30 pixels less the count written in them.
  EXPECT_GT(pixelsOf(shot, 0xC83728), 700u);
  EXPECT_GT(pixelsOf(shot, 0xE39B94), 2 * 700u);
  // The day line and its two points.
  EXPECT_GT(pixelsOf(shot, 0xD9730D), 40u);
}

} // namespace
