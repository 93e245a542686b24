// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cpu/memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/pc.h"

namespace pc {

namespace {

// Keeps the emulated PC's memory as one flat byte array and tracks DOS blocks in a map beside it,
// so a program overwriting the arena cannot corrupt the allocator. Allocation and freeing change
// only the map and never clear or move bytes. Blocks lie between FIRST_FREE_SEGMENT and
// limitSegment without overlapping, which the gap search and the free count both rely on.
// memoryReset drops every block and zeroes the arena.
struct Memory {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(ARENA_BYTES);
  uint32_t limitSegment = 0xA000;
  std::map<uint16_t, uint16_t> blocks; // segment -> paragraphs, in address order
};

Memory g_memory;

} // namespace

void memoryReset(uint32_t conventional_kb) {
  g_memory.bytes.assign(ARENA_BYTES, 0);
  g_memory.blocks.clear();
  uint32_t limit = std::min<uint32_t>(conventional_kb, 640) * 64; // 64 paragraphs per KiB
  // The floor keeps the subtraction in freeParagraphs from wrapping: 32 KiB gives 0x800, raised to
  // 0x1000, so nothing is allocatable.
  g_memory.limitSegment = std::max<uint32_t>(limit, FIRST_FREE_SEGMENT);
}

uint8_t* arena() { return g_memory.bytes.data(); }

uint32_t physicalAddress(FarPointer a) {
  // Wraps at 1 MiB: FFFF:0010 gives 0x100000, masked to 0.
  return (static_cast<uint32_t>(a.segment) * 16 + a.offset) & (ARENA_BYTES - 1);
}

// First fit from the lowest address, as DOS does by default.
AllocationResult allocateParagraphs(uint16_t paragraphs) {
  uint32_t cursor = FIRST_FREE_SEGMENT;
  uint32_t largest = 0;
  // Measures the gap from cursor to gapEnd and records the largest seen. A request for 0
  // paragraphs never fits, so it fails with the largest gap reported.
  auto fits = [&](uint32_t gapEnd) {
    uint32_t gap = gapEnd > cursor ? gapEnd - cursor : 0;
    largest = std::max(largest, gap);
    return paragraphs > 0 && gap >= paragraphs;
  };
  bool found = false;
  for (const auto& [segment, size] : g_memory.blocks) {
    // Stopping here leaves cursor at the start of the fitting gap, which becomes the new block's
    // segment.
    if ((found = fits(segment))) break;
    cursor = segment + size;
  }
  if (!found && !fits(g_memory.limitSegment)) {
    return {0, 8, static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF))};
  }
  g_memory.blocks[static_cast<uint16_t>(cursor)] = paragraphs;
  return {static_cast<uint16_t>(cursor), 0, 0};
}

uint8_t freeSegment(uint16_t segment) {
  auto it = g_memory.blocks.find(segment);
  if (it == g_memory.blocks.end()) return 9;
  g_memory.blocks.erase(it);
  return 0;
}

uint32_t freeParagraphs() {
  uint32_t used = 0;
  for (const auto& [s, n] : g_memory.blocks) used += n;
  return g_memory.limitSegment - FIRST_FREE_SEGMENT - used;
}

} // namespace pc

uint8_t* farToHost(FarPointer address) { return pc::arena() + pc::physicalAddress(address); }
