// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/processor.h"

#include "pc/pc.h"

uint16_t detectProcessor() {
  uint16_t original = readFlags16();
  // An 8086 forces flag bits 12-15 to 1.
  writeFlags16(0);
  uint16_t flags = readFlags16();
  writeFlags16(original);
  if ((flags & 0xF000) == 0xF000) return 0;
  // A 286 in real mode forces bits 12-14 to 0.
  writeFlags16(0x7000);
  flags = readFlags16();
  writeFlags16(original);
  if ((flags & 0x7000) == 0) return 286;
  // A 386 cannot change the alignment-check flag (EFLAGS bit 18).
  disableInterrupts();
  uint32_t first = readFlags32();
  writeFlags32(first ^ 0x40000u);
  uint32_t changed = readFlags32();
  writeFlags32(first);
  writeFlags16(original);
  return ((first ^ changed) & 0x40000u) ? 486 : 386;
}
