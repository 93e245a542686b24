// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/bios/bios_irq2.h"

#include "pc/cpu/cpu.h"
#include "pc/pc.h"

namespace pc {

namespace {

void redirectIrq9(Registers& regs) {
  // The slave's end of interrupt is the BIOS's; the master's, for its cascade line 2, is left to
  // the IRQ 2 handler, as on a PC.
  outPort8(0xA0, 0x20);
  callInterrupt(0x0A, regs);
}

} // namespace

void biosIrq2Init() {
  registerBuiltin(BuiltinRoutine::BiosIrq9, redirectIrq9);
  setVector(0x71, Vector{nullptr, BuiltinRoutine::BiosIrq9});
}

} // namespace pc
