// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos/dos_memory_vectors.h"

#include "pc/cpu/cpu.h"
#include "pc/dos/dos_errors.h"
#include "pc/cpu/memory.h"

namespace pc {

void dosSetVector(Registers& r) { setVector(r.al(), r.vector); }

void dosGetVector(Registers& r) { r.vector = getVector(r.al()); }

void dosAllocateMemory(Registers& r) {
  AllocationResult a = allocateParagraphs(r.bx);
  if (a.error) {
    dosFail(r, a.error);
    r.bx = a.largest_paragraphs;
    return;
  }
  r.ax = a.segment;
}

void dosFreeMemory(Registers& r) {
  uint8_t error = freeSegment(r.es);
  if (error) dosFail(r, error);
}

} // namespace pc
