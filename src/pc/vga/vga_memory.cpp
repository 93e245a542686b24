// SPDX-License-Identifier: GPL-2.0-or-later
// Display memory behind segment A000h: four planes, their latches, and what the graphics
// controller and the sequencer's map mask do to every read and write (VGA reference, graphics
// controller: read modes 0-1, write modes 0-3, data rotate and function, bit mask).
#include <cstdint>

#include "pc/cpu/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/pc.h"
#include "pc/vga/vga_state.h"

namespace pc {

namespace {

// Graphics controller misc (06h) bits 2-3 map display memory into the address space; only maps
// 00b (A0000h, 128 KiB) and 01b (A0000h, 64 KiB) reach segment A000h.
bool windowDecoded() { return ((g_vga.gfx[GFX_MISC] >> 2) & 0x03) <= 1; }

uint8_t expandBit(uint8_t value, int plane) { return (value >> plane) & 1 ? 0xFF : 0x00; }

uint8_t rotate(uint8_t value) {
  int count = g_vga.gfx[GFX_ROTATE] & 0x07;
  return static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

// Data rotate register bits 3-4: replace, AND, OR or XOR with the latch.
uint8_t applyFunction(uint8_t value, uint8_t latch) {
  switch ((g_vga.gfx[GFX_ROTATE] >> 3) & 0x03) {
  case 1: return value & latch;
  case 2: return value | latch;
  case 3: return value ^ latch;
  default: return value;
  }
}

uint8_t readByte(uint16_t offset) {
  for (int p = 0; p < 4; ++p) g_vga.latch[p] = g_vga.planes[p][offset];
  if (g_vga.gfx[GFX_MODE] & 0x08) {
    // Read mode 1: a 1 for each pixel whose colour matches the compare colour in every plane
    // that the colour don't care register includes.
    uint8_t differs = 0;
    for (int p = 0; p < 4; ++p) {
      if (!((g_vga.gfx[GFX_COLOUR_DONT_CARE] >> p) & 1)) continue;
      differs |= g_vga.latch[p] ^ expandBit(g_vga.gfx[GFX_COLOUR_COMPARE], p);
    }
    return static_cast<uint8_t>(~differs);
  }
  return g_vga.latch[g_vga.gfx[GFX_READ_MAP] & 0x03];
}

void writeByte(uint16_t offset, uint8_t value) {
  uint8_t mapMask = g_vga.seq[SEQ_MAP_MASK];
  uint8_t bitMask = g_vga.gfx[GFX_BIT_MASK];
  int writeMode = g_vga.gfx[GFX_MODE] & 0x03;
  for (int p = 0; p < 4; ++p) {
    if (!((mapMask >> p) & 1)) continue;
    uint8_t latch = g_vga.latch[p];
    uint8_t result;
    switch (writeMode) {
    case 0: {
      uint8_t data = (g_vga.gfx[GFX_ENABLE_SET_RESET] >> p) & 1 ? expandBit(g_vga.gfx[GFX_SET_RESET], p)
                                                               : rotate(value);
      uint8_t v = applyFunction(data, latch);
      result = (v & bitMask) | (latch & ~bitMask);
      break;
    }
    case 1: result = latch; break;
    case 2: {
      uint8_t v = applyFunction(expandBit(value, p), latch);
      result = (v & bitMask) | (latch & ~bitMask);
      break;
    }
    default: {
      // Write mode 3: the rotated data, ANDed with the bit mask, is the mask; set/reset the colour.
      uint8_t mask = rotate(value) & bitMask;
      uint8_t v = applyFunction(expandBit(g_vga.gfx[GFX_SET_RESET], p), latch);
      result = (v & mask) | (latch & ~mask);
      break;
    }
    }
    g_vga.planes[p][offset] = result;
  }
}

} // namespace

} // namespace pc

using namespace pc;

uint8_t videoRead(uint16_t offset) {
  safePoint();
  chargeTime(VIDEO_ACCESS_COST_NS);
  if (!windowDecoded()) return 0xFF;
  return readByte(offset);
}

void videoWrite(uint16_t offset, uint8_t value) {
  safePoint();
  chargeTime(VIDEO_ACCESS_COST_NS);
  if (!windowDecoded()) return;
  writeByte(offset, value);
  vgaPictureChanged();
}
