// SPDX-License-Identifier: GPL-2.0-or-later
// The CRT controller (3D4h / 3B4h index, 3D5h / 3B5h data; VGA reference, CRT controller
// registers). Of its timing the frame composition uses the display end, the offset, the start
// address, the maximum scan line and the line compare, whose bits 8 and 9 sit in the overflow
// (07h bit 4) and maximum scan line (09h bit 6) registers.
#include <initializer_list>

#include "pc/cpu/ports.h"
#include "pc/vga/vga_state.h"

namespace pc {

namespace {

// Vertical retrace end (11h) bit 7 write-protects registers 00h-07h, all but the line compare bit
// of the overflow register.
constexpr uint8_t PROTECT_BIT = 0x80;
constexpr uint8_t OVERFLOW_LINE_COMPARE_BIT = 0x10;

bool decoded(uint16_t port) { return (port & 0x3F0) == vgaCrtcBase(); }

void writeIndex(void*, uint16_t port, uint8_t value) {
  if (decoded(port)) g_vga.crtcIndex = value & 0x3F;
}

uint8_t readIndex(void*, uint16_t port) { return decoded(port) ? g_vga.crtcIndex : 0xFF; }

void writeData(void*, uint16_t port, uint8_t value) {
  if (!decoded(port) || g_vga.crtcIndex >= VGA_CRTC_REGISTERS) return;
  uint8_t index = g_vga.crtcIndex;
  if (index <= CRTC_OVERFLOW && (g_vga.crtc[CRTC_VERTICAL_RETRACE_END] & PROTECT_BIT)) {
    if (index != CRTC_OVERFLOW) return;
    uint8_t kept = g_vga.crtc[CRTC_OVERFLOW] & ~OVERFLOW_LINE_COMPARE_BIT;
    g_vga.crtc[CRTC_OVERFLOW] = kept | (value & OVERFLOW_LINE_COMPARE_BIT);
    vgaPictureChanged();
    return;
  }
  g_vga.crtc[index] = value;
  vgaPictureChanged();
}

uint8_t readData(void*, uint16_t port) {
  if (!decoded(port) || g_vga.crtcIndex >= VGA_CRTC_REGISTERS) return 0xFF;
  return g_vga.crtc[g_vga.crtcIndex];
}

} // namespace

void vgaWriteCrtc(uint8_t index, uint8_t value) {
  if (index >= VGA_CRTC_REGISTERS) return;
  g_vga.crtc[index] = value;
  vgaPictureChanged();
}

void vgaCrtcInit() {
  for (uint16_t base : {0x3B0, 0x3D0}) {
    claimPort(static_cast<uint16_t>(base + 4), readIndex, writeIndex);
    claimPort(static_cast<uint16_t>(base + 5), readData, writeData);
  }
}

} // namespace pc
