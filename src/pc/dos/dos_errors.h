// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS error numbers the services return in AX with the carry flag set.
#pragma once
#include <cstdint>

#include "pc/registers.h"

namespace pc {

constexpr uint16_t DOS_INVALID_FUNCTION = 0x01;
constexpr uint16_t DOS_FILE_NOT_FOUND = 0x02;
constexpr uint16_t DOS_PATH_NOT_FOUND = 0x03;
constexpr uint16_t DOS_TOO_MANY_OPEN_FILES = 0x04;
constexpr uint16_t DOS_ACCESS_DENIED = 0x05;
constexpr uint16_t DOS_INVALID_HANDLE = 0x06;
constexpr uint16_t DOS_INSUFFICIENT_MEMORY = 0x08;
constexpr uint16_t DOS_INVALID_BLOCK = 0x09;
constexpr uint16_t DOS_INVALID_ACCESS_CODE = 0x0C;
constexpr uint16_t DOS_INVALID_DRIVE = 0x0F;
constexpr uint16_t DOS_NO_MORE_FILES = 0x12;
// Critical error codes 0..0Ch come back to the caller as 13h + code once the handler says "fail".
constexpr uint16_t DOS_DRIVE_NOT_READY = 0x15;
constexpr uint16_t DOS_WRITE_FAULT = 0x1D;
constexpr uint16_t DOS_READ_FAULT = 0x1E;

inline void dosFail(Registers& r, uint16_t error) {
  r.ax = error;
  r.carry = true;
}

} // namespace pc
