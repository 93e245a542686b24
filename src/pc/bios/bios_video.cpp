// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/bios/bios_video.h"

#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/machine.h"
#include "pc/cpu/memory.h"
#include "pc/vga/vga.h"

namespace pc {

namespace {

// The BIOS data area's video fields (offsets in segment 0040h).
constexpr uint32_t BDA_VIDEO_MODE = 0x49;
constexpr uint32_t BDA_COLUMNS = 0x4A;
constexpr uint32_t BDA_CRTC_PORT = 0x63;
constexpr uint32_t BDA_ROWS_MINUS_ONE = 0x84;

// Display combination code 08h: a VGA with an analogue colour display.
constexpr uint8_t DISPLAY_VGA_COLOUR = 0x08;

uint8_t* biosData(uint32_t offset) { return arena() + BIOS_DATA_SEGMENT * 16 + offset; }

void recordMode(uint8_t mode) {
  uint16_t columns = 80;
  uint16_t crtcPort = 0x3D4;
  *biosData(BDA_VIDEO_MODE) = mode;
  std::memcpy(biosData(BDA_COLUMNS), &columns, 2);
  std::memcpy(biosData(BDA_CRTC_PORT), &crtcPort, 2);
  *biosData(BDA_ROWS_MINUS_ONE) = mode == 0x03 ? 24 : 29;
}

void videoService(Registers& r) {
  switch (r.ah()) {
  case 0x00:
    // A mode this card does not have leaves everything as it was.
    if (vgaSetMode(r.al())) recordMode(vgaVideoMode());
    break;
  case 0x0F:
    r.setAl(vgaVideoMode());
    r.setAh(80);
    r.setBh(0);
    break;
  case 0x1A:
    // Older cards do not know the function and leave AL as it was.
    if (r.al() == 0x00 && machineConfig().vga) {
      r.setAl(0x1A);
      r.setBl(DISPLAY_VGA_COLOUR);
      r.setBh(0x00);
    }
    break;
  default: break;
  }
}

} // namespace

void biosVideoInit() {
  registerBuiltin(BuiltinRoutine::BiosVideo, videoService);
  setVector(0x10, Vector{nullptr, BuiltinRoutine::BiosVideo});
  recordMode(vgaVideoMode());
}

} // namespace pc
