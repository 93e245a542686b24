// SPDX-License-Identifier: GPL-2.0-or-later
// The VGA's one record, shared by the files of its register blocks. Not for the program: it sees
// the card only through its ports and display memory.
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"
#include "pc/vga/vga.h"

namespace pc {

constexpr int VGA_SEQ_REGISTERS = 5;
constexpr int VGA_GFX_REGISTERS = 9;
constexpr int VGA_CRTC_REGISTERS = 25;
constexpr int VGA_ATTR_REGISTERS = 21;
constexpr int VGA_DAC_ENTRIES = 256;

struct VgaState {
  uint8_t planes[4][VGA_PLANE_BYTES];
  uint8_t latch[4];

  uint8_t miscOutput; // 3C2h write, 3CCh read
  uint8_t featureControl;

  uint8_t seqIndex;
  uint8_t seq[VGA_SEQ_REGISTERS];

  uint8_t gfxIndex;
  uint8_t gfx[VGA_GFX_REGISTERS];

  uint8_t crtcIndex;
  uint8_t crtc[VGA_CRTC_REGISTERS];

  // 3C0h takes an index and a data byte in turn; reading input status 1 resets it to the index.
  bool attrExpectData;
  uint8_t attrIndex; // bit 5 is the palette address source: 0 blanks the screen
  uint8_t attr[VGA_ATTR_REGISTERS];

  uint8_t dacPelMask;
  uint8_t dacWriteIndex, dacWriteComponent;
  uint8_t dacReadIndex, dacReadComponent;
  uint8_t dacPending[3];
  bool dacReading; // the last address written was 3C7h
  uint8_t dac[VGA_DAC_ENTRIES][3];

  uint8_t videoMode;
  TimeNs frameOrigin_ns;
  int retraceEvent;
  uint64_t frameNumber;
};

extern VgaState g_vga;

// The change count lives outside the card's record so that it keeps counting up across machine
// rebuilds: a front end's last look never matches a new card by chance.
extern uint64_t g_vgaChanges;
// Set while the retrace events wait for a change, the front end having shown the picture.
extern bool g_vgaRetraceAsleep;
void vgaWakeRetrace();
inline void vgaPictureChanged() {
  ++g_vgaChanges;
  if (g_vgaRetraceAsleep) vgaWakeRetrace();
}

// Register indexes of the graphics controller (VGA reference, graphics controller registers).
enum : uint8_t {
  GFX_SET_RESET = 0x00,
  GFX_ENABLE_SET_RESET = 0x01,
  GFX_COLOUR_COMPARE = 0x02,
  GFX_ROTATE = 0x03,
  GFX_READ_MAP = 0x04,
  GFX_MODE = 0x05,
  GFX_MISC = 0x06,
  GFX_COLOUR_DONT_CARE = 0x07,
  GFX_BIT_MASK = 0x08,
};
enum : uint8_t { SEQ_RESET = 0x00, SEQ_CLOCKING = 0x01, SEQ_MAP_MASK = 0x02, SEQ_CHAR_MAP = 0x03, SEQ_MEMORY_MODE = 0x04 };
enum : uint8_t {
  CRTC_HORIZONTAL_DISPLAY_END = 0x01,
  CRTC_OVERFLOW = 0x07,
  CRTC_MAX_SCAN_LINE = 0x09,
  CRTC_START_HIGH = 0x0C,
  CRTC_START_LOW = 0x0D,
  CRTC_VERTICAL_RETRACE_END = 0x11,
  CRTC_VERTICAL_DISPLAY_END = 0x12,
  CRTC_OFFSET = 0x13,
  CRTC_UNDERLINE = 0x14,
  CRTC_MODE_CONTROL = 0x17,
  CRTC_LINE_COMPARE = 0x18,
};
enum : uint8_t {
  ATTR_MODE_CONTROL = 0x10,
  ATTR_OVERSCAN = 0x11,
  ATTR_PLANE_ENABLE = 0x12,
  ATTR_PANNING = 0x13,
  ATTR_COLOUR_SELECT = 0x14,
};

// Each register block claims its ports.
void vgaSeqInit();
void vgaGfxInit();
void vgaCrtcInit();
void vgaAttrInit();
void vgaDacInit();
void vgaStatusInit();

// The CRT controller's ports follow miscellaneous output bit 0: 3Dxh for colour, 3Bxh for mono.
uint16_t vgaCrtcBase();
// The attribute controller's flip-flop back to the index (a read of input status 1 does this).
void vgaAttrResetFlipFlop();

// Register writes that the BIOS's mode set makes directly.
void vgaWriteCrtc(uint8_t index, uint8_t value);
void vgaWriteAttr(uint8_t index, uint8_t value);

} // namespace pc
