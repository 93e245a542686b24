// SPDX-License-Identifier: GPL-2.0-or-later
// The BIOS's own timer interrupt routine (vector 8): the tick count at 0040:006Ch.
#pragma once
#include <cstdint>

namespace pc {
void biosTimerInit();
uint32_t biosTickCount();
} // namespace pc
