// SPDX-License-Identifier: GPL-2.0-or-later
// The disk transfer area (1Ah set, 2Fh get) and the directory search (4Eh find first, 4Fh find
// next), which leaves each entry in the DTA as DOS lays it out.
#pragma once
#include <cstdint>

#include "pc/registers.h"

namespace pc {

// The DTA of a found entry.
constexpr int DTA_BYTES = 43;
constexpr int DTA_ATTRIBUTE = 0x15;
constexpr int DTA_TIME = 0x16;
constexpr int DTA_DATE = 0x18;
constexpr int DTA_SIZE = 0x1A;
constexpr int DTA_NAME = 0x1E;

void findInit();

void dosSetDta(Registers& r);   // 1Ah: `pointer`
void dosGetDta(Registers& r);   // 2Fh: the DTA in `pointer`
void dosFindFirst(Registers& r); // 4Eh: CX attributes, `pointer` the pattern
void dosFindNext(Registers& r);  // 4Fh: from the search kept in the DTA

} // namespace pc
