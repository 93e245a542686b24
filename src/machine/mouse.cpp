// SPDX-License-Identifier: GPL-2.0-or-later
#include "machine/mouse.h"

#include "graphics/vga_draw.h"
#include "pc/pc.h"

MouseState mouse;

namespace {

constexpr uint8_t MOUSE_INTERRUPT = 0x33;
constexpr uint8_t CURSOR_COUNT = 6;
constexpr uint16_t CURSOR_BYTES = CURSOR_WIDTH * CURSOR_HEIGHT;
// Movement and press and release of all three buttons.
constexpr uint16_t EVENT_MASK = 0x7F;

void mouseCall(Registers& r) { callInterrupt(MOUSE_INTERRUPT, r); }

// pushf / cli: the pointer state and its image change together, never half-way for the handler.
bool enterCritical() {
  bool wasEnabled = interruptsEnabled();
  disableInterrupts();
  return wasEnabled;
}

// popf: the caller may itself have had interrupts off.
void leaveCritical(bool wasEnabled) {
  if (wasEnabled) enableInterrupts();
}

} // namespace

uint8_t mouseReset() {
  Registers r;
  r.ax = 0x0000;
  mouseCall(r);
  return r.ax != 0 ? 1 : 0;
}

void mouseInit(FarPointer shapes) {
  FarPointer normalised{static_cast<uint16_t>(shapes.segment + (shapes.offset >> 4)),
                        static_cast<uint16_t>(shapes.offset & 0x0F)};
  const uint8_t* base = farToHost(normalised);
  for (uint8_t i = 0; i < CURSOR_COUNT; ++i) mouse.cursorTable[i] = base + CURSOR_BYTES * i;
  mouse.currentCursor = mouse.cursorTable[CURSOR_ARROW];

  Registers reset;
  reset.ax = 0x0000;
  mouseCall(reset);

  Registers swap;
  swap.ax = 0x0014;
  swap.cx = EVENT_MASK;
  swap.vector = Vector{mouseEventHandler};
  mouseCall(swap);
  mouse.savedMask = swap.cx;
  mouse.savedHandler = swap.vector;
  mouse.cursorShowCount = 0;
}

void mouseShutdown() {
  Registers r;
  r.ax = 0x000C;
  r.cx = mouse.savedMask;
  r.vector = mouse.savedHandler;
  mouseCall(r);
}

void mouseEventHandler(Registers& regs) {
  uint16_t events = regs.ax;
  uint16_t column = regs.cx;
  uint16_t row = screenToRow(regs.dx);

  if (events & 0x7E) {
    uint8_t buttons = 0;
    // Each button: its press bit, else its release bit, then the next button two bits higher.
    struct ButtonSlot {
      volatile uint8_t* down;
      uint8_t bit;
    };
    const ButtonSlot slots[3] = {{&mouse.leftDown, 0x01}, {&mouse.rightDown, 0x02}, {&mouse.middleDown, 0x04}};
    for (int b = 0; b < 3; ++b) {
      uint16_t pressBit = static_cast<uint16_t>(0x02 << (2 * b));
      uint16_t releaseBit = static_cast<uint16_t>(0x04 << (2 * b));
      if (events & pressBit) {
        buttons |= slots[b].bit;
        *slots[b].down = 1;
        mouse.pressed = 1;
        mouse.pressX = column;
        mouse.pressY = row;
      } else if (events & releaseBit) {
        *slots[b].down = 0;
        buttons |= slots[b].bit;
        mouse.released = 1;
      }
    }
    mouse.lastButtons = buttons;
  }

  if (events & 0x01) {
    mouse.pointerX = column;
    mouse.pointerY = row;
    uint16_t oldX = mouse.cursorScreenX;
    uint16_t oldY = mouse.cursorScreenY;
    mouse.cursorScreenX = regs.cx;
    mouse.cursorScreenY = regs.dx;
    if (mouse.cursorShowCount == 1) {
      restoreCursorBackground(oldX, oldY);
      saveCursorBackground(mouse.cursorScreenX, mouse.cursorScreenY);
      drawCursorImage();
    }
  }
}

void showCursor() {
  bool wasEnabled = enterCritical();
  mouse.cursorShowCount = static_cast<uint8_t>(mouse.cursorShowCount + 1);
  if (mouse.cursorShowCount == 1) {
    Registers r;
    r.ax = 0x0003;
    mouseCall(r);
    mouse.cursorScreenX = r.cx;
    mouse.cursorScreenY = r.dx;
    mouse.pointerX = r.cx;
    mouse.pointerY = screenToRow(r.dx);
    saveCursorBackground(r.cx, r.dx);
    drawCursorImage();
  }
  leaveCritical(wasEnabled);
}

void hideCursor() {
  // With interrupts on, a movement between the count and the restore would record the new
  // position while the image still stands at the old one.
  bool wasEnabled = enterCritical();
  mouse.cursorShowCount = static_cast<uint8_t>(mouse.cursorShowCount - 1);
  if (mouse.cursorShowCount == 0) restoreCursorBackground(mouse.cursorScreenX, mouse.cursorScreenY);
  leaveCritical(wasEnabled);
}

void setCursorShape(uint8_t shape) {
  if (shape >= CURSOR_COUNT) return;
  hideCursor();
  mouse.currentCursor = mouse.cursorTable[shape];
  showCursor();
}

void setPointerPosition(uint16_t x, uint16_t screenLine) {
  hideCursor();
  Registers r;
  r.ax = 0x0004;
  r.cx = x;
  r.dx = screenLine;
  mouseCall(r);
  showCursor();
}

void setPointerRange(uint16_t xMin, uint16_t yMin, uint16_t xMax, uint16_t yMax) {
  hideCursor();
  Registers h;
  h.ax = 0x0007;
  h.cx = xMin;
  h.dx = xMax;
  mouseCall(h);
  Registers v;
  v.ax = 0x0008;
  v.cx = yMin;
  v.dx = yMax;
  mouseCall(v);
  showCursor();
}

void setMickeyRatio(uint16_t horizontal, uint16_t vertical) {
  Registers r;
  r.ax = 0x000F;
  r.cx = horizontal;
  r.dx = vertical;
  mouseCall(r);
}

uint16_t takePressed() {
  // Read and clear as one step, so a press that arrives in between is kept for the next look.
  bool wasEnabled = enterCritical();
  uint16_t value = mouse.pressed;
  mouse.pressed = 0;
  leaveCritical(wasEnabled);
  return value;
}

void clearClickFlags() {
  mouse.pressed = 0;
  mouse.released = 0;
}

namespace {

bool inside(uint16_t x, uint16_t y, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  return y2 != 0 && x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

} // namespace

uint8_t clickInside(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  // Both coordinates from the same press.
  bool wasEnabled = enterCritical();
  uint16_t x = mouse.pressX, y = mouse.pressY;
  leaveCritical(wasEnabled);
  return inside(x, y, x1, y1, x2, y2) ? 1 : 0;
}

uint8_t pointerInside(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  bool wasEnabled = enterCritical();
  uint16_t x = mouse.pointerX, y = mouse.pointerY;
  leaveCritical(wasEnabled);
  return inside(x, y, x1, y1, x2, y2) ? 1 : 0;
}
