// SPDX-License-Identifier: GPL-2.0-or-later
// The report page as a browser shows it: rendered by headless Chromium (Debian's package) into a
// screenshot whose bars, heat-map cells (right answers green, confusions red) and day line are
// measured against the journal's figures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "e2e/run_vantor.h"
#include "e2e/training_screen.h"
#include "host/journal/journal_reader.h"
#include "host/journal/stats_report.h"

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

constexpr uint32_t RIGHT_DEEP = 0x16803A;

bool greenish(uint32_t rgb) { return ((rgb >> 8) & 0xFF) > ((rgb >> 16) & 0xFF) + 40; }
bool reddish(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > ((rgb >> 8) & 0xFF) + 40; }

// The first pixel, top row first, that starts a run of at least `length` pixels of `colour`.
bool findRun(const e2e::Shot& shot, uint32_t colour, int length, int& x0, int& y0) {
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0, run = 0; x < shot.width; ++x) {
      run = shot.at(x, y) == colour ? run + 1 : 0;
      if (run == length) {
        x0 = x - length + 1, y0 = y;
        return true;
      }
    }
  return false;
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
  // Heat-map cells, 30 pixels a side: unison always answered unison, deep green; the fifth's row
  // below it half green under 7, half red under 8 (taken for a minor sixth).
  int x0 = -1, y0 = -1;
  ASSERT_TRUE(findRun(shot, RIGHT_DEEP, 26, x0, y0)) << "the unison's cell";
  uint32_t fifth = shot.at(x0 + 7 * 30 + 3, y0 + 30 + 3), sixth = shot.at(x0 + 8 * 30 + 3, y0 + 30 + 3);
  EXPECT_EQ(fifth, 0x8BC09Du);
  EXPECT_EQ(sixth, 0xE49494u);
  EXPECT_TRUE(greenish(fifth) && !greenish(sixth) && reddish(sixth) && !reddish(fifth));
  EXPECT_EQ(shot.at(x0 + 5 * 30 + 3, y0 + 30 + 3), 0xFFFFFFu) << "never answered as a fourth";
  // The day line crosses the page: its two points lie a page's width apart.
  int left = shot.width, right = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.at(x, y) == 0xD9730D) left = std::min(left, x), right = std::max(right, x);
  EXPECT_GT(right - left, 1000);
}

} // namespace
