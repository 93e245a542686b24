// SPDX-License-Identifier: GPL-2.0-or-later
// A drawing primitive runs as one unit, or a long one as a row of short units each complete in
// itself: from a unit's first register write to its last memory access the interrupt flag is
// clear, so neither the mouse handler's pointer redraw nor the timer's wipe step can slip in and
// find the graphics controller or the pointer half-way (pushf / cli ... popf).
#pragma once
#include "pc/pc.h"

struct DrawingUnit {
  bool wasEnabled;
  DrawingUnit() : wasEnabled(interruptsEnabled()) {
    if (wasEnabled) disableInterrupts();
  }
  ~DrawingUnit() {
    if (wasEnabled) enableInterrupts();
  }
  DrawingUnit(const DrawingUnit&) = delete;
  DrawingUnit& operator=(const DrawingUnit&) = delete;
};

// The VGA's ports and register indexes that the drawing code programs. Between primitives the
// map mask enables all four planes and the data rotate register is 0 (replace, no rotation).
constexpr uint16_t SEQ_PORT = 0x3C4;
constexpr uint16_t GFX_PORT = 0x3CE;
constexpr uint16_t CRTC_PORT = 0x3D4;
constexpr uint16_t INPUT_STATUS_1 = 0x3DA;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint8_t SEQ_MAP_MASK_INDEX = 0x02;
constexpr uint8_t GFX_SET_RESET_INDEX = 0x00;
constexpr uint8_t GFX_READ_MAP_INDEX = 0x04;
constexpr uint8_t GFX_MODE_INDEX = 0x05;
constexpr uint8_t GFX_BIT_MASK_INDEX = 0x08;

// Graphics mode register values: write mode 0 (CPU data through the map mask), 1 (the latches),
// 2 (the byte is a colour, the bit mask picks the pixels), 3 (set/reset is the colour, the byte
// ANDed with the bit mask picks the pixels).
constexpr uint8_t WRITE_MODE_0 = 0x00;
constexpr uint8_t WRITE_MODE_1 = 0x01;
constexpr uint8_t WRITE_MODE_2 = 0x02;
constexpr uint8_t WRITE_MODE_3 = 0x03;
constexpr uint8_t ALL_PLANES = 0x0F;

// Index and data in one word write, as the VGA's index/data pairs take it.
inline void writeIndexed(uint16_t port, uint8_t index, uint8_t value) {
  outPort16(port, static_cast<uint16_t>(index | value << 8));
}

// What the drawing code last wrote to the write mode, bit mask and set/reset registers, so that a
// run of units writes a register only when its value changes; -1 is unknown. A primitive forgets
// it first, since between primitives a mode set or other code may have written them; the pointer
// redraw and the wipe that come between the units of one primitive write through it.
struct GfxShadow {
  int16_t mode, bitMask, setReset;
};
extern GfxShadow g_gfxShadow;

inline void forgetGfxRegisters() { g_gfxShadow = GfxShadow{-1, -1, -1}; }

// Called inside a unit, so the port and its shadow change together.
inline void writeGfxShadowed(int16_t& shadow, uint8_t index, uint8_t value) {
  if (shadow == value) return;
  writeIndexed(GFX_PORT, index, value);
  shadow = value;
}
inline void setWriteMode(uint8_t mode) { writeGfxShadowed(g_gfxShadow.mode, GFX_MODE_INDEX, mode); }
inline void setBitMask(uint8_t mask) { writeGfxShadowed(g_gfxShadow.bitMask, GFX_BIT_MASK_INDEX, mask); }
inline void setSetReset(uint8_t colour) { writeGfxShadowed(g_gfxShadow.setReset, GFX_SET_RESET_INDEX, colour); }
