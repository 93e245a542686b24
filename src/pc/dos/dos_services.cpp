// SPDX-License-Identifier: GPL-2.0-or-later
// INT 21h: AH chooses the function; each function group lives in its own file.
#include "pc/dos/dos_services.h"

#include "pc/bios/bios_disk.h"
#include "pc/cpu/cpu.h"
#include "pc/dos/dos_console.h"
#include "pc/dos/dos_critical_error.h"
#include "pc/dos/dos_drives.h"
#include "pc/dos/dos_errors.h"
#include "pc/dos/dos_files.h"
#include "pc/dos/dos_find.h"
#include "pc/dos/dos_memory_vectors.h"
#include "pc/drives/drives.h"
#include "pc/machine.h"

namespace pc {

namespace {

void dosServices(Registers& r) {
  r.carry = false;
  switch (r.ah()) {
  case 0x01: dosReadWithEcho(r); return;
  case 0x02: dosDisplayCharacter(r); return;
  case 0x06: dosDirectConsole(r); return;
  case 0x07:
  case 0x08: dosReadWithoutEcho(r); return;
  case 0x09: dosDisplayString(r); return;
  case 0x0B: dosInputStatus(r); return;
  case 0x0C: dosFlushAndRead(r); return;
  case 0x0E: dosSelectDrive(r); return;
  case 0x19: dosGetDrive(r); return;
  case 0x1A: dosSetDta(r); return;
  case 0x25: dosSetVector(r); return;
  case 0x2F: dosGetDta(r); return;
  case 0x35: dosGetVector(r); return;
  case 0x36: dosFreeSpace(r); return;
  case 0x3B: dosChangeDirectory(r); return;
  case 0x3C: dosCreateFile(r); return;
  case 0x3D: dosOpenFile(r); return;
  case 0x3E: dosCloseFile(r); return;
  case 0x3F: dosReadFile(r); return;
  case 0x40: dosWriteFile(r); return;
  case 0x42: dosSeekFile(r); return;
  case 0x47: dosGetCurrentDirectory(r); return;
  case 0x48: dosAllocateMemory(r); return;
  case 0x49: dosFreeMemory(r); return;
  case 0x4C: dosTerminate(r.al());
  case 0x4E: dosFindFirst(r); return;
  case 0x4F: dosFindNext(r); return;
  default: dosFail(r, DOS_INVALID_FUNCTION); return;
  }
}

// Files still open when the host stops the machine are dropped, as a crash would leave them.
void dosShutdown() {
  closeAllFiles(false);
  drivesShutdown();
}

} // namespace

void dosInit() {
  const MachineConfig& config = machineConfig();
  biosDiskInit(config.floppy);
  drivesInit(config);
  filesInit();
  findInit();
  consoleInit();
  criticalErrorInit();
  registerBuiltin(BuiltinRoutine::DosServices, dosServices);
  setVector(0x21, Vector{nullptr, BuiltinRoutine::DosServices});
  addShutdownHook(dosShutdown);
}

void dosTerminate(int code) {
  closeAllFiles(true);
  endProgram(code);
}

} // namespace pc
