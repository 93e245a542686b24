// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/dos/dos_drives.h"

#include <algorithm>
#include <cstring>

#include "pc/dos/dos_critical_error.h"
#include "pc/dos/dos_errors.h"
#include "pc/drives/drives.h"

namespace pc {

namespace {

// Function 36h describes a drive with 512-byte sectors and at most 65,535 clusters of at most
// 64 sectors, so a large host disk shows as 2 GB, as DOS could count it.
constexpr uint32_t BYTES_PER_SECTOR = 512;
constexpr uint32_t MAX_SECTORS_PER_CLUSTER = 64;
constexpr uint64_t MAX_CLUSTERS = 0xFFFF;

// Maps DL as functions 36h and 47h take it, 0 for the current drive and 1 for A, to the zero-based
// number used elsewhere; 3 becomes 2, drive C.
uint8_t driveArgument(uint8_t dl) { return dl == 0 ? currentDrive() : static_cast<uint8_t>(dl - 1); }

} // namespace

void dosSelectDrive(Registers& r) {
  // DL is already zero-based here, so it does not go through driveArgument.
  selectDrive(r.dl());
  r.setAl(lastDrive());
}

void dosGetDrive(Registers& r) { r.setAl(currentDrive()); }

void dosGetCurrentDirectory(Registers& r) {
  uint8_t drive = driveArgument(r.dl());
  if (driveState(drive) == DriveState::Absent) return dosFail(r, DOS_INVALID_DRIVE);
  if (!r.pointer) return dosFail(r, DOS_INVALID_FUNCTION);
  std::string text = directoryText(currentDirectory(drive));
  // The extra byte is the terminating NUL, present only while the text is within the limit;
  // dosChangeDirectory keeps it so by refusing longer paths. The caller's buffer needs room for
  // the limit plus one.
  std::memcpy(r.pointer, text.c_str(), std::min(text.size(), CURRENT_DIRECTORY_LIMIT) + 1);
  r.ax = 0x0100;
}

// Every check comes before setCurrentDirectory, so a failed call leaves the current directory as
// it was.
void dosChangeDirectory(Registers& r) {
  DosPath path;
  if (uint16_t e = parseReadyPath(static_cast<const char*>(r.pointer), false, false, path)) return dosFail(r, e);
  std::string host;
  if (resolveDirectory(path.drive, path.components, path.components.size(), host))
    return dosFail(r, DOS_PATH_NOT_FOUND);
  // DOS keeps no current directory longer than function 47h can hand back.
  if (directoryText(path.components).size() > CURRENT_DIRECTORY_LIMIT) return dosFail(r, DOS_PATH_NOT_FOUND);
  setCurrentDirectory(path.drive, path.components);
}

// Failure is reported as AX=FFFFh rather than through dosFail.
void dosFreeSpace(Registers& r) {
  uint8_t drive = driveArgument(r.dl());
  switch (driveState(drive)) {
  case DriveState::Absent: r.ax = 0xFFFF; return;
  case DriveState::NoMedium:
    // Zero means a retry found the drive ready, so the query carries on.
    if (driveNotReady(drive, false, DiskArea::System)) {
      r.ax = 0xFFFF;
      return;
    }
    break;
  case DriveState::Ready: break;
  }
  uint64_t total, free;
  if (!driveSpace(drive, total, free)) {
    r.ax = 0xFFFF;
    return;
  }
  uint32_t sectorsPerCluster = 1;
  // Doubles the cluster size until the cluster count fits 16 bits. For 104,857,600 bytes the
  // counts are 204,800, 102,400 and then 51,200, so it stops at 4 sectors.
  while (sectorsPerCluster < MAX_SECTORS_PER_CLUSTER && total / (BYTES_PER_SECTOR * sectorsPerCluster) > MAX_CLUSTERS)
    sectorsPerCluster *= 2;
  uint64_t clusterBytes = static_cast<uint64_t>(BYTES_PER_SECTOR) * sectorsPerCluster;
  r.ax = static_cast<uint16_t>(sectorsPerCluster);
  // The clamp matters once the cluster size has reached its maximum and the count is still too
  // large for a register.
  r.bx = static_cast<uint16_t>(std::min(free / clusterBytes, MAX_CLUSTERS));
  r.cx = BYTES_PER_SECTOR;
  r.dx = static_cast<uint16_t>(std::min(total / clusterBytes, MAX_CLUSTERS));
}

} // namespace pc
