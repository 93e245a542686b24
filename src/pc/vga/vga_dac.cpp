// SPDX-License-Identifier: GPL-2.0-or-later
// The DAC (VGA reference, video DAC): 256 registers of three 6-bit components. 3C8h sets the
// register to write and 3C7h the one to read; 3C9h moves red, green and blue in turn and then
// advances to the next register. 3C6h is the pixel mask; reading 3C7h gives the DAC state.
#include "pc/cpu/ports.h"
#include "pc/vga/vga_state.h"

namespace pc {

namespace {

void writePelMask3C6(void*, uint16_t, uint8_t value) {
  g_vga.dacPelMask = value;
  vgaPictureChanged();
}
uint8_t readPelMask3C6(void*, uint16_t) { return g_vga.dacPelMask; }

void writeReadIndex3C7(void*, uint16_t, uint8_t value) {
  g_vga.dacReadIndex = value;
  g_vga.dacReadComponent = 0;
  g_vga.dacReading = true;
}

// DAC state: 00b after an address for writing, 11b after one for reading.
uint8_t readState3C7(void*, uint16_t) { return g_vga.dacReading ? 0x03 : 0x00; }

void writeWriteIndex3C8(void*, uint16_t, uint8_t value) {
  g_vga.dacWriteIndex = value;
  g_vga.dacWriteComponent = 0;
  g_vga.dacReading = false;
}

uint8_t readWriteIndex3C8(void*, uint16_t) { return g_vga.dacWriteIndex; }

void writeData3C9(void*, uint16_t, uint8_t value) {
  g_vga.dacPending[g_vga.dacWriteComponent] = value & 0x3F;
  if (++g_vga.dacWriteComponent < 3) return;
  // The register changes only once all three components have arrived.
  for (int c = 0; c < 3; ++c) g_vga.dac[g_vga.dacWriteIndex][c] = g_vga.dacPending[c];
  g_vga.dacWriteComponent = 0;
  ++g_vga.dacWriteIndex;
  vgaPictureChanged();
}

uint8_t readData3C9(void*, uint16_t) {
  uint8_t value = g_vga.dac[g_vga.dacReadIndex][g_vga.dacReadComponent];
  if (++g_vga.dacReadComponent == 3) {
    g_vga.dacReadComponent = 0;
    ++g_vga.dacReadIndex;
  }
  return value;
}

} // namespace

void vgaDacInit() {
  g_vga.dacPelMask = 0xFF;
  claimPort(0x3C6, readPelMask3C6, writePelMask3C6);
  claimPort(0x3C7, readState3C7, writeReadIndex3C7);
  claimPort(0x3C8, readWriteIndex3C8, writeWriteIndex3C8);
  claimPort(0x3C9, readData3C9, writeData3C9);
}

} // namespace pc
