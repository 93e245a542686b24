// SPDX-License-Identifier: GPL-2.0-or-later
// What the practice answer box makes of the text typed into it.
#include <gtest/gtest.h>

#include "training/practice_answer.h"

namespace {

// Feeds typed text to two lookups, each from its own table of cases. intervalAnswer turns an
// interval's name or number into semitones, and typeAheadMatch gives the index of the chord whose
// symbol starts with the text, or -1.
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
  // Unreadable text gives 0, the same as "P1". A minus is dropped before a name ("-P5" is 7) but
  // kept before a number ("-7" is -7).
  for (const Case& c : cases) EXPECT_EQ(intervalAnswer(c.typed), c.semitones) << '"' << c.typed << '"';
}

} // namespace

#include <cstring>

#include "training/chord_type_ahead.h"

namespace {

TEST(ChordTypeAhead, TheFirstCharactersOfASymbolFindItSameCaseFirst) {
  ChordLibrary library{};
  const char* const symbols[] = {"maj", "m", "7", "maj7", "m7", "7sus4", "m11", "Maj9", "6/9"};
  library.chordCount = 9;
  for (int i = 0; i < 9; ++i) std::strcpy(library.chords[i].symbol, symbols[i]);
  struct Case {
    const char* typed;
    int entry;
  };
  const Case cases[] = {
      {"m", 0},    {"ma", 0},  {"maj7", 3}, {"m7", 4}, {"m1", 6}, {"m11", 6}, {"7", 2}, {"7s", 5},
      {"M", 7},    {"Ma", 7},  {"MAJ7", 3}, {"6/", 8}, {"x", -1}, {"", -1},   {"m111", -1},
  };
  // "M" skips "maj" for the later "Maj9" because same case wins; "MAJ7" has no such match and
  // falls back to entry 3.
  for (const Case& c : cases) EXPECT_EQ(typeAheadMatch(library, 9, c.typed), c.entry) << '"' << c.typed << '"';
  EXPECT_EQ(typeAheadMatch(library, 6, "m1"), -1) << "only the entries in use";
}

} // namespace
