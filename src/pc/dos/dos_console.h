// SPDX-License-Identifier: GPL-2.0-or-later
// DOS console functions: characters to the host's standard output, keys from the BIOS.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/registers.h"

namespace pc {

void consoleInit();

// Writes code page 437 bytes to the host's standard output (`toError` false) or standard error,
// as UTF-8, with the DOS line end CR LF turned into the host's LF.
void consoleWrite(const uint8_t* bytes, size_t count, bool toError);

void dosReadWithEcho(Registers& r);    // 01h
void dosDisplayCharacter(Registers& r); // 02h
void dosDirectConsole(Registers& r);   // 06h
void dosReadWithoutEcho(Registers& r); // 07h, 08h
void dosDisplayString(Registers& r);   // 09h
void dosInputStatus(Registers& r);     // 0Bh
void dosFlushAndRead(Registers& r);    // 0Ch

} // namespace pc
