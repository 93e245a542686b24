// SPDX-License-Identifier: GPL-2.0-or-later
// focus=weak: each item's weight from its last 20 verdicts in the journal, and the draw that
// follows the weights within the choice; focus=even draws as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "training/exercise.h"
#include "training/journal.h"
#include "training/practice_draw.h"
#include "training/practice_focus.h"

namespace {

// A journal line of one exercise: the fields the weights are read from, the others as written.
std::string line(const char* kind, const std::string& asked, const std::string& verdicts) {
  // Fourteen fields parted by tabs: the kind is the sixth, the items asked the tenth and their
  // verdicts the twelfth. Items and verdicts are lists parted by spaces and paired by position, so
  // "+5 -5" with "W R" is one wrong and one right.
  return std::string("2026-11-03\t19:00:07\t20261103-190000\t1\t1\t") + kind + "\tmpu401\tkeyboard\tc5 g5\t" + asked +
         "\t7\t" + verdicts + "\t1\t0\r\n";
}
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Start, add, finish is the order a record needs; the whole text goes in as a single piece here,
// which makes the result a yardstick for text fed in smaller pieces.
FocusRecord readText(const std::string& text) {
  FocusRecord r;
  startFocusText(r);
  addFocusText(r, text.data(), text.size());
  finishFocusText(r);
  return r;
}

TEST(PracticeFocus, AnItemsWeightIsOnePlusFourTimesItsShareWrongOverItsLastTwentyQuestions) {
  struct Case {
    const char* what;
    std::string journal;
    uint16_t weight; // of the perfect fourth, in hundredths
  };
  const Case cases[] = {
      {"never asked: as if half wrong", "", 300},
      {"always wrong", repeat(line("intervals", "+5", "W"), 20), 500},
      {"always right", repeat(line("intervals", "-5", "R"), 20), 100},
      {"half of them wrong", repeat(line("intervals", "+5 -5", "W R"), 10), 300},
      {"one of four wrong", line("intervals", "+5 +5 +5 +5", "R W R R"), 200},
      {"wrong long ago, right in the last twenty",
       repeat(line("intervals", "+5", "W"), 30) + repeat(line("intervals", "+5", "R"), 20), 100},
      {"the roots of chords and the journal's header count for nothing",
       std::string(JOURNAL_HEADER) + "\r\n" + repeat(line("chords", "c5:maj +5", "R W"), 5), 300},
      {"a damaged line counts for nothing", "2026-11-03\tintervals\t+5\tW\r\n" + line("intervals", "+5", "W X"), 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In hundredths the weight is 100 + 400 * wrong / seen: one wrong of four gives 200. Rising
    // and falling fourths both count under distance 5. Where nothing counted, as with the damaged
    // lines or a "+5" in a chords line, the weight stays at the 300 of an item never asked.
    EXPECT_EQ(focusWeight(readText(c.journal).intervals[5]), c.weight);
  }
  // Chords by their symbol as the journal writes it.
  FocusRecord chords = readText(repeat(line("chords", "c5:maj d5:m_7 +2", "W R R"), 3));
  // The journal's "m_7" has to find the library's "m 7": a space inside a symbol would split the
  // list of items, so it is written as an underscore.
  Chord maj{"maj", 3, {0, 4, 7}}, m7{"m 7", 4, {0, 3, 7, 10}}, dim{"dim", 3, {0, 3, 6}};
  EXPECT_EQ(focusChordWeight(chords, maj), 500);
  EXPECT_EQ(focusChordWeight(chords, m7), 100);
  EXPECT_EQ(focusChordWeight(chords, dim), FOCUS_WEIGHT_UNSEEN);
}

TEST(PracticeFocus, TheJournalMayComeInPiecesThatSplitItsLinesAnywhere) {
  const std::string journal = repeat(line("intervals", "+5 -7 +12", "W R W"), 7) + line("intervals", "+5", "R");
  FocusRecord whole = readText(journal);
  FocusRecord bytes;
  startFocusText(bytes);
  // One byte at a time cuts inside each item and between each CR and LF, so an unfinished line has
  // to be carried in the record from call to call.
  for (char c : journal) addFocusText(bytes, &c, 1);
  finishFocusText(bytes);
  for (int d = 0; d < PRACTICE_INTERVALS; ++d) {
    EXPECT_EQ(whole.intervals[d].seen, bytes.intervals[d].seen) << d;
    EXPECT_EQ(whole.intervals[d].wrongBits, bytes.intervals[d].wrongBits) << d;
  }
  // Seven lines of three items and a last one with "+5" alone make 8 questions for distance 5, of
  // which the last was right, leaving 7 wrong.
  EXPECT_EQ(whole.intervals[5].seen, 8);
  EXPECT_EQ(focusWrong(whole.intervals[5]), 7);
  EXPECT_EQ(focusWrong(whole.intervals[12]), 7);
}

// 1,000 questions of one interval in c5..c6 drawn from the choice 5,7 up; printed for the record.
void drawFourthsAndFifths(uint8_t focus, int& fourths, int& fifths) {
  PracticeSettings s = defaultPracticeSettings();
  s.intervals = 1u << 5 | 1u << 7;
  s.direction = DIRECTION_UP;
  s.focus = focus;
  // The same starting state for each focus means a difference between the counts comes from the
  // weights and not from the generator.
  randomGenerator.state = 1;
  fourths = fifths = 0;
  for (int q = 0; q < 1000; ++q) {
    uint8_t notes[2];
    // A fatal assertion needs a function returning void and leaves just this helper, which is why
    // the counts go back through references.
    ASSERT_TRUE(drawPracticeNotes(s, 60, 72, 1, notes));
    int d = notes[1] - notes[0];
    ASSERT_TRUE(d == 5 || d == 7) << d;
    ++(d == 5 ? fourths : fifths);
  }
}

TEST(PracticeFocus, AnItemAlwaysWrongIsDrawnFarMoreOftenThanOneAlwaysRight) {
  // The draw takes no record as an argument; with FOCUS_WEAK it reads this global, so it has to be
  // filled before the first question.
  focusRecord = readText(repeat(line("intervals", "+5 +7", "W R"), 20));
  int fourths, fifths;
  drawFourthsAndFifths(FOCUS_WEAK, fourths, fifths);
  std::printf("focus=weak, P4 always wrong, P5 always right, 1000 draws: P4 %d, P5 %d\n", fourths, fifths);
  EXPECT_GE(fourths, 3 * fifths);
  // Weights of 500 and 100 give the fourth 5 draws of 6, or 833 of 1000.
  EXPECT_NEAR(fourths, 833, 60) << "weights 5 and 1";
  drawFourthsAndFifths(FOCUS_EVEN, fourths, fifths);
  std::printf("focus=even, the same journal, 1000 draws: P4 %d, P5 %d\n", fourths, fifths);
  // The record still says the fourth is weak; an even share shows that FOCUS_EVEN ignores it.
  EXPECT_NEAR(fourths, 500, 60);

  // Chords the same way, within the choice: a chord not chosen is never drawn, however weak.
  ChordLibrary library{};
  library.chordCount = 3;
  library.chords[0] = Chord{"maj", 3, {0, 4, 7}};
  library.chords[1] = Chord{"m", 3, {0, 3, 7}};
  library.chords[2] = Chord{"dim", 3, {0, 3, 6}};
  // dim is always wrong too and weighs as much as m, so its count of 0 below can come only from
  // its being left out of the choice.
  focusRecord = readText(repeat(line("chords", "c5:maj d5:m e5:dim", "R W W"), 20));
  PracticeSettings s = defaultPracticeSettings();
  s.focus = FOCUS_WEAK;
  s.allChords = false;
  s.chordCount = 2;
  std::strcpy(s.chords[0], "maj");
  std::strcpy(s.chords[1], "m");
  uint8_t slots[MAX_CHORDS];
  uint8_t n = practiceChordSlots(s, library, slots);
  int drawn[3] = {};
  randomGenerator.state = 1;
  for (int q = 0; q < 1000; ++q) ++drawn[drawPracticeChord(s, library, slots, n)];
  std::printf("focus=weak, m always wrong, maj always right, 1000 draws: maj %d, m %d, dim %d\n", drawn[0], drawn[1], drawn[2]);
  EXPECT_GE(drawn[1], 3 * drawn[0]);
  EXPECT_EQ(drawn[2], 0);
  // The global outlives this test, so it is emptied to keep these weights out of later tests in
  // the same process.
  focusRecord = FocusRecord{};
}

} // namespace
