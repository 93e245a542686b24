// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/dos_memory.h"

#include "pc/pc.h"

FarPointer dosAllocate(uint32_t size) {
  uint32_t paragraphs = size / 16 + 1;
  if (paragraphs > 0xFFFF) return FarPointer{};
  Registers r;
  r.ax = 0x4800;
  r.bx = static_cast<uint16_t>(paragraphs);
  callInterrupt(0x21, r);
  if (r.carry) return FarPointer{};
  return FarPointer{r.ax, 0};
}

uint8_t dosFree(FarPointer block) {
  Registers r;
  r.ax = 0x4900;
  r.es = block.segment;
  callInterrupt(0x21, r);
  return r.carry ? 0 : 1;
}
