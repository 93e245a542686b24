// SPDX-License-Identifier: GPL-2.0-or-later
// Graphics mode on a fresh virtual-time PC, a font whose glyphs are told apart by their bits, the
// mouse set up on one test shape, and readers that look at display memory without the latches.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/vga_draw.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "pc/cpu/memory.h"
#include "pc/dos/mouse_driver.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"
#include "test_machine.h"

namespace testing_graphics {

constexpr uint8_t CLEAR = 0xFF;
constexpr uint16_t SCREEN_ROWS = 480;
constexpr uint16_t SCREEN_COLUMNS = 640;
// The test pointer: a triangle, opaque where j <= k (colour 15 on its edge, 12 inside).
constexpr uint8_t POINTER_EDGE = 15;
constexpr uint8_t POINTER_INSIDE = 12;

inline bool pointerOpaque(int k, int j) { return j <= k; }

// The colour at column x of a display row, from the four planes.
inline uint8_t memoryPixel(uint16_t x, uint16_t row) {
  uint16_t offset = static_cast<uint16_t>(row * ROW_BYTES + x / 8);
  uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
  uint8_t colour = 0;
  for (int p = 0; p < 4; ++p)
    if (pc::vgaPlaneByte(p, offset) & bit) colour |= static_cast<uint8_t>(1 << p);
  return colour;
}

// All four planes up to the pointer's save area.
inline std::vector<uint8_t> planesSnapshot() {
  std::vector<uint8_t> bytes;
  bytes.reserve(4 * CURSOR_SAVE_AREA);
  for (int p = 0; p < 4; ++p)
    for (uint32_t o = 0; o < CURSOR_SAVE_AREA; ++o) bytes.push_back(pc::vgaPlaneByte(p, static_cast<uint16_t>(o)));
  return bytes;
}

inline std::vector<uint32_t> composedScreen() {
  std::vector<uint32_t> frame(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT);
  pc::vgaComposeFrame(frame.data());
  return frame;
}

// Lets pending mouse events and due interrupts be delivered.
inline void deliver() { inPort8(0x80); }

class GraphicsTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    mouse = MouseState{};
    timerTable = TimerTable{};
    // Glyph g, row i: never blank nor full, and different for neighbouring glyphs and rows.
    for (int g = 0; g < 256; ++g)
      for (int i = 0; i < 16; ++i) font[16 * g + i] = static_cast<uint8_t>(0x81 | ((g * 7 + i * 13) & 0x7E));
    initGraphics(font);
  }

  // The mouse on six copies of the test shape in DOS memory; the pointer shown at (x, line y).
  void showPointerAt(uint16_t x, uint16_t y) {
    pc::AllocationResult block = pc::allocateParagraphs(0x80);
    ASSERT_EQ(block.error, 0);
    FarPointer shapes{block.segment, 0};
    uint8_t* p = farToHost(shapes);
    for (int i = 0; i < 6; ++i)
      for (int k = 0; k < CURSOR_HEIGHT; ++k)
        for (int j = 0; j < CURSOR_WIDTH; ++j)
          p[300 * i + CURSOR_WIDTH * k + j] =
              !pointerOpaque(k, j) ? CLEAR : (j == 0 || j == k) ? POINTER_EDGE : POINTER_INSIDE;
    mouseInit(shapes);
    setPointerPosition(x, y);
    showCursor();
  }

  static void movePointerTo(int x, int y) {
    pc::mouseHostMoveTo(x, y);
    deliver();
  }

  uint8_t font[4096];
};

} // namespace testing_graphics
