// SPDX-License-Identifier: GPL-2.0-or-later
// The same drawing run quietly and with interrupts struck at every safe point: a pointer move, a
// timer tick that runs the animated wipe, or both. Apart from the pointer the screen must come
// out the same, which it does only if no redraw or wipe step lands inside a primitive.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "graphics_fixture.h"
#include "machine/mouse.h"
#include "machine/timer.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/pic.h"

namespace {

using namespace testing_graphics;

enum class Strike { Quiet, PointerMoves, TimerTicks, Both };

int g_strikes;
int g_walk;
bool g_ticks, g_moves;

// The pointer walks to and fro across the drawing, near the edges too.
void strike() {
  ++g_strikes;
  if (g_moves) {
    ++g_walk;
    int x = (g_walk * 7) % 660 - 10;
    int y = (g_walk * 3) % 500 - 10;
    pc::mouseHostMoveTo(x, y);
  }
  // Not while a tick is in service: the delivery's own safe points would raise the next one
  // before the handler ran, and the main flow would never go on.
  if (g_ticks && !(pc::picInService(0) & 1)) pc::raiseIrq(0);
}

// Every kind of primitive, over and under the places the pointer walks. Rows 456..479 are left
// to the wipe, so the result does not depend on when its steps come.
constexpr uint16_t WIPE_ROW = 460;

void drawingSequence() {
  fillRect(0, 0, 639, 455, 7);
  fillRect(30, 60, 610, 200, 1);
  fillRect(100, 230, 104, 300, 14); // narrow: pixel by pixel
  for (uint16_t i = 0; i < 40; ++i) drawLine(i * 16, 40, 639 - i * 16, 455, static_cast<uint8_t>(i % 16));
  drawLine(0, 250, 639, 251, 12);
  drawText(3, 70, 15, 0xFF, "Transparent text across the top of the screen, under the pointer");
  printAt(20, 100, 0, 7, "%s %d", "Opaque text with a number:", 12345);
  printCentered(0, 639, 130, 15, 8, "%s", "Centred");
  drawText(10, 10, 15, 4, "In the split part of the screen");
  for (uint16_t x = 200; x < 440; x += 3) putPixel(x, static_cast<uint16_t>(300 + x % 17), static_cast<uint8_t>(x % 16));
  hideCursor();
  drawTextFast(40, 340, 11, 5, "Fast text in its cells");
  std::vector<uint8_t> block(4 * 20 * 64);
  saveImage(block.data(), 16, 60, 20, 64);
  restoreImage(block.data(), 320, 380, 20, 64);
  showCursor();
  uint8_t sum = 0;
  for (uint16_t x = 0; x < 640; x += 5) sum = static_cast<uint8_t>(sum + getPixel(x, 70));
  fillRect(560, 400, 600, 420, static_cast<uint8_t>(sum % 16));
}

class StressTest : public GraphicsTest {
protected:
  std::vector<uint8_t> run(Strike kind, bool wipe) {
    installTimerService();
    showPointerAt(320, 240);
    g_strikes = 0;
    g_walk = 0;
    g_moves = kind == Strike::PointerMoves || kind == Strike::Both;
    g_ticks = kind == Strike::TimerTicks || kind == Strike::Both;
    // The wipe's line crosses the drawing and the pointer's walk; its steps are far apart.
    if (wipe) fillTextLine(8, 631, WIPE_ROW, 3, 1, 60);
    if (kind != Strike::Quiet) pc::setStrikeHook(strike);
    drawingSequence();
    pc::setStrikeHook(nullptr);
    strikes = g_strikes;
    wipeDoneDuringDrawing = getPixel(300, WIPE_ROW + 7) == 3;
    // Let the wipe finish, then take the pointer off the screen.
    for (int tick = 0; tick < 9 * 61; ++tick) waitForInterrupt();
    hideCursor();
    removeTimerService();
    return planesSnapshot();
  }
  int strikes = 0;
  bool wipeDoneDuringDrawing = false;
};

TEST_F(StressTest, PointerMovesAtEverySafePointLeaveTheDrawingAlone) {
  std::vector<uint8_t> quiet = run(Strike::Quiet, false);
  GraphicsTest::SetUp(); // a fresh machine
  std::vector<uint8_t> struck = run(Strike::PointerMoves, false);
  EXPECT_GT(strikes, 10000);
  EXPECT_TRUE(quiet == struck);
}

TEST_F(StressTest, TheWipeFromTheTimerNeverLandsInsideAPrimitive) {
  // Quietly the wipe's steps come long after the drawing; struck, they come in the middle of it.
  std::vector<uint8_t> quiet = run(Strike::Quiet, true);
  EXPECT_EQ(memoryPixel(300, WIPE_ROW + 7), 3);
  for (Strike kind : {Strike::TimerTicks, Strike::Both}) {
    GraphicsTest::SetUp();
    std::vector<uint8_t> struck = run(kind, true);
    EXPECT_GT(strikes, 10000);
    EXPECT_TRUE(wipeDoneDuringDrawing);
    EXPECT_TRUE(quiet == struck) << (kind == Strike::Both ? "ticks and pointer moves" : "ticks");
  }
}

} // namespace
