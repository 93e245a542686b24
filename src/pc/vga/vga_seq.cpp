// SPDX-License-Identifier: GPL-2.0-or-later
// The sequencer (3C4h index, 3C5h data): reset, clocking mode, map mask, character map select and
// memory mode (VGA reference, sequencer registers).
#include "pc/cpu/ports.h"
#include "pc/vga/vga_state.h"

namespace pc {

namespace {

// Bits each register implements; the rest read back as 0.
constexpr uint8_t SEQ_WRITABLE[VGA_SEQ_REGISTERS] = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};

void writeIndex3C4(void*, uint16_t, uint8_t value) { g_vga.seqIndex = value & 0x07; }
uint8_t readIndex3C4(void*, uint16_t) { return g_vga.seqIndex; }

void writeData3C5(void*, uint16_t, uint8_t value) {
  if (g_vga.seqIndex >= VGA_SEQ_REGISTERS) return;
  g_vga.seq[g_vga.seqIndex] = value & SEQ_WRITABLE[g_vga.seqIndex];
  // Of the sequencer only clocking mode's screen-off bit reaches the picture.
  if (g_vga.seqIndex == SEQ_CLOCKING) vgaPictureChanged();
}

uint8_t readData3C5(void*, uint16_t) {
  return g_vga.seqIndex < VGA_SEQ_REGISTERS ? g_vga.seq[g_vga.seqIndex] : 0xFF;
}

} // namespace

void vgaSeqInit() {
  claimPort(0x3C4, readIndex3C4, writeIndex3C4);
  claimPort(0x3C5, readData3C5, writeData3C5);
}

} // namespace pc
