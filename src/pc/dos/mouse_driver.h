// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS mouse driver (INT 33h): reset, position, ranges, mickey ratio and the program's event
// handler, fed by the host pointer.
#pragma once
#include <cstdint>

namespace pc {

// Event bits handed to the event handler in AX and used in its call mask.
constexpr uint16_t MOUSE_EVENT_MOVED = 0x01;
constexpr uint16_t MOUSE_EVENT_LEFT_PRESSED = 0x02;
constexpr uint16_t MOUSE_EVENT_LEFT_RELEASED = 0x04;
constexpr uint16_t MOUSE_EVENT_RIGHT_PRESSED = 0x08;
constexpr uint16_t MOUSE_EVENT_RIGHT_RELEASED = 0x10;
constexpr uint16_t MOUSE_EVENT_MIDDLE_PRESSED = 0x20;
constexpr uint16_t MOUSE_EVENT_MIDDLE_RELEASED = 0x40;

enum MouseButton : int { MOUSE_LEFT = 0, MOUSE_RIGHT = 1, MOUSE_MIDDLE = 2 };

// Installs the driver on vector 33h when the machine has a mouse; without one the vector stays
// empty, so a reset leaves AX as the caller set it.
void mouseDriverInit();

// The host pointer, in the 640 x 480 screen the program sees. Positions are kept within the
// ranges the program set; every change becomes one event for the program's handler.
void mouseHostMoveTo(int x, int y);
void mouseHostButton(int button, bool down);

} // namespace pc
