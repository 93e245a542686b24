// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's type-ahead in the chord answer list: the characters typed within a second of
// each other select the first chord whose symbol starts with them.
#pragma once
#include <cstdint>

#include "chords/chord_library.h"
#include "ui/list_box.h"

struct ChordTypeAhead {
  char typed[CHORD_SYMBOL_SIZE];
};

// The entry whose symbol starts with `typed`, the same case first and then any case; -1 when none.
int typeAheadMatch(const ChordLibrary& library, uint8_t count, const char* typed);

void startTypeAhead(ChordTypeAhead& ahead);
// The key just read: a printable character (or Backspace) that leads to a symbol moves the
// selection there. True when the key was taken.
bool typeAheadKey(ChordTypeAhead& ahead, ListBox& list, const ChordLibrary& library, uint8_t count);
// Its timer given back when the list closes.
void endTypeAhead();
