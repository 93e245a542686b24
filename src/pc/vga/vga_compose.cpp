// SPDX-License-Identifier: GPL-2.0-or-later
// The picture the monitor shows, composed from the registers as they stand: the CRT controller's
// start address, offset, display end, scan doubling and line compare choose the memory of each
// line; the attribute controller's palette and colour select and then the DAC turn each pixel
// into a colour. Text modes show a black screen.
#include <algorithm>
#include <cstdint>

#include "pc/vga/vga_state.h"

namespace pc {

namespace {

// Each byte value spread to eight lanes of one byte: lane k holds bit 7 - k (pixel k of the byte).
struct BitLanes {
  uint64_t lanes[256];
  BitLanes() {
    for (int v = 0; v < 256; ++v) {
      uint64_t l = 0;
      for (int k = 0; k < 8; ++k)
        if ((v >> (7 - k)) & 1) l |= uint64_t{1} << (8 * k);
      lanes[v] = l;
    }
  }
};
const BitLanes BIT_LANES;

constexpr uint32_t OPAQUE = 0xFF000000u;

// A 6-bit DAC component to 8 bits, so that 63 gives 255.
uint32_t dacColour(uint8_t index) {
  const uint8_t* c = g_vga.dac[index];
  auto eight = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
  return OPAQUE | eight(c[0]) << 16 | eight(c[1]) << 8 | eight(c[2]);
}

// Attribute controller: colour plane enable, the palette register, then colour select's bits
// (mode control bit 7 takes bits 4-5 from colour select as well as bits 6-7).
uint8_t dacIndexFor(uint8_t pixel) {
  uint8_t palette = g_vga.attr[pixel & g_vga.attr[ATTR_PLANE_ENABLE] & 0x0F];
  uint8_t select = g_vga.attr[ATTR_COLOUR_SELECT];
  uint8_t index = (g_vga.attr[ATTR_MODE_CONTROL] & 0x80) ? (palette & 0x0F) | ((select & 0x03) << 4) : palette & 0x3F;
  index |= (select & 0x0C) << 4;
  return index & g_vga.dacPelMask;
}

uint16_t lineCompare() {
  return static_cast<uint16_t>(g_vga.crtc[CRTC_LINE_COMPARE] | (g_vga.crtc[CRTC_OVERFLOW] & 0x10) << 4 |
                               (g_vga.crtc[CRTC_MAX_SCAN_LINE] & 0x40) << 3);
}

int displayLines() {
  uint8_t overflow = g_vga.crtc[CRTC_OVERFLOW];
  int end = g_vga.crtc[CRTC_VERTICAL_DISPLAY_END] | (overflow & 0x02) << 7 | (overflow & 0x40) << 3;
  return std::min(end + 1, VGA_FRAME_HEIGHT);
}

void fill(uint32_t* rgba, int from, int count, uint32_t colour) { std::fill(rgba + from, rgba + from + count, colour); }

} // namespace

void vgaComposeFrame(uint32_t* rgba) {
  const int frame = VGA_FRAME_WIDTH * VGA_FRAME_HEIGHT;
  bool graphics = g_vga.attr[ATTR_MODE_CONTROL] & 0x01;
  bool screenOff = g_vga.seq[SEQ_CLOCKING] & 0x20;
  if (screenOff || !graphics) {
    fill(rgba, 0, frame, OPAQUE);
    return;
  }
  // While the palette address source is off the display shows the overscan colour only.
  if (!(g_vga.attrIndex & 0x20)) {
    fill(rgba, 0, frame, dacColour(g_vga.attr[ATTR_OVERSCAN] & g_vga.dacPelMask));
    return;
  }

  uint32_t colours[16];
  for (uint8_t v = 0; v < 16; ++v) colours[v] = dacColour(dacIndexFor(v));

  uint16_t start = static_cast<uint16_t>(g_vga.crtc[CRTC_START_HIGH] << 8 | g_vga.crtc[CRTC_START_LOW]);
  uint32_t pitch = g_vga.crtc[CRTC_OFFSET] * 2u * ((g_vga.crtc[CRTC_UNDERLINE] & 0x40) ? 2u : 1u);
  uint8_t maxScan = g_vga.crtc[CRTC_MAX_SCAN_LINE];
  int repeat = ((maxScan & 0x1F) + 1) * ((maxScan & 0x80) ? 2 : 1);
  int widthBytes = std::min((g_vga.crtc[CRTC_HORIZONTAL_DISPLAY_END] + 1), VGA_FRAME_WIDTH / 8);
  int lines = displayLines();
  int compare = lineCompare();

  for (int y = 0; y < lines; ++y) {
    // The line after the one that matches line compare starts again at address 0.
    uint32_t base = y <= compare ? start : 0;
    int row = (y <= compare ? y : y - compare - 1) / repeat;
    uint32_t address = base + static_cast<uint32_t>(row) * pitch;
    uint32_t* out = rgba + y * VGA_FRAME_WIDTH;
    for (int b = 0; b < widthBytes; ++b) {
      uint16_t a = static_cast<uint16_t>(address + b);
      uint64_t pixels = BIT_LANES.lanes[g_vga.planes[0][a]] | BIT_LANES.lanes[g_vga.planes[1][a]] << 1 |
                        BIT_LANES.lanes[g_vga.planes[2][a]] << 2 | BIT_LANES.lanes[g_vga.planes[3][a]] << 3;
      for (int k = 0; k < 8; ++k) out[8 * b + k] = colours[(pixels >> (8 * k)) & 0x0F];
    }
    fill(out, 8 * widthBytes, VGA_FRAME_WIDTH - 8 * widthBytes, OPAQUE);
  }
  fill(rgba, lines * VGA_FRAME_WIDTH, frame - lines * VGA_FRAME_WIDTH, OPAQUE);
}

} // namespace pc
