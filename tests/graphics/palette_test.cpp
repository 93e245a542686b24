// SPDX-License-Identifier: GPL-2.0-or-later
#include "graphics/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "graphics/vga_draw.h"
#include "graphics_fixture.h"
#include "pc/host_link.h"
#include "pc/vga/vga.h"

namespace {

using namespace testing_graphics;

using Colours = std::array<std::array<uint8_t, 3>, 16>; // the program's colours as the DAC holds them

Colours programColours() {
  Colours c;
  for (int i = 0; i < 16; ++i) {
    uint8_t reg = static_cast<uint8_t>(i < 8 ? i : 56 + (i - 8));
    pc::vgaDacEntry(reg, c[i][0], c[i][1], c[i][2]);
  }
  return c;
}

Colours expected(int fade, int level) { // fade: 0 exact, 1 in, -1 out
  Colours c;
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) {
      int v = PALETTE[3 * i + k];
      int out = fade > 0 ? level - (63 - v) : fade < 0 ? v - level : v;
      c[i][k] = static_cast<uint8_t>(out < 0 ? 0 : out);
    }
  return c;
}

// The DAC as each frame begins: what the monitor shows during that frame.
std::vector<Colours> g_frames;
void recordFrame() { g_frames.push_back(programColours()); }
const pc::Frontend RECORDING_FRONTEND = {"recording", [] {}, [](pc::TimeNs) {}, recordFrame};

class PaletteTest : public GraphicsTest {
protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    g_frames.clear();
    // The fade starts just after a retrace start, so no frame begins while a step is written.
    waitRetraceStart();
    deliver(); // that retrace's event runs at the next safe point
    pc::setFrontend(&RECORDING_FRONTEND);
  }
  void TearDown() override {
    pc::setFrontend(nullptr);
    GraphicsTest::TearDown();
  }
  static void setDac(uint8_t index, uint8_t v) {
    outPort8(0x3C8, index);
    for (int k = 0; k < 3; ++k) outPort8(0x3C9, v);
  }
};

TEST_F(PaletteTest, FadeInShowsThirteenStepsFromTheBrightestComponentsUp) {
  blackPalette();
  fadeIn(PALETTE);
  ASSERT_EQ(g_frames.size(), 13u);
  for (int step = 0; step < 13; ++step) EXPECT_EQ(g_frames[step], expected(1, 5 * step)) << "level " << 5 * step;
  EXPECT_EQ(g_frames[6][15], (std::array<uint8_t, 3>{30, 30, 30}));
  EXPECT_EQ(g_frames[6][7], (std::array<uint8_t, 3>{9, 9, 9}));
  EXPECT_EQ(g_frames[6][8], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(programColours(), expected(0, 0));
}

TEST_F(PaletteTest, FadeOutEndsWithEveryRegisterBlack) {
  setPalette(PALETTE);
  setDac(20, 33);
  setDac(200, 44);
  setDac(255, 63);
  fadeOut(PALETTE);
  ASSERT_EQ(g_frames.size(), 13u);
  for (int step = 0; step < 13; ++step) EXPECT_EQ(g_frames[step], expected(-1, 5 * step)) << "level " << 5 * step;
  EXPECT_EQ(g_frames[12][15], (std::array<uint8_t, 3>{3, 3, 3}));
  EXPECT_EQ(g_frames[12][1], (std::array<uint8_t, 3>{0, 0, 0}));
  int lit = 0;
  for (int i = 0; i < 256; ++i) {
    uint8_t r, g, b;
    pc::vgaDacEntry(static_cast<uint8_t>(i), r, g, b);
    lit += r | g | b ? 1 : 0;
  }
  EXPECT_EQ(lit, 0);
}

TEST_F(PaletteTest, TheScreenShowsTheProgramsColoursThroughModeTwelveHsPalette) {
  blackPalette();
  setDac(21, 50); // a register no colour reaches
  setPalette(PALETTE);
  for (uint8_t c = 0; c < 16; ++c) fillRect(static_cast<uint16_t>(40 * c), 100, static_cast<uint16_t>(40 * c + 39), 100, c);
  std::vector<uint32_t> frame = composedScreen();
  for (int c = 0; c < 16; ++c) {
    auto eight = [](uint8_t v) { return static_cast<uint32_t>(v << 2 | v >> 4); };
    uint32_t want = 0xFF000000u | eight(PALETTE[3 * c]) << 16 | eight(PALETTE[3 * c + 1]) << 8 | eight(PALETTE[3 * c + 2]);
    EXPECT_EQ(frame[rowToScreen(100) * 640 + 40 * c + 20], want) << "colour " << c;
  }
}

} // namespace
