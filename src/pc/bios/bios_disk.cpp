// SPDX-License-Identifier: GPL-2.0-or-later
// INT 13h functions 00h reset, 01h status, 02h-04h read / write / verify, 08h drive parameters,
// 15h drive type.
#include "pc/bios/bios_disk.h"

#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/registers.h"

namespace pc {

namespace {

constexpr uint8_t STATUS_OK = 0x00;
constexpr uint8_t STATUS_BAD_COMMAND = 0x01;
constexpr uint8_t STATUS_TIMEOUT = 0x80; // no disk in the drive: the controller waits in vain

// Function 15h drive types, and the CMOS type of a 1.44 MB drive for function 08h.
constexpr uint8_t TYPE_NONE = 0x00;
constexpr uint8_t TYPE_FLOPPY_WITH_CHANGE_LINE = 0x02;
constexpr uint8_t CMOS_TYPE_1440K = 0x04;

// The diskette parameter table of a 1.44 MB drive, where the BIOS keeps it (F000:EFC7).
constexpr FarPointer PARAMETER_TABLE = {0xF000, 0xEFC7};
constexpr uint8_t PARAMETER_TABLE_1440K[11] = {0xDF, 0x02, 0x25, 0x02, 0x12, 0x1B,
                                               0xFF, 0x6C, 0xF6, 0x0F, 0x08};

struct BiosDisk {
  bool floppy = true;
  uint8_t lastStatus = STATUS_OK;
};

BiosDisk g_disk;

bool floppyPresent(uint8_t drive) { return g_disk.floppy && drive == 0; }

void finish(Registers& r, uint8_t status) {
  g_disk.lastStatus = status;
  r.setAh(status);
  r.carry = status != STATUS_OK;
}

void driveParameters(Registers& r) {
  uint8_t drive = r.dl();
  if (drive >= 0x80) {
    r.setDl(0); // no fixed disks
    return finish(r, STATUS_BAD_COMMAND);
  }
  uint8_t count = g_disk.floppy ? 1 : 0;
  if (floppyPresent(drive)) {
    r.ax = 0;
    r.bx = CMOS_TYPE_1440K;
    r.cx = 79 << 8 | 18; // last cylinder, sectors per track
    r.dx = static_cast<uint16_t>(1 << 8 | count); // last head, drive count
    r.es = PARAMETER_TABLE.segment;
    r.di = PARAMETER_TABLE.offset;
  } else {
    // A drive that is not installed: all zeros but the count.
    r.ax = r.bx = r.cx = 0;
    r.dx = count;
    r.es = r.di = 0;
  }
  finish(r, STATUS_OK);
}

void diskService(Registers& r) {
  uint8_t drive = r.dl();
  switch (r.ah()) {
  case 0x00: return finish(r, floppyPresent(drive) ? STATUS_OK : STATUS_BAD_COMMAND);
  case 0x01: {
    uint8_t last = g_disk.lastStatus;
    r.setAh(last);
    r.carry = last != STATUS_OK;
    g_disk.lastStatus = STATUS_OK;
    return;
  }
  case 0x02:
  case 0x03:
  case 0x04:
    r.setAl(0); // no sectors transferred
    return finish(r, floppyPresent(drive) ? STATUS_TIMEOUT : STATUS_BAD_COMMAND);
  case 0x08: return driveParameters(r);
  case 0x15:
    r.setAh(floppyPresent(drive) ? TYPE_FLOPPY_WITH_CHANGE_LINE : TYPE_NONE);
    r.carry = false;
    return;
  default: return finish(r, STATUS_BAD_COMMAND);
  }
}

} // namespace

void biosDiskInit(bool floppy) {
  g_disk = BiosDisk{};
  g_disk.floppy = floppy;
  std::memcpy(arena() + physicalAddress(PARAMETER_TABLE), PARAMETER_TABLE_1440K, sizeof PARAMETER_TABLE_1440K);
  registerBuiltin(BuiltinRoutine::BiosDisk, diskService);
  setVector(0x13, Vector{nullptr, BuiltinRoutine::BiosDisk});
}

} // namespace pc
