// SPDX-License-Identifier: GPL-2.0-or-later
// focus=weak as the program meets it: it reads its journal through DOS before each exercise and
// draws the weak fourth far more often than the sure fifth; --stats shows the weights.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/journal_fields.h"
#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "e2e/training_screen.h"

namespace {

using namespace e2e;

// Twenty earlier exercises: the fourth always wrong, the fifth always right.
std::string earlierJournal() {
  std::string text = "date\ttime\tsession\tseed\texercise\tkind\tdevice\tmode\tnotes\tasked\tanswered\tverdicts\tright\twrong"
                     "\trepeats\r\n";
  for (int i = 0; i < 20; ++i)
    text += "2026-11-02\t19:00:07\t20261102-190000\t1\t" + std::to_string(i + 1) +
            "\tintervals\tspeaker\tkeyboard\tc5 f5 c6\t+5 +7\t4 7\tW R\t1\t1\t0 0\r\n";
  return text;
}

TEST(FocusE2e, TheProgramDrawsTheWeakFourthMoreOftenAndTheReportShowsTheWeights) {
  Session s;
  writeFile(s.drive.vantorDir() + "/JOURNAL.TXT", earlierJournal());
  writeFile(s.drive.vantorDir() + "/PRACTICE.CFG", "intervals=5,7\r\ndirection=up\r\nfocus=weak\r\n");
  // Every answer is a fifth: the fifths stay right and the fourths wrong, so the weights stay 1 and 5.
  std::string script = "wait 2s\n" + KEYBOARD_MODE +
                       "key i\nwait 300ms\nkey n\ntype 1\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\n";
  for (int i = 0; i < 30; ++i) script += "key Enter\nwait 2500ms\ntype 7\nkey Enter\nwait 300ms\n";
  s.run(script + "quit\n", {"--practice", "--journal", "--opl", "none", "--midi", "none", "seed", "1"});
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  auto lines = journalLines(s.drive);
  ASSERT_EQ(lines.size(), 50u);
  int fourths = 0, fifths = 0;
  for (size_t i = 20; i < lines.size(); ++i) {
    const std::string& a = lines[i][9];
    EXPECT_TRUE(a == "+5" || a == "+7") << a;
    ++(a == "+5" ? fourths : fifths);
  }
  std::printf("focus=weak in the program, 30 exercises: P4 %d, P5 %d\n", fourths, fifths);
  EXPECT_GE(fourths, 2 * fifths);

  RunResult stats = runVantor({"--drive", s.drive.driveOption(), "--stats"});
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  EXPECT_NE(stats.out.find("Weights of the draw (focus=weak)"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("  5 a Perfect 4th                 20      20     5.00\n"), std::string::npos) << stats.out;
  EXPECT_NE(stats.out.find("  7 a Perfect 5th                 20       0     1.00\n"), std::string::npos) << stats.out;
}

} // namespace
