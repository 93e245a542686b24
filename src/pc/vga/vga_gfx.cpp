// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics controller's ports (3CEh index, 3CFh data). What its registers do to display
// memory accesses is in vga_memory.cpp.
#include "pc/cpu/ports.h"
#include "pc/vga/vga_state.h"

namespace pc {

namespace {

// Bits each register implements (VGA reference, graphics controller registers).
constexpr uint8_t GFX_WRITABLE[VGA_GFX_REGISTERS] = {0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};

void writeIndex3CE(void*, uint16_t, uint8_t value) { g_vga.gfxIndex = value & 0x0F; }
uint8_t readIndex3CE(void*, uint16_t) { return g_vga.gfxIndex; }

void writeData3CF(void*, uint16_t, uint8_t value) {
  if (g_vga.gfxIndex < VGA_GFX_REGISTERS) g_vga.gfx[g_vga.gfxIndex] = value & GFX_WRITABLE[g_vga.gfxIndex];
}

uint8_t readData3CF(void*, uint16_t) {
  return g_vga.gfxIndex < VGA_GFX_REGISTERS ? g_vga.gfx[g_vga.gfxIndex] : 0xFF;
}

} // namespace

void vgaGfxInit() {
  claimPort(0x3CE, readIndex3CE, writeIndex3CE);
  claimPort(0x3CF, readData3CF, writeData3CF);
}

} // namespace pc
