// SPDX-License-Identifier: GPL-2.0-or-later
// The video BIOS (INT 10h): mode set for modes 12h and 03h, get mode, and the display
// combination code that tells a VGA from older cards.
#pragma once

namespace pc {
void biosVideoInit();
} // namespace pc
