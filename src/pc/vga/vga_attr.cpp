// SPDX-License-Identifier: GPL-2.0-or-later
// The attribute controller (3C0h index and data in turn, 3C1h data read; VGA reference, attribute
// controller registers): the 16 palette registers that turn a pixel's colour into a DAC register,
// mode control, overscan, colour plane enable, panning and colour select.
#include "pc/cpu/ports.h"
#include "pc/vga/vga_state.h"

namespace pc {

namespace {

// The index byte: bits 0-4 the register, bit 5 the palette address source (0 while the palette
// registers are being loaded, which blanks the display).
constexpr uint8_t ATTR_INDEX_BITS = 0x3F;

void writeAttr(uint8_t value) {
  if (!g_vga.attrExpectData) {
    // Bit 5 blanks or shows the screen.
    if ((g_vga.attrIndex ^ value) & 0x20) vgaPictureChanged();
    g_vga.attrIndex = value & ATTR_INDEX_BITS;
  } else {
    vgaWriteAttr(g_vga.attrIndex & 0x1F, value);
  }
  g_vga.attrExpectData = !g_vga.attrExpectData;
}

void write3C0(void*, uint16_t, uint8_t value) { writeAttr(value); }
uint8_t readIndex3C0(void*, uint16_t) { return g_vga.attrIndex; }

uint8_t readData3C1(void*, uint16_t) {
  uint8_t index = g_vga.attrIndex & 0x1F;
  return index < VGA_ATTR_REGISTERS ? g_vga.attr[index] : 0xFF;
}

// Quirk: many cards take a write to 3C1h as a write to 3C0h, which a word write to 3C0h relies on.
void write3C1(void*, uint16_t, uint8_t value) { writeAttr(value); }

} // namespace

void vgaAttrResetFlipFlop() { g_vga.attrExpectData = false; }

void vgaWriteAttr(uint8_t index, uint8_t value) {
  if (index >= VGA_ATTR_REGISTERS) return;
  // The palette registers hold 6 bits; the others hold all 8.
  g_vga.attr[index] = index < 16 ? (value & 0x3F) : value;
  vgaPictureChanged();
}

void vgaAttrInit() {
  claimPort(0x3C0, readIndex3C0, write3C0);
  claimPort(0x3C1, readData3C1, write3C1);
}

} // namespace pc
