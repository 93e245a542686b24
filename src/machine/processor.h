// SPDX-License-Identifier: GPL-2.0-or-later
// The processor check: which class of x86 runs the program.
#pragma once
#include <cstdint>

uint16_t detectProcessor(); // 0 (8086/8088), 286, 386 or 486 (and later)
