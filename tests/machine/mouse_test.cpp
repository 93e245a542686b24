// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/mouse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "graphics/vga_draw.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/dos/mouse_driver.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"
#include "test_machine.h"

namespace {

constexpr int CURSOR_SHAPES = 6;
constexpr uint8_t TRANSPARENT = 0xFF;

// Shape i is a triangle (an arrow's outline) in colour 9 + i, opaque where j <= k + 2.
bool opaqueAt(int k, int j) { return j <= k + 2; }

using testing_graphics::memoryPixel;

std::vector<uint32_t> composedScreen() {
  std::vector<uint32_t> frame(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT);
  pc::vgaComposeFrame(frame.data());
  return frame;
}

// Every pixel of the screen as display memory holds it (rows 0..479).
std::vector<uint8_t> displayMemory() {
  std::vector<uint8_t> pixels;
  pixels.reserve(640 * 480);
  for (uint16_t row = 0; row < 480; ++row)
    for (uint16_t x = 0; x < 640; ++x) pixels.push_back(memoryPixel(x, row));
  return pixels;
}

void deliver() { inPort8(0x80); }

// Graphics mode with a background of row bands and unaligned vertical stripes, and the mouse set
// up on six shapes kept in DOS memory at an offset that mouseInit has to normalise.
class MouseTest : public testing_pc::MachineTest {
protected:
  void SetUp() override {
    MachineTest::SetUp();
    mouse = MouseState{}; // as the program starts: a zeroed static record
    std::memset(font, 0, sizeof font);
    initGraphics(font);
    for (uint16_t row = 0; row < 480; row += 16)
      fillRect(0, row, 639, static_cast<uint16_t>(row + 15), static_cast<uint8_t>(1 + row / 16 % 6));
    for (uint16_t x = 5; x + 12 < 640; x += 32) fillRect(x, 0, static_cast<uint16_t>(x + 11), 479, 8);
    background = displayMemory();

    pc::AllocationResult block = pc::allocateParagraphs(0x80);
    ASSERT_EQ(block.error, 0);
    shapes = FarPointer{block.segment, 0x25};
    uint8_t* p = farToHost(shapes);
    for (int i = 0; i < CURSOR_SHAPES; ++i)
      for (int k = 0; k < CURSOR_HEIGHT; ++k)
        for (int j = 0; j < CURSOR_WIDTH; ++j)
          p[300 * i + CURSOR_WIDTH * k + j] = opaqueAt(k, j) ? static_cast<uint8_t>(9 + i) : TRANSPARENT;
  }

  void startMouse() {
    mouseInit(shapes);
    setPointerPosition(320, rowToScreen(233));
    setCursorShape(CURSOR_ARROW);
  }

  // The pointer image of `shape` at (x, screen line y) over the background, and the background
  // everywhere else.
  void expectPointerAt(uint16_t x, uint16_t y, int shape, const char* what) {
    int wrong = 0;
    for (uint16_t row = 0; row < 480; ++row) {
      uint16_t line = rowToScreen(row);
      for (uint16_t col = 0; col < 640; ++col) {
        uint8_t want = background[row * 640 + col];
        int k = line - y, j = col - x;
        if (k >= 0 && k < CURSOR_HEIGHT && j >= 0 && j < CURSOR_WIDTH && opaqueAt(k, j))
          want = static_cast<uint8_t>(9 + shape);
        if (memoryPixel(col, row) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << what;
  }

  uint8_t font[4096];
  std::vector<uint8_t> background;
  FarPointer shapes;
};

TEST_F(MouseTest, ButtonEventsKeepTheSharedState) {
  startMouse();
  enum Action { PRESS, RELEASE, MOVE, TAKE };
  struct Step {
    const char* what;
    Action action;
    int button;
    int x, y;           // screen position of the event
    uint16_t pressed;   // after the step (for TAKE: what takePressed returned)
    uint8_t lastButtons;
    uint8_t left, right, middle;
    uint16_t pressX, pressY; // pressY as a VRAM row
  };
  const Step steps[] = {
      {"right press at line 420", PRESS, pc::MOUSE_RIGHT, 200, 420, 1, 2, 0, 1, 0, 200, 460},
      {"right release keeps lastButtons 2", RELEASE, pc::MOUSE_RIGHT, 200, 420, 1, 2, 0, 0, 0, 200, 460},
      {"takePressed reports the press", TAKE, 0, 0, 0, 1, 2, 0, 0, 0, 200, 460},
      {"and clears it", TAKE, 0, 0, 0, 0, 2, 0, 0, 0, 200, 460},
      {"a move leaves the press position", MOVE, 0, 10, 10, 0, 2, 0, 0, 0, 200, 460},
      {"left press at line 450", PRESS, pc::MOUSE_LEFT, 300, 450, 1, 1, 1, 0, 0, 300, 10},
      {"middle press while left is held", PRESS, pc::MOUSE_MIDDLE, 310, 0, 1, 4, 1, 0, 1, 310, 40},
      {"left release", RELEASE, pc::MOUSE_LEFT, 310, 0, 1, 1, 0, 0, 1, 310, 40},
      {"middle release", RELEASE, pc::MOUSE_MIDDLE, 310, 0, 1, 4, 0, 0, 0, 310, 40},
  };
  for (const Step& s : steps) {
    uint16_t taken = 0;
    switch (s.action) {
    case PRESS:
    case RELEASE:
      pc::mouseHostMoveTo(s.x, s.y);
      pc::mouseHostButton(s.button, s.action == PRESS);
      break;
    case MOVE: pc::mouseHostMoveTo(s.x, s.y); break;
    case TAKE: taken = takePressed(); break;
    }
    deliver();
    EXPECT_EQ(s.action == TAKE ? taken : mouse.pressed, s.pressed) << s.what;
    EXPECT_EQ(mouse.lastButtons, s.lastButtons) << s.what;
    EXPECT_EQ(mouse.leftDown, s.left) << s.what;
    EXPECT_EQ(mouse.rightDown, s.right) << s.what;
    EXPECT_EQ(mouse.middleDown, s.middle) << s.what;
    EXPECT_EQ(mouse.pressX, s.pressX) << s.what;
    EXPECT_EQ(mouse.pressY, s.pressY) << s.what;
  }
  EXPECT_EQ(mouse.released, 1);
  clearClickFlags();
  EXPECT_EQ(mouse.pressed, 0);
  EXPECT_EQ(mouse.released, 0);
}

TEST_F(MouseTest, HitTestsUseThePressAndThePointerInVramRows) {
  startMouse();
  pc::mouseHostMoveTo(100, 440); // VRAM row 0
  pc::mouseHostButton(pc::MOUSE_LEFT, true);
  pc::mouseHostMoveTo(50, 0); // VRAM row 40; the press stays at row 0
  deliver();
  struct Case {
    uint16_t x1, y1, x2, y2;
    uint8_t click, pointer;
  };
  const Case cases[] = {
      {0, 0, 639, 0, 0, 0},     // y2 of 0 never hits, even on row 0
      {0, 0, 639, 1, 1, 0},     // the same band one row deeper
      {100, 0, 100, 40, 1, 0},  // edges count
      {101, 0, 639, 479, 0, 0}, // both left of it
      {50, 40, 50, 40, 0, 1},   // only the pointer
      {0, 40, 639, 479, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clickInside(c.x1, c.y1, c.x2, c.y2), c.click) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    EXPECT_EQ(pointerInside(c.x1, c.y1, c.x2, c.y2), c.pointer) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST_F(MouseTest, ShownPointerKeepsItsBackgroundInTheSaveArea) {
  startMouse();
  EXPECT_EQ(mouse.cursorShowCount, 0);
  EXPECT_EQ(displayMemory(), background) << "mouseInit draws nothing";
  pc::mouseHostMoveTo(101, 203);
  deliver();
  showCursor();
  expectPointerAt(101, 203, CURSOR_ARROW, "shown");
  EXPECT_EQ(mouse.pointerX, 101);
  EXPECT_EQ(mouse.pointerY, 243);
  // Slot k holds the 32 pixels from the byte boundary at or left of x, all four planes.
  for (int k = 0; k < CURSOR_HEIGHT; ++k) {
    for (int p = 0; p < 4; ++p) {
      for (int b = 0; b < 4; ++b) {
        uint8_t want = 0;
        for (int bit = 0; bit < 8; ++bit) {
          uint8_t colour = background[(243 + k) * 640 + 96 + 8 * b + bit];
          if (colour & (1 << p)) want |= static_cast<uint8_t>(0x80 >> bit);
        }
        EXPECT_EQ(pc::vgaPlaneByte(p, static_cast<uint16_t>(CURSOR_SAVE_AREA + 4 * k + b)), want)
            << "slot " << k << " byte " << b << " plane " << p;
      }
    }
  }
  hideCursor();
  EXPECT_EQ(displayMemory(), background);
}

TEST_F(MouseTest, HideAndShowNestThroughTheCounter) {
  startMouse();
  showCursor();
  struct Step {
    bool show;
    uint8_t count;
    bool visible;
  };
  const Step steps[] = {
      {false, 0, false}, {false, 255, false}, {true, 0, false}, {true, 1, true},
  };
  for (const Step& s : steps) {
    s.show ? showCursor() : hideCursor();
    EXPECT_EQ(mouse.cursorShowCount, s.count);
    if (s.visible) expectPointerAt(320, rowToScreen(233), CURSOR_ARROW, "after nested show");
    else EXPECT_EQ(displayMemory(), background) << "count " << int(s.count);
  }
}

TEST_F(MouseTest, HideBeforeMouseInitDrawsNothing) {
  hideCursor();
  EXPECT_EQ(mouse.cursorShowCount, 255);
  showCursor();
  EXPECT_EQ(mouse.cursorShowCount, 0);
  EXPECT_EQ(displayMemory(), background);
}

TEST_F(MouseTest, MovesRedrawAtTheDriversScreenPosition) {
  startMouse();
  showCursor();
  struct Move {
    int x, y;
  };
  // Across the split, below the last line (the image goes on in rows 40..) and at the right edge.
  const Move moves[] = {{0, 0}, {200, 430}, {333, 441}, {500, 470}, {630, 479}, {7, 100}};
  for (const Move& m : moves) {
    pc::mouseHostMoveTo(m.x, m.y);
    deliver();
    EXPECT_EQ(mouse.cursorScreenX, m.x);
    EXPECT_EQ(mouse.cursorScreenY, m.y);
    EXPECT_EQ(mouse.pointerX, m.x);
    EXPECT_EQ(mouse.pointerY, screenToRow(static_cast<uint16_t>(m.y)));
    std::string what = "at " + std::to_string(m.x) + "," + std::to_string(m.y);
    hideCursor(); // lines past 479 are not drawn, so compare with the pointer off
    EXPECT_EQ(displayMemory(), background) << what;
    showCursor();
    if (m.y + CURSOR_HEIGHT <= 480 && m.x + CURSOR_WIDTH <= 640) expectPointerAt(m.x, m.y, CURSOR_ARROW, what.c_str());
  }
}

TEST_F(MouseTest, ShapePositionAndRangeGoThroughTheDriver) {
  startMouse();
  showCursor();
  setCursorShape(CURSOR_BUSY);
  expectPointerAt(320, 193, CURSOR_BUSY, "busy shape at the start position");
  setCursorShape(200); // no such shape: nothing changes
  expectPointerAt(320, 193, CURSOR_BUSY, "unknown shape ignored");
  setPointerPosition(40, 60);
  expectPointerAt(40, 60, CURSOR_BUSY, "moved by the program");
  setPointerRange(100, 200, 100, 300);
  EXPECT_EQ(mouse.cursorScreenX, 100) << "the range pulls the pointer in";
  EXPECT_EQ(mouse.cursorScreenY, 200);
  pc::mouseHostMoveTo(400, 350);
  deliver();
  expectPointerAt(100, 300, CURSOR_BUSY, "the host pointer kept within the range");
}

TEST_F(MouseTest, ShutdownGivesTheDriverBackTheHandlerItHadAfterTheReset) {
  startMouse();
  pc::mouseHostButton(pc::MOUSE_LEFT, true);
  deliver();
  EXPECT_EQ(mouse.leftDown, 1);
  mouseShutdown();
  pc::mouseHostButton(pc::MOUSE_LEFT, false);
  pc::mouseHostButton(pc::MOUSE_RIGHT, true);
  deliver();
  EXPECT_EQ(mouse.leftDown, 1) << "the program's handler is no longer called";
  EXPECT_EQ(mouse.rightDown, 0);
  Registers query;
  query.ax = 0x0014;
  callInterrupt(0x33, query);
  EXPECT_EQ(query.cx, mouse.savedMask);
  EXPECT_EQ(query.vector, mouse.savedHandler);
}

// Drawing and pointer calls of the kind the widgets make, ending with the pointer hidden.
void drawingSequence() {
  showCursor();
  fillRect(300, 200, 420, 260, 12);
  for (uint16_t x = 290; x < 430; x += 3) putPixel(x, 230, 14);
  setCursorShape(CURSOR_BUSY);
  drawLine(280, 180, 440, 280, 13);
  hideCursor();
  fillRect(310, 210, 320, 220, 2);
  showCursor();
  setPointerPosition(350, 190);
  setCursorShape(CURSOR_ARROW);
  fillRect(0, 0, 639, 39, 5);
  hideCursor();
}

int g_strikes;
void strikeMove() {
  // The pointer wanders over the drawing and across the split line.
  static const int POSITIONS[][2] = {{300, 190}, {340, 215}, {410, 230}, {360, 445}, {295, 170}, {330, 250}};
  const int* p = POSITIONS[g_strikes++ % 6];
  pc::mouseHostMoveTo(p[0], p[1]);
}

TEST_F(MouseTest, PointerMovesAtEverySafePointLeaveTheDrawingIntact) {
  startMouse();
  drawingSequence();
  std::vector<uint32_t> quiet = composedScreen();

  SetUp();
  startMouse();
  g_strikes = 0;
  pc::setStrikeHook(strikeMove);
  drawingSequence();
  pc::setStrikeHook(nullptr);
  // The primitives keep interrupts off inside, so the moves land between them.
  EXPECT_GT(g_strikes, 100);
  EXPECT_EQ(composedScreen(), quiet);
}

} // namespace
