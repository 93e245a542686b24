// SPDX-License-Identifier: GPL-2.0-or-later
// Memory blocks from DOS, outside the program's own heap.
#pragma once
#include <cstdint>

#include "pc/registers.h"

FarPointer dosAllocate(uint32_t size); // null when DOS refuses
uint8_t dosFree(FarPointer block);     // 1 on success
