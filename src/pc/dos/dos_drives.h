// SPDX-License-Identifier: GPL-2.0-or-later
// DOS drive functions: select (0Eh) and get (19h) the current drive, get (47h) and change (3Bh)
// the current directory, free space (36h).
#pragma once
#include "pc/registers.h"

namespace pc {

void dosSelectDrive(Registers& r);         // 0Eh: DL drive (0 = A); AL the number of drives
void dosGetDrive(Registers& r);            // 19h: AL the current drive
void dosGetCurrentDirectory(Registers& r); // 47h: DL drive (0 = current), 64 bytes at `pointer`
void dosChangeDirectory(Registers& r);     // 3Bh: the path at `pointer`
void dosFreeSpace(Registers& r);           // 36h: DL drive (0 = current); AX = FFFFh when it fails

} // namespace pc
