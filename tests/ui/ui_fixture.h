// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh PC in mode 12h with a known font, the mouse driver with the program's handler, and the
// pointer shown in a corner where no widget of the tests lies.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/mouse.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/dos/mouse_driver.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"
#include "test_machine.h"

namespace ui_test {

// Glyph 0 is blank; every other glyph has a different pattern on each of its rows, with set and
// clear bits on each, so a misplaced or mis-coloured glyph cannot pass. The outer columns of a
// cell stay clear, as in a real font, so what is drawn beside a letter shows.
inline const uint8_t* testFont() {
  static const std::array<uint8_t, 256 * FONT_GLYPH_BYTES> font = [] {
    std::array<uint8_t, 256 * FONT_GLYPH_BYTES> f{};
    for (int g = 1; g < 256; ++g) {
      for (int r = 0; r < FONT_GLYPH_BYTES; ++r) {
        uint8_t v = static_cast<uint8_t>(g * 73 + r * 29);
        f[g * FONT_GLYPH_BYTES + r] = static_cast<uint8_t>((v | 0x18) & ~0x81);
      }
    }
    return f;
  }();
  return font.data();
}

inline bool glyphBit(uint8_t glyph, int row, int column) {
  return (testFont()[glyph * FONT_GLYPH_BYTES + row] >> (7 - column)) & 1;
}

// The six pointer shapes, in the part of conventional memory that holds the program's own data.
constexpr FarPointer CURSOR_SHAPES{0x0A00, 0};
// The pointer's resting place: screen line 450 is VRAM row 10, away from every test widget.
constexpr int PARK_X = 600;
constexpr int PARK_LINE = 450;

// Colour of every shape's pixel (j, k); the lower-right half is transparent.
inline uint8_t cursorPixel(int shape, int j, int k) {
  return j + k < 16 ? static_cast<uint8_t>((j + 2 * k + shape) % 15 + 1) : 0xFF;
}

class UiTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    prepareScreen();
  }

  // Graphics mode, the pointer shapes, the mouse and the parked pointer on the machine as built.
  static void prepareScreen() {
    initGraphics(testFont());
    uint8_t* shapes = farToHost(CURSOR_SHAPES);
    for (int s = 0; s < 6; ++s) {
      for (int k = 0; k < CURSOR_HEIGHT; ++k) {
        for (int j = 0; j < CURSOR_WIDTH; ++j) shapes[s * 300 + k * CURSOR_WIDTH + j] = cursorPixel(s, j, k);
      }
    }
    EXPECT_EQ(mouseReset(), 1);
    mouseInit(CURSOR_SHAPES);
    movePointer(PARK_X, PARK_LINE);
    showCursor();
  }

  // Let the driver's queued packets reach the program's handler.
  static void settle() { delayMilliseconds(1); }

  static void movePointer(int x, int screenLine) {
    pc::mouseHostMoveTo(x, screenLine);
    settle();
  }

  // A press and release at (x, VRAM row), as the hand makes it.
  static void click(int x, int row, int button = pc::MOUSE_LEFT) {
    movePointer(x, rowToScreen(static_cast<uint16_t>(row)));
    pc::mouseHostButton(button, true);
    pc::mouseHostButton(button, false);
    settle();
  }

  // The colour as the program drew it, beneath the pointer image.
  static uint8_t pixel(int x, int row) { return getPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(row)); }

  // The colour display memory holds, the pointer image included; reads no register.
  static uint8_t screenPixel(int x, int row) {
    uint16_t offset = static_cast<uint16_t>(row * ROW_BYTES + x / 8);
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p) c |= ((pc::vgaPlaneByte(p, offset) >> (7 - x % 8)) & 1) << p;
    return c;
  }

  // All four planes, the pointer's save area included.
  static std::vector<uint8_t> planes() {
    std::vector<uint8_t> all;
    all.reserve(4 * pc::VGA_PLANE_BYTES);
    for (int p = 0; p < 4; ++p) {
      for (uint32_t o = 0; o < pc::VGA_PLANE_BYTES; ++o) all.push_back(pc::vgaPlaneByte(p, static_cast<uint16_t>(o)));
    }
    return all;
  }

  static std::vector<uint32_t> frame() {
    std::vector<uint32_t> f(pc::VGA_FRAME_WIDTH * pc::VGA_FRAME_HEIGHT);
    pc::vgaComposeFrame(f.data());
    return f;
  }

  // Keys by their script names ("Home", "Esc", "7", "%") into the BIOS buffer.
  static void keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      pc::KeyCode code;
      ASSERT_TRUE(pc::keyCodeForName(name, code)) << name;
      ASSERT_TRUE(pc::pushKey(code)) << "key buffer full at " << name;
    }
  }

  static void typeText(const char* text) {
    for (; *text; ++text) keys({std::string(1, *text)});
  }

  // Keys given one at a time while a modal editor waits: before each key, and 200 ms of machine
  // time after the one before (the editor has long redrawn and waits again), the planes are
  // recorded. shots[i] is the screen as the editor showed it before key i.
  struct KeySteps {
    std::vector<std::string> keys;
    std::vector<std::vector<uint8_t>> shots;
    size_t next = 0;
  };

  static void keyStepEvent(void* data) {
    auto* steps = static_cast<KeySteps*>(data);
    steps->shots.push_back(planes());
    pc::KeyCode code;
    if (pc::keyCodeForName(steps->keys[steps->next++], code)) pc::pushKey(code);
    if (steps->next == steps->keys.size()) return;
    pc::scheduleEvent(pc::machineTime() + 200 * pc::NS_PER_MS, keyStepEvent, steps);
  }

  static void startKeySteps(KeySteps& steps) {
    pc::scheduleEvent(pc::machineTime() + 200 * pc::NS_PER_MS, keyStepEvent, &steps);
  }

  static uint8_t shotPixel(const std::vector<uint8_t>& shot, int x, int row) {
    uint32_t offset = static_cast<uint32_t>(row * ROW_BYTES + x / 8);
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p) c |= ((shot[p * pc::VGA_PLANE_BYTES + offset] >> (7 - x % 8)) & 1) << p;
    return c;
  }

  // A text's cells as a recorded screen shows them, opaque in fg on bg, their first `rows` rows.
  static ::testing::AssertionResult shotTextAt(const std::vector<uint8_t>& shot, const char* text, int x,
                                               int row, uint8_t fg, uint8_t bg, int rows = 16) {
    for (int i = 0; text[i]; ++i) {
      for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < 8; ++j) {
          uint8_t want = glyphBit(static_cast<uint8_t>(text[i]), r, j) ? fg : bg;
          uint8_t got = shotPixel(shot, x + 8 * i + j, row + r);
          if (got != want) {
            return ::testing::AssertionFailure() << "'" << text[i] << "' pixel (" << x + 8 * i + j << ", "
                                                 << row + r << ") is " << int(got) << ", expected " << int(want);
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Every pixel of the rectangle has colour c.
  static ::testing::AssertionResult areaIs(int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) {
        uint8_t got = pixel(x, y);
        if (got != c) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << int(got)
                                               << ", expected " << int(c);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // The glyph's cell at (x, row): set bits in fg, clear bits in bg, or left alone when bg is FFh
  // (then the clear bits must still show `under`).
  static ::testing::AssertionResult glyphAt(uint8_t glyph, int x, int row, uint8_t fg, uint8_t bg,
                                            uint8_t under = 0) {
    for (int r = 0; r < 16; ++r) {
      for (int j = 0; j < 8; ++j) {
        uint8_t want = glyphBit(glyph, r, j) ? fg : (bg == TRANSPARENT_BACKGROUND ? under : bg);
        uint8_t got = pixel(x + j, row + r);
        if (got != want) {
          return ::testing::AssertionFailure() << "glyph " << int(glyph) << " at (" << x << ", " << row
                                               << "): pixel (" << x + j << ", " << row + r << ") is "
                                               << int(got) << ", expected " << int(want);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }

  // A text's cells one after the other.
  static ::testing::AssertionResult textAt(const char* text, int x, int row, uint8_t fg, uint8_t bg,
                                           uint8_t under = 0) {
    for (int i = 0; text[i]; ++i) {
      auto r = glyphAt(static_cast<uint8_t>(text[i]), x + 8 * i, row, fg, bg, under);
      if (!r) return r;
    }
    return ::testing::AssertionSuccess();
  }
};

} // namespace ui_test
