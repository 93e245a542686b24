// SPDX-License-Identifier: GPL-2.0-or-later
// DOS (INT 21h): the function dispatcher, start-up and the way out of the program.
#pragma once
#include <cstdint>

namespace pc {

// Boots DOS on the machine's drives: INT 21h, the default critical-error answer, the drives with
// C:\VANTOR current, the disk BIOS beneath them.
void dosInit();

// Ends the program as function 4Ch does: every open file closed (and so kept), then ProgramExit.
[[noreturn]] void dosTerminate(int code);

} // namespace pc
