// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos/dos_critical_error.h"

#include "pc/cpu/cpu.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_services.h"
#include "pc/drives/drives.h"
#include "pc/pc.h"

namespace pc {

namespace {

// AH bits 3 and 4: the handler may answer fail or retry; bit 5 (ignore) stays clear.
constexpr uint8_t FAIL_ALLOWED = 0x08;
constexpr uint8_t RETRY_ALLOWED = 0x10;
constexpr uint8_t ERROR_DRIVE_NOT_READY = 0x02;
constexpr uint8_t ANSWER_RETRY = 1;
constexpr uint8_t ANSWER_ABORT = 2;
// A real DOS would retry for ever; no disk ever arrives here, so a handler that always says
// retry must not hang the machine.
constexpr int RETRY_LIMIT = 16;
// Exit code of a program that the user aborted from its critical error.
constexpr int ABORT_EXIT_CODE = 255;

bool g_inCriticalError = false;

void defaultCriticalError(Registers& r) { r.setAl(3); }

} // namespace

void criticalErrorInit() {
  g_inCriticalError = false;
  registerBuiltin(BuiltinRoutine::DosCriticalError, defaultCriticalError);
  setVector(0x24, Vector{nullptr, BuiltinRoutine::DosCriticalError});
}

uint16_t driveNotReady(uint8_t drive, bool write, DiskArea area) {
  // A critical error inside the handler fails at once, as DOS 3 does.
  if (g_inCriticalError) return DOS_DRIVE_NOT_READY;
  for (int attempt = 0; attempt < RETRY_LIMIT; ++attempt) {
    Registers r;
    r.setAh(static_cast<uint8_t>(FAIL_ALLOWED | RETRY_ALLOWED | static_cast<uint8_t>(area) << 1 | (write ? 1 : 0)));
    r.setAl(drive);
    r.di = ERROR_DRIVE_NOT_READY;
    g_inCriticalError = true;
    struct Leave {
      ~Leave() { g_inCriticalError = false; }
    } leave;
    callInterrupt(0x24, r);
    uint8_t answer = r.al();
    if (answer == ANSWER_ABORT) dosTerminate(ABORT_EXIT_CODE);
    if (answer != ANSWER_RETRY) break;
    if (driveState(drive) == DriveState::Ready) return 0;
  }
  return DOS_DRIVE_NOT_READY;
}

uint16_t parseReadyPath(const char* path, bool lastIsPattern, bool write, DosPath& out) {
  if (uint16_t e = parseDosPath(path, lastIsPattern, out)) return e;
  switch (driveState(out.drive)) {
  case DriveState::Absent: return DOS_PATH_NOT_FOUND;
  case DriveState::NoMedium: return driveNotReady(out.drive, write, DiskArea::Directory);
  case DriveState::Ready: break;
  }
  return 0;
}

} // namespace pc
