// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's draw: every step a chosen distance in a chosen direction, every note in the
// range, each chosen distance about equally often, and the choices that fit nothing told apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "training/exercise.h"
#include "training/practice_draw.h"

namespace {

// Checks the practice draw against settings built here: a mask of allowed distances and a
// direction, the rest left at the defaults. practiceIntervalsFit says whether a sequence can exist
// in a range, and drawPracticeNotes then has to agree with it and honour the choice. The draws
// share the global randomGenerator, so its state is set before each series to make the results
// repeatable. The last test covers the other half of the choice, turning chord symbols into
// library slots.
PracticeSettings choice(uint16_t intervals, uint8_t direction) {
  PracticeSettings s = defaultPracticeSettings();
  s.intervals = intervals;
  s.direction = direction;
  return s;
}

// Bit d of the mask stands for a distance of d semitones, so 5 and 7 together are 0x20 | 0x80 =
// 0xA0.
constexpr uint16_t bit(int d) { return static_cast<uint16_t>(1u << d); }

TEST(PracticeDraw, TwoHundredSequencesHonourTheSetTheDirectionAndTheRange) {
  struct Case {
    uint16_t intervals;
    uint8_t direction;
    uint8_t low, high;
    unsigned length;
  };
  const Case cases[] = {
      {bit(5) | bit(7), DIRECTION_UP, 60, 72, 1},
      {bit(5) | bit(7), DIRECTION_DOWN, 72, 60, 1}, // a range given the wrong way about
      {bit(5) | bit(7), DIRECTION_BOTH, 60, 72, 5},
      {bit(1) | bit(2), DIRECTION_UP, 60, 72, 5},
      {bit(12), DIRECTION_BOTH, 60, 72, 3},
      {bit(0), DIRECTION_UP, 64, 64, 2},
      {ALL_INTERVALS, DIRECTION_BOTH, 60, 72, 4},
      {bit(11) | bit(3), DIRECTION_DOWN, 40, 90, 5},
      {bit(7), DIRECTION_UP, 0, 127, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.intervals << std::dec << " dir " << int(c.direction) << " "
                                    << int(c.low) << ".." << int(c.high) << " x" << c.length);
    PracticeSettings s = choice(c.intervals, c.direction);
    ASSERT_TRUE(practiceIntervalsFit(s, c.low, c.high, c.length));
    randomGenerator.state = 4321;
    // The range may come reversed, as 72..60 does in the second case, so the limits are sorted
    // before the notes are compared with them.
    int bottom = std::min(c.low, c.high), top = std::max(c.low, c.high);
    uint16_t seen = 0;
    for (int q = 0; q < 200; ++q) {
      uint8_t notes[8];
      ASSERT_TRUE(drawPracticeNotes(s, c.low, c.high, c.length, notes));
      // A sequence of length steps has length + 1 notes, hence the <= here; the longest case, 5
      // steps, fills 6 of the 8 places.
      for (unsigned i = 0; i <= c.length; ++i) {
        ASSERT_GE(notes[i], bottom);
        ASSERT_LE(notes[i], top);
      }
      for (unsigned i = 0; i < c.length; ++i) {
        int d = notes[i + 1] - notes[i];
        // The shift binds tighter than the &, so a step of -7 tests bit 7 of the mask.
        ASSERT_TRUE(c.intervals >> std::abs(d) & 1) << d;
        if (c.direction == DIRECTION_UP) {
          // Zero passes in both directions, since a chosen distance of 0 repeats the note.
          ASSERT_GE(d, 0);
        }
        if (c.direction == DIRECTION_DOWN) {
          ASSERT_LE(d, 0);
        }
        seen = static_cast<uint16_t>(seen | bit(std::abs(d)));
      }
    }
    // Equality also needs the rarer distances to turn up. Falling by 11 or 3 in 40..90, five
    // elevens would take 55 semitones where there are 50, so at least one step has to be a 3.
    EXPECT_EQ(seen, c.intervals) << "every chosen distance comes";
  }
}

TEST(PracticeDraw, AChoiceThatFitsNothingIsToldAndDrawsNothing) {
  struct Case {
    uint16_t intervals;
    uint8_t direction;
    uint8_t low, high;
    unsigned length;
    bool fits;
  };
  const Case cases[] = {
      {bit(12), DIRECTION_UP, 60, 71, 1, false},          // an octave in less than an octave
      {bit(12), DIRECTION_UP, 60, 72, 1, true},
      {bit(12), DIRECTION_UP, 60, 72, 2, false},          // two rising octaves
      {bit(12), DIRECTION_BOTH, 60, 72, 5, true},         // up and down again
      {bit(7), DIRECTION_UP, 60, 72, 2, false},
      {bit(7) | bit(5), DIRECTION_UP, 60, 72, 2, true},   // 5 + 7 is the octave
      {0, DIRECTION_BOTH, 60, 72, 1, false},              // nothing chosen
      {bit(0), DIRECTION_DOWN, 60, 60, 5, true},
      {bit(1), DIRECTION_BOTH, 60, 60, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.intervals << std::dec << " dir " << int(c.direction) << " "
                                    << int(c.low) << ".." << int(c.high) << " x" << c.length);
    PracticeSettings s = choice(c.intervals, c.direction);
    // The test for a fit and the draw itself must give the same answer. Two rising fifths need 14
    // semitones and 60..72 has 12, so both say false; a fifth and a fourth need exactly 12, so
    // both say true.
    EXPECT_EQ(practiceIntervalsFit(s, c.low, c.high, c.length), c.fits);
    uint8_t notes[8] = {};
    randomGenerator.state = 7;
    EXPECT_EQ(drawPracticeNotes(s, c.low, c.high, c.length, notes), c.fits);
  }
}

// How often each distance comes in 1,000 draws of one interval in c5..c6; printed for the record.
std::string distribution(const PracticeSettings& s, int (&count)[13]) {
  randomGenerator.state = 1;
  std::memset(count, 0, sizeof count);
  for (int q = 0; q < 1000; ++q) {
    uint8_t notes[2];
    drawPracticeNotes(s, 60, 72, 1, notes);
    // The sign is dropped because the default direction goes both ways; in 60..72 the distance is
    // at most 12, the last index of count.
    ++count[std::abs(notes[1] - notes[0])];
  }
  std::string out;
  for (int d = 0; d < 13; ++d)
    if (count[d]) out += std::to_string(d) + ":" + std::to_string(count[d]) + " ";
  return out;
}

TEST(PracticeDraw, EachChosenDistanceComesAboutEquallyOften) {
  int count[13];
  std::string fifths = distribution(choice(bit(5) | bit(7), DIRECTION_UP), count);
  std::printf("intervals=5,7 direction=up, 1000 draws in c5..c6: %s\n", fifths.c_str());
  // The two counts adding up to all 1000 draws shows that no other distance came.
  EXPECT_EQ(count[5] + count[7], 1000);
  EXPECT_NEAR(count[5], 500, 60);

  std::string all = distribution(defaultPracticeSettings(), count);
  std::printf("defaults, 1000 draws in c5..c6: %s\n", all.c_str());
  // 1000 / 13 is 76 in whole numbers, so 46 to 106 passes. Picking evenly among note pairs would
  // fail: the octave fits c5..c6 in 2 ways, up or down, but a semitone in 24.
  for (int d = 0; d < 13; ++d) EXPECT_NEAR(count[d], 1000 / 13, 30) << d;
}

TEST(PracticeDraw, ChordSlotsAreTheChosenSymbolsOfTheLibrary) {
  ChordLibrary library{};
  const char* const symbols[] = {"maj", "m", "dim", "maj7", "m"};
  library.chordCount = 5;
  for (int i = 0; i < 5; ++i) std::strcpy(library.chords[i].symbol, symbols[i]);
  PracticeSettings s = defaultPracticeSettings();
  uint8_t slots[MAX_CHORDS];
  EXPECT_EQ(practiceChordSlots(s, library, slots), 5);
  s.allChords = false;
  s.chordCount = 3;
  std::strcpy(s.chords[0], "m");
  std::strcpy(s.chords[1], "maj7");
  std::strcpy(s.chords[2], "13"); // not in this library
  // "m" matches slots 1 and 4 and "maj7" slot 3, while "13" adds nothing and is no error. The
  // slots come in library order, not in the order of the choice, which would give 1, 4, 3.
  ASSERT_EQ(practiceChordSlots(s, library, slots), 3);
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[1], 3);
  EXPECT_EQ(slots[2], 4) << "a symbol chosen is every slot that holds it";
  // The older symbols stay in places 1 and 2, but a count of 1 keeps them out of the search;
  // otherwise "maj7" would still be found.
  s.chordCount = 1;
  std::strcpy(s.chords[0], "Maj"); // symbols are told apart by case
  EXPECT_EQ(practiceChordSlots(s, library, slots), 0);
}

} // namespace
