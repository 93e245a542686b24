// SPDX-License-Identifier: GPL-2.0-or-later
// The register sets of the two modes the video BIOS sets, as the VGA BIOS's parameter tables
// hold them, and the mode set itself (registers, default DAC colours, cleared memory).
#include <cstring>

#include "pc/vga/vga_state.h"

namespace pc {

namespace {

struct ModeTable {
  uint8_t mode;
  uint8_t misc;
  uint8_t seq[VGA_SEQ_REGISTERS];
  uint8_t crtc[VGA_CRTC_REGISTERS];
  uint8_t gfx[VGA_GFX_REGISTERS];
  uint8_t attr[VGA_ATTR_REGISTERS];
};

constexpr ModeTable MODE_TABLES[] = {
    {0x12, 0xE3, {0x03, 0x01, 0x0F, 0x00, 0x06},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x59, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
      0x01, 0x00, 0x0F, 0x00, 0x00}},
    {0x03, 0x67, {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
      0x0C, 0x00, 0x0F, 0x08, 0x00}},
};

// The BIOS's 64 EGA-compatible colours: bits 0-2 add 2/3 of blue, green, red, bits 3-5 add 1/3.
void loadDefaultDac() {
  for (int i = 0; i < 64; ++i) {
    g_vga.dac[i][0] = static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
    g_vga.dac[i][1] = static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
    g_vga.dac[i][2] = static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
  }
}

void clearMemory(uint8_t mode) {
  if (mode == 0x12) {
    std::memset(g_vga.planes, 0, sizeof g_vga.planes);
    return;
  }
  // Text: blank cells of light grey on black in planes 0 (characters) and 1 (attributes); plane
  // 2 holds the character generator and is left alone.
  std::memset(g_vga.planes[0], 0x20, 0x8000);
  std::memset(g_vga.planes[1], 0x07, 0x8000);
}

} // namespace

bool vgaSetMode(uint8_t mode) {
  const ModeTable* table = nullptr;
  for (const ModeTable& t : MODE_TABLES)
    if (t.mode == (mode & 0x7F)) table = &t;
  if (!table) return false;

  g_vga.miscOutput = table->misc;
  std::memcpy(g_vga.seq, table->seq, sizeof g_vga.seq);
  for (int i = 0; i < VGA_CRTC_REGISTERS; ++i) vgaWriteCrtc(static_cast<uint8_t>(i), table->crtc[i]);
  std::memcpy(g_vga.gfx, table->gfx, sizeof g_vga.gfx);
  for (int i = 0; i < VGA_ATTR_REGISTERS; ++i) vgaWriteAttr(static_cast<uint8_t>(i), table->attr[i]);
  vgaAttrResetFlipFlop();
  g_vga.attrIndex = 0x20; // palette address source back on: the display shows again
  g_vga.dacPelMask = 0xFF;
  loadDefaultDac();
  // Bit 7 of the mode number keeps display memory as it is.
  if (!(mode & 0x80)) clearMemory(table->mode);
  g_vga.videoMode = table->mode;
  vgaPictureChanged();
  return true;
}

} // namespace pc
