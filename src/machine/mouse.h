// SPDX-License-Identifier: GPL-2.0-or-later
// The mouse: the driver's events kept as shared state, and the software pointer drawn by the
// program itself.
#pragma once
#include <cstdint>

#include "pc/registers.h"

// 15 rows of 20 pixels, one colour index per pixel, FFh transparent; the top-left is the hot spot.
constexpr int CURSOR_WIDTH = 20;
constexpr int CURSOR_HEIGHT = 15;
using CursorShape = uint8_t[CURSOR_WIDTH * CURSOR_HEIGHT];

enum CursorId : uint8_t {
  CURSOR_SPARE = 0,
  CURSOR_BUSY = 1,
  CURSOR_DISK = 2,
  CURSOR_ARROW = 3,
  CURSOR_TEXT = 4,
  CURSOR_PLAYING = 5,
};

// Shared with the event handler, which is their only writer.
struct MouseState {
  volatile uint16_t pointerX, pointerY; // pointerY as a VRAM row
  volatile uint16_t pressX, pressY;     // pressY as a VRAM row
  volatile uint16_t pressed;
  volatile uint16_t released;
  volatile uint8_t lastButtons;
  volatile uint8_t leftDown, rightDown, middleDown;
  volatile uint16_t cursorScreenX, cursorScreenY;
  volatile uint8_t cursorShowCount;
  const uint8_t* currentCursor;
  const uint8_t* cursorTable[6];
  uint16_t savedMask;
  Vector savedHandler;
};

extern MouseState mouse;

uint8_t mouseReset();
void mouseInit(FarPointer shapes);
void mouseShutdown();
void mouseEventHandler(Registers& regs);
void showCursor();
void hideCursor();
void setCursorShape(uint8_t shape);
void setPointerPosition(uint16_t x, uint16_t screenLine);
void setPointerRange(uint16_t xMin, uint16_t yMin, uint16_t xMax, uint16_t yMax);
void setMickeyRatio(uint16_t horizontal, uint16_t vertical);
uint16_t takePressed();
void clearClickFlags();
uint8_t clickInside(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
uint8_t pointerInside(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
