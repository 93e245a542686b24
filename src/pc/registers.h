// SPDX-License-Identifier: GPL-2.0-or-later
// The register file handed to and from an interrupt service, and the far pointer.
#pragma once
#include <cstdint>

struct Registers;

// A program routine installed in an interrupt vector or handed to a driver.
using InterruptHandler = void (*)(Registers&);

// What an interrupt vector holds: a program routine, or one of the PC's own routines.
enum class BuiltinRoutine : uint8_t {
  None,
  BiosTimerTick,    // vector 8: BIOS tick count and end of interrupt
  BiosVideo,        // 10h
  BiosDisk,         // 13h
  BiosKeyboard,     // 16h
  DosServices,      // 21h
  DosCriticalError, // 24h: the default answer, "fail"
  MouseDriver,      // 33h
  IgnoreInterrupt,  // an unused hardware line: end of interrupt and nothing else
  BiosIrq9,         // 71h: the AT's line 9 passed on to vector 0Ah, where the PC had IRQ 2
};

struct Vector {
  InterruptHandler handler = nullptr;
  BuiltinRoutine builtin = BuiltinRoutine::None;
  bool operator==(const Vector&) const = default;
};

// A real-mode address. Only memory inside the 1 MiB arena has one; farToHost turns it into a
// host pointer.
struct FarPointer {
  uint16_t segment = 0;
  uint16_t offset = 0;
  bool isNull() const { return segment == 0 && offset == 0; }
  bool operator==(const FarPointer&) const = default;
};

// The registers of a service call. The program's own records live in host memory, not in the
// arena, so a service that takes a buffer address (DS:DX, ES:DI ...) receives it as a host pointer
// in `pointer`; a vector or driver routine travels in `vector`.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;
  bool zero = false;
  void* pointer = nullptr;
  Vector vector;

  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t cl() const { return cx & 0xFF; }
  uint8_t ch() const { return cx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  uint8_t dh() const { return dx >> 8; }
  void setAl(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void setAh(uint8_t v) { ax = (ax & 0x00FF) | (v << 8); }
  void setBl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void setBh(uint8_t v) { bx = (bx & 0x00FF) | (v << 8); }
  void setCl(uint8_t v) { cx = (cx & 0xFF00) | v; }
  void setCh(uint8_t v) { cx = (cx & 0x00FF) | (v << 8); }
  void setDl(uint8_t v) { dx = (dx & 0xFF00) | v; }
  void setDh(uint8_t v) { dx = (dx & 0x00FF) | (v << 8); }
};
