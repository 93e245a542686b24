// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA as a whole: its record, power-on state, miscellaneous output and feature control, and
// the views of memory and DAC that tests and the host take without disturbing the card.
#include "pc/vga/vga.h"

#include <cstring>

#include "pc/bios/bios_video.h"
#include "pc/cpu/ports.h"
#include "pc/vga/vga_state.h"

namespace pc {

VgaState g_vga;
uint64_t g_vgaChanges = 0;

namespace {

// Miscellaneous output (VGA reference, external registers): bit 0 selects the 3Dxh addresses.
void writeMisc3C2(void*, uint16_t, uint8_t value) { g_vga.miscOutput = value; }
uint8_t readMisc3CC(void*, uint16_t) { return g_vga.miscOutput; }
uint8_t readFeature3CA(void*, uint16_t) { return g_vga.featureControl; }

// Input status 0: bit 4 is the monitor switch sense, which reads 1 on a colour monitor.
uint8_t readStatus3C2(void*, uint16_t) { return 0x10; }

} // namespace

uint16_t vgaCrtcBase() { return (g_vga.miscOutput & 0x01) ? 0x3D0 : 0x3B0; }

void vgaInit() {
  std::memset(&g_vga, 0, sizeof g_vga);
  g_vga.retraceEvent = NO_EVENT;
  claimPort(0x3C2, readStatus3C2, writeMisc3C2);
  claimPort(0x3CC, readMisc3CC, nullptr);
  claimPort(0x3CA, readFeature3CA, nullptr);
  vgaSeqInit();
  vgaGfxInit();
  vgaCrtcInit();
  vgaAttrInit();
  vgaDacInit();
  vgaStatusInit();
  // The BIOS's power-on self test leaves the card in the colour text mode.
  vgaSetMode(0x03);
  // The video BIOS lives in the card's own ROM.
  biosVideoInit();
}

uint8_t vgaVideoMode() { return g_vga.videoMode; }

uint64_t vgaChangeCount() { return g_vgaChanges; }

uint8_t vgaPlaneByte(int plane, uint16_t offset) { return g_vga.planes[plane & 3][offset]; }

void vgaDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  red = g_vga.dac[index][0];
  green = g_vga.dac[index][1];
  blue = g_vga.dac[index][2];
}

} // namespace pc
