// SPDX-License-Identifier: GPL-2.0-or-later
// The two 8259 interrupt controllers: master at 20h-21h (lines 0-7, vectors 08h-0Fh), slave at
// A0h-A1h (lines 8-15, vectors 70h-77h) cascaded on master line 2.
#pragma once

namespace pc {

void picInit();

// A device drives a line high (edge: the request is latched) or low.
void raiseIrq(int line);
void lowerIrq(int line);

// True when some unmasked request could be delivered now.
bool picPending();
// Takes the highest-priority deliverable request into service; its vector, or -1.
int picAcknowledge();

// For tests and the BIOS: the in-service and mask registers of a controller (0 master, 1 slave).
unsigned picInService(int controller);
unsigned picMask(int controller);

} // namespace pc
