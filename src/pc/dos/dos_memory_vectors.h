// SPDX-License-Identifier: GPL-2.0-or-later
// DOS interrupt vectors (25h set, 35h get) and memory blocks (48h allocate, 49h free).
#pragma once
#include "pc/registers.h"

namespace pc {

void dosSetVector(Registers& r); // AL vector number, `vector` the routine
void dosGetVector(Registers& r); // AL vector number; the routine in `vector`
void dosAllocateMemory(Registers& r);  // BX paragraphs; AX segment, or error 8 with BX the largest block
void dosFreeMemory(Registers& r); // ES segment; error 9 for a block that is no block

} // namespace pc
