// SPDX-License-Identifier: GPL-2.0-or-later
// The critical error (INT 24h): DOS asks the program's handler what to do about a drive that
// does not answer, and abides by the answer.
#pragma once
#include <cstdint>

#include "pc/drives/drives.h"

namespace pc {

// Where on the disk the failed request was, as bits 1-2 of AH tell the handler.
enum class DiskArea : uint8_t { System = 0, Fat = 1, Directory = 2, Data = 3 };

void criticalErrorInit();

// Raises the critical error "drive not ready" for `drive` and follows the handler's answer:
// retry asks again while the drive is still not ready (a bounded number of times), ignore is
// not allowed and counts as fail, abort ends the program. Returns 0 when a retry found the
// drive ready, else the error for the caller to return (15h, drive not ready).
uint16_t driveNotReady(uint8_t drive, bool write, DiskArea area);

// A DOS path parsed, its drive there and made to answer (through the critical error when it has
// no disk): 0, or the error for the caller to return.
uint16_t parseReadyPath(const char* path, bool lastIsPattern, bool write, DosPath& out);

} // namespace pc
