// SPDX-License-Identifier: GPL-2.0-or-later
// Conventional memory: a 1 MiB byte arena and the DOS paragraph allocator that hands out the part
// of it below the configured limit.
#pragma once
#include <cstdint>

#include "pc/registers.h"

namespace pc {

constexpr uint32_t ARENA_BYTES = 1u << 20;
// DOS, its buffers and the program image sit below this segment; DOS blocks start here.
constexpr uint16_t FIRST_FREE_SEGMENT = 0x1000;
constexpr uint16_t BIOS_DATA_SEGMENT = 0x0040;

void memoryReset(uint32_t conventional_kb);

uint8_t* arena();
uint32_t physicalAddress(FarPointer address);

// DOS function 48h / 49h. On failure the DOS error number: 8 (insufficient memory, with the
// largest block left in `largest_paragraphs`) or 9 (invalid memory block address).
struct AllocationResult {
  uint16_t segment;
  uint8_t error;
  uint16_t largest_paragraphs;
};
AllocationResult allocateParagraphs(uint16_t paragraphs);
uint8_t freeSegment(uint16_t segment);
uint32_t freeParagraphs(); // in all, for tests

} // namespace pc
