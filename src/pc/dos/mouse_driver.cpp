// SPDX-License-Identifier: GPL-2.0-or-later
// INT 33h functions 00h (reset), 03h (position and buttons), 04h (set position), 07h / 08h
// (horizontal / vertical range), 0Ch (set event handler), 0Fh (mickey ratio) and 14h (swap event
// handler), and the delivery of movement and button events to the program's handler.
#include "pc/dos/mouse_driver.h"

#include <algorithm>
#include <array>

#include "pc/cpu/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace pc {

namespace {

constexpr int BUTTON_COUNT = 3;
constexpr uint16_t SCREEN_WIDTH = 640;
constexpr uint16_t SCREEN_HEIGHT = 480;
// Deep enough for every packet a hand can make while the program keeps interrupts off.
constexpr int EVENT_QUEUE_LENGTH = 64;

// One packet of the mouse as the driver hands it to the event handler.
struct MouseEvent {
  uint16_t bits;
  uint16_t buttons;
  uint16_t x, y;
};

struct MouseDriver {
  uint16_t x = SCREEN_WIDTH / 2, y = SCREEN_HEIGHT / 2;
  uint16_t xMin = 0, xMax = SCREEN_WIDTH - 1;
  uint16_t yMin = 0, yMax = SCREEN_HEIGHT - 1;
  uint16_t buttons = 0; // bit 0 left, bit 1 right, bit 2 middle
  // Mickeys per 8 pixels; the host pointer is absolute, so they only matter to relative devices.
  uint16_t mickeysX = 8, mickeysY = 16;
  uint16_t callMask = 0;
  Vector handler;
  std::array<MouseEvent, EVENT_QUEUE_LENGTH> queue{};
  int head = 0;
  int count = 0;
};

MouseDriver g_mouse;

uint16_t clampTo(int v, uint16_t low, uint16_t high) {
  return static_cast<uint16_t>(std::clamp(v, static_cast<int>(low), static_cast<int>(high)));
}

void clampPosition() {
  g_mouse.x = clampTo(g_mouse.x, g_mouse.xMin, g_mouse.xMax);
  g_mouse.y = clampTo(g_mouse.y, g_mouse.yMin, g_mouse.yMax);
}

void resetDriver() {
  // The physical buttons stay as they are held; everything the program set goes back.
  uint16_t buttons = g_mouse.buttons;
  g_mouse = MouseDriver{};
  g_mouse.buttons = buttons;
}

void queueEvent(uint16_t bits) {
  MouseEvent e{bits, g_mouse.buttons, g_mouse.x, g_mouse.y};
  if (g_mouse.count > 0) {
    MouseEvent& tail = g_mouse.queue[(g_mouse.head + g_mouse.count - 1) % EVENT_QUEUE_LENGTH];
    // Movements not yet delivered merge, as the mouse's own counters add up between packets.
    if (bits == MOUSE_EVENT_MOVED && tail.bits == MOUSE_EVENT_MOVED) {
      tail = e;
      return;
    }
  }
  if (g_mouse.count == EVENT_QUEUE_LENGTH) return; // the packet is lost, as on a busy PC
  g_mouse.queue[(g_mouse.head + g_mouse.count) % EVENT_QUEUE_LENGTH] = e;
  ++g_mouse.count;
  requestAttention();
}

// Runs at safe points while the interrupt flag is set: one handler call per packet, in order.
void deliverEvents() {
  while (g_mouse.count > 0 && interruptsEnabled()) {
    MouseEvent e = g_mouse.queue[g_mouse.head];
    g_mouse.head = (g_mouse.head + 1) % EVENT_QUEUE_LENGTH;
    --g_mouse.count;
    uint16_t bits = e.bits & g_mouse.callMask;
    if (bits == 0 || !g_mouse.handler.handler) continue;
    Registers r;
    r.ax = bits;
    r.bx = e.buttons;
    r.cx = e.x;
    r.dx = e.y;
    runHandler(g_mouse.handler.handler, r);
  }
}

void setRange(uint16_t a, uint16_t b, uint16_t& low, uint16_t& high) {
  // The driver takes the two limits in either order.
  low = std::min(a, b);
  high = std::max(a, b);
  clampPosition();
}

void mouseService(Registers& r) {
  switch (r.ax) {
  case 0x00:
    resetDriver();
    r.ax = 0xFFFF;
    r.bx = BUTTON_COUNT;
    return;
  case 0x03:
    r.bx = g_mouse.buttons;
    r.cx = g_mouse.x;
    r.dx = g_mouse.y;
    return;
  case 0x04:
    g_mouse.x = clampTo(static_cast<int16_t>(r.cx), g_mouse.xMin, g_mouse.xMax);
    g_mouse.y = clampTo(static_cast<int16_t>(r.dx), g_mouse.yMin, g_mouse.yMax);
    return;
  case 0x07: setRange(r.cx, r.dx, g_mouse.xMin, g_mouse.xMax); return;
  case 0x08: setRange(r.cx, r.dx, g_mouse.yMin, g_mouse.yMax); return;
  case 0x0C:
    g_mouse.callMask = r.cx;
    g_mouse.handler = r.vector;
    return;
  case 0x0F:
    // A ratio of 0 would stop the pointer for good; the driver keeps the old one.
    if (r.cx != 0) g_mouse.mickeysX = r.cx;
    if (r.dx != 0) g_mouse.mickeysY = r.dx;
    return;
  case 0x14: {
    uint16_t oldMask = g_mouse.callMask;
    Vector oldHandler = g_mouse.handler;
    g_mouse.callMask = r.cx;
    g_mouse.handler = r.vector;
    r.cx = oldMask;
    r.vector = oldHandler;
    return;
  }
  default: return;
  }
}

} // namespace

void mouseDriverInit() {
  g_mouse = MouseDriver{};
  if (!machineConfig().mouse) return;
  registerBuiltin(BuiltinRoutine::MouseDriver, mouseService);
  setVector(0x33, Vector{nullptr, BuiltinRoutine::MouseDriver});
  addDeliveryHook(deliverEvents);
}

void mouseHostMoveTo(int x, int y) {
  if (!machineConfig().mouse) return;
  uint16_t nx = clampTo(x, g_mouse.xMin, g_mouse.xMax);
  uint16_t ny = clampTo(y, g_mouse.yMin, g_mouse.yMax);
  if (nx == g_mouse.x && ny == g_mouse.y) return;
  g_mouse.x = nx;
  g_mouse.y = ny;
  queueEvent(MOUSE_EVENT_MOVED);
}

void mouseHostButton(int button, bool down) {
  if (!machineConfig().mouse || button < 0 || button >= BUTTON_COUNT) return;
  uint16_t bit = static_cast<uint16_t>(1u << button);
  if (((g_mouse.buttons & bit) != 0) == down) return;
  g_mouse.buttons = down ? (g_mouse.buttons | bit) : (g_mouse.buttons & ~bit);
  // Press and release bits of button b are bits 2b + 1 and 2b + 2.
  queueEvent(static_cast<uint16_t>(1u << (2 * button + (down ? 1 : 2))));
}

} // namespace pc
