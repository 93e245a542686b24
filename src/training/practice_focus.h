// SPDX-License-Identifier: GPL-2.0-or-later
// PRACTICE.CFG's focus=weak: each interval distance and each chord is drawn with a weight from its
// recent record in the journal, 1 + 4 x its share wrong over its last 20 questions, an item never
// asked counting as half wrong (weight 3). Weights are kept in hundredths.
#pragma once
#include <cstddef>
#include <cstdint>

#include "chords/chord_library.h"
#include "training/practice_settings.h"

constexpr uint8_t FOCUS_RECENT = 20;
constexpr uint16_t FOCUS_WEIGHT_UNSEEN = 300;

// The last FOCUS_RECENT verdicts of one item, newest in bit 0 (set: wrong).
struct FocusItem {
  uint8_t seen; // at most FOCUS_RECENT
  uint32_t wrongBits;
};

struct FocusRecord {
  FocusItem intervals[PRACTICE_INTERVALS]; // by distance, from interval exercises
  uint8_t chordCount;
  char chordSymbols[MAX_CHORDS][CHORD_SYMBOL_SIZE + 1]; // as the journal writes them
  FocusItem chords[MAX_CHORDS];
};

extern FocusRecord focusRecord;

// 100 + 400 x wrong / seen; FOCUS_WEIGHT_UNSEEN for an item never asked.
uint16_t focusWeight(const FocusItem& item);
uint8_t focusWrong(const FocusItem& item);

// The journal's lines added to the record, in order; a line that is not an exercise line of the
// journal is passed over. Text may come in pieces that split lines anywhere: `finishFocusText` takes
// a last line without its line end.
void startFocusText(FocusRecord& record);
void addFocusText(FocusRecord& record, const char* text, size_t length);
void finishFocusText(FocusRecord& record);

// The record read through DOS from JOURNAL.TXT beside the program (empty when there is none).
void loadFocusRecord();

// The weight of a chord of the library by its symbol's record.
uint16_t focusChordWeight(const FocusRecord& record, const Chord& chord);

// One of `count` entries, each as likely as its weight (all zero: the first).
int drawWeighted(const uint16_t* weights, int count);
