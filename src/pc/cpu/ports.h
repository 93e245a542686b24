// SPDX-License-Identifier: GPL-2.0-or-later
// The ISA port bus: devices claim their ports when the machine is built.
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"

namespace pc {

using PortRead8 = uint8_t (*)(void* device, uint16_t port);
using PortWrite8 = void (*)(void* device, uint16_t port, uint8_t value);
using PortRead16 = uint16_t (*)(void* device, uint16_t port);
using PortWrite16 = void (*)(void* device, uint16_t port, uint16_t value);

void portsReset();

// A 16-bit access to a port with no 16-bit handler is two byte accesses, low byte first.
void claimPort(uint16_t port, PortRead8 read, PortWrite8 write, void* device = nullptr,
               PortRead16 read16 = nullptr, PortWrite16 write16 = nullptr);
void releasePort(uint16_t port);
bool portClaimed(uint16_t port);

// Called by a read handler: the bits of `mask` in the answer it is giving stay as they are until
// machine time `until_ns` (its other bits may change at any time). A program that reads the same
// such answer from the same port again and again is waiting for those bits: it sleeps (real
// time) or jumps (virtual time) to that time, or to the next scheduled event if that is sooner.
// Retrace bits, timer flags and busy bits use it.
void portSteadyUntil(TimeNs until_ns, uint8_t mask = 0xFF);
// The machine time a read handler that promises steady bits answers for: the present, or just
// after such a wait in real time, the moment of the change it waited for (the host may wake late).
TimeNs portReadTime();

} // namespace pc
