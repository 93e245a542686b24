// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chords/chord_library.h"

namespace {

// A library of `count` chords named "c0", "c1" ..., chord i with i % 9 notes of value i + 1.
void fillLibrary(int count) {
  resetLibrary();
  std::strcpy(chordLibrary.groupName, "Test");
  for (int i = 0; i < count; ++i) {
    Chord& c = chordLibrary.chords[i];
    const std::string symbol = "c" + std::to_string(i);
    std::memcpy(c.symbol, symbol.c_str(), symbol.size() + 1);
    c.noteCount = static_cast<uint8_t>(i % 9);
    for (int k = 0; k < c.noteCount; ++k) c.notes[k] = static_cast<uint8_t>(i + 1);
  }
  chordLibrary.chordCount = static_cast<uint8_t>(count);
  chordEditor.selectedChord = 0;
}

bool slotIsClear(int slot) {
  const Chord& c = chordLibrary.chords[slot];
  for (uint8_t n : c.notes)
    if (n != 0) return false;
  return c.symbol[0] == 0 && c.noteCount == 0;
}

std::string symbols() {
  std::string s;
  for (int i = 0; i < chordLibrary.chordCount; ++i) s += std::string(chordLibrary.chords[i].symbol) + " ";
  return s;
}

TEST(ChordLibrary, ResetClearsEverySlotAndNewHoldsOneEmptyChord) {
  std::memset(&chordLibrary, 0x5A, sizeof chordLibrary);
  std::strcpy(libraryPath, "c:\\old.crd");
  chordEditor.selectedChord = 7;
  newLibrary();
  EXPECT_EQ(0, std::memcmp(chordLibrary.signature, CRD_SIGNATURE, 4));
  EXPECT_EQ(chordLibrary.groupName[0], 0);
  EXPECT_EQ(chordLibrary.chordCount, 1);
  for (int s = 0; s < MAX_CHORDS; ++s) EXPECT_TRUE(slotIsClear(s)) << "slot " << s;
  // A clear slot keeps the symbol's bytes after the first.
  EXPECT_EQ(static_cast<uint8_t>(chordLibrary.chords[0].symbol[1]), 0x5A);
  EXPECT_EQ(libraryPath[0], 0);
  EXPECT_EQ(chordEditor.selectedChord, 0);
}

TEST(ChordLibrary, AddGrowsUpToThirtyAndSelectsTheLastChord) {
  struct Case {
    int before, after;
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{29, 30}, Case{30, 30}}) {
    fillLibrary(c.before);
    addChord();
    EXPECT_EQ(chordLibrary.chordCount, c.after) << "from " << c.before;
    EXPECT_EQ(chordEditor.selectedChord, c.after - 1) << "from " << c.before;
    EXPECT_TRUE(c.before == MAX_CHORDS || slotIsClear(c.after - 1)) << "from " << c.before;
  }
}

TEST(ChordLibrary, DeleteMovesLaterChordsDownAndClearsTheFreedSlot) {
  struct Case {
    int count, index, selected;
    const char* left;
    int selectedAfter;
  };
  const Case cases[] = {
      {3, 0, 0, "c1 c2 ", 0},
      {3, 1, 0, "c0 c2 ", 0},
      {3, 2, 2, "c0 c1 ", 1}, // the selected last chord: the new last one is selected
      {30, 0, 5, "", 5},
      {30, 29, 29, "", 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("delete " + std::to_string(c.index) + " of " + std::to_string(c.count));
    fillLibrary(c.count);
    chordEditor.selectedChord = static_cast<uint8_t>(c.selected);
    const Chord moved = chordLibrary.chords[c.count - 1];
    deleteChord(static_cast<uint8_t>(c.index));
    EXPECT_EQ(chordLibrary.chordCount, c.count - 1);
    if (*c.left) {
      EXPECT_EQ(symbols(), c.left);
    }
    EXPECT_TRUE(slotIsClear(c.count - 1));
    if (c.index < c.count - 1) {
      EXPECT_EQ(0, std::memcmp(&chordLibrary.chords[c.count - 2], &moved, sizeof moved));
    }
    EXPECT_EQ(chordEditor.selectedChord, c.selectedAfter);
  }
}

TEST(ChordLibrary, DeletingTheOnlyChordEmptiesItAndKeepsOne) {
  fillLibrary(2);
  deleteChord(0);
  ASSERT_EQ(chordLibrary.chordCount, 1);
  deleteChord(0);
  EXPECT_EQ(chordLibrary.chordCount, 1);
  EXPECT_TRUE(slotIsClear(0));
  EXPECT_EQ(chordEditor.selectedChord, 0);
}

TEST(ChordLibrary, DeleteWithoutAChordAtTheIndexChangesNothing) {
  for (int count : {0, 3}) {
    fillLibrary(count);
    ChordLibrary before;
    std::memcpy(&before, &chordLibrary, sizeof before);
    deleteChord(static_cast<uint8_t>(count));
    deleteChord(255);
    EXPECT_EQ(0, std::memcmp(&before, &chordLibrary, sizeof before)) << count << " chords";
  }
}

TEST(ChordLibrary, LoweringTheNoteCountZeroesTheOffsetsLeftOut) {
  fillLibrary(6); // chord 5 holds five notes of value 6
  Chord& c = chordLibrary.chords[5];
  c.noteCount = 3;
  trimChordNotes(5);
  c.noteCount = 5;
  const uint8_t expected[CHORD_NOTE_SLOTS] = {6, 6, 6, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(c.notes, expected, sizeof expected));
}

TEST(ChordLibrary, ImageSizeFollowsTheChordCount) {
  for (int count : {0, 1, 30}) {
    fillLibrary(count);
    EXPECT_EQ(libraryImageSize(), CRD_HEADER_SIZE + CHORD_RECORD_SIZE * count);
  }
}

} // namespace
