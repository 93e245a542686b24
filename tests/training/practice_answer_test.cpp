// SPDX-License-Identifier: GPL-2.0-or-later
// What the practice answer box makes of the text typed into it.
#include <gtest/gtest.h>

#include "training/practice_answer.h"

namespace {

TEST(PracticeAnswer, ShortNamesAndNumbersGiveTheirSemitones) {
  struct Case {
    const char* typed;
    int semitones;
  };
  const Case cases[] = {
      {"m2", 1},  {"M2", 2},  {"m3", 3},   {"M3", 4},  {"P4", 5},  {"TT", 6},   {"A4", 6},  {"d5", 6},
      {"P5", 7},  {"m6", 8},  {"M6", 9},   {"m7", 10}, {"M7", 11}, {"P8", 12},  {"P1", 0},  {"-P5", 7},
      {"+m3", 3}, {"-M7", 11}, {"p5", 7},  {"tt", 6},  {"a4", 6},  {"D5", 6},   {" M3", 4}, {"7", 7},
      {"-7", -7}, {"12", 12}, {"", 0},     {"x", 0},   {"P9", 0},  {"mm", 0},   {"5x", 5},  {"--5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(intervalAnswer(c.typed), c.semitones) << '"' << c.typed << '"';
}

} // namespace
