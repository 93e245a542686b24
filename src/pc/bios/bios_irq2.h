// SPDX-License-Identifier: GPL-2.0-or-later
// The AT BIOS's routine for line 9 (vector 71h): the bus pin that was IRQ 2 on the PC is line 9
// on the AT, so the BIOS passes it on to the PC's IRQ 2 vector, 0Ah.
#pragma once

namespace pc {
void biosIrq2Init();
} // namespace pc
