// SPDX-License-Identifier: GPL-2.0-or-later
// The drives DOS sees: A: a floppy drive with no disk, C: and others host directories. Names are
// the 8.3 names of the host's entries, matched without regard to case, and no DOS path reaches
// outside its drive's directory.
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "pc/machine.h"

namespace pc {

constexpr int DRIVE_LETTERS = 26;
// DOS keeps a current directory of at most 63 characters (function 47h fills 64 bytes).
constexpr size_t CURRENT_DIRECTORY_LIMIT = 63;

enum class DriveState : uint8_t { Absent, NoMedium, Ready };

// The DOS attribute bits of a directory entry.
constexpr uint8_t ATTRIBUTE_READ_ONLY = 0x01;
constexpr uint8_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint8_t ATTRIBUTE_SYSTEM = 0x04;
constexpr uint8_t ATTRIBUTE_VOLUME = 0x08;
constexpr uint8_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint8_t ATTRIBUTE_ARCHIVE = 0x20;

struct DirectoryEntry {
  std::string dosName;  // canonical 8.3 spelling
  std::string hostName; // the name in the host directory
  uint8_t attributes = 0;
  uint32_t size_bytes = 0;
  int64_t modified_s = 0; // seconds since 1970
  bool symlink = false;
};

// A DOS path made absolute on its drive: canonical names from the root down.
struct DosPath {
  uint8_t drive = 0;
  std::vector<std::string> components;
  std::string pattern; // the last name as given, when parsed as a search pattern
};

void drivesInit(const MachineConfig& config);
void drivesShutdown();

DriveState driveState(uint8_t drive); // 0 = A
uint8_t currentDrive();
void selectDrive(uint8_t drive);
// One past the highest drive letter DOS answers for (never below E:, as LASTDRIVE's default).
uint8_t lastDrive();

const std::vector<std::string>& currentDirectory(uint8_t drive);
void setCurrentDirectory(uint8_t drive, std::vector<std::string> components);
// "VANTOR\MUSIC", without drive and leading backslash.
std::string directoryText(const std::vector<std::string>& components);

// Parses an ASCIIZ DOS path: an optional drive letter and colon, "\" or "/" between names, "."
// and ".." (which stays at the root). Relative paths start at the drive's current directory.
// With `lastIsPattern` the last name goes to `pattern`, wildcards and all, not to `components`.
// 0, or 3 (path not found) for a path that is no DOS path.
uint16_t parseDosPath(const char* path, bool lastIsPattern, DosPath& out);

// Finds the host directory for components [0, count): 0 and its host path relative to the drive
// root ("" for the root itself), or 3.
uint16_t resolveDirectory(uint8_t drive, const std::vector<std::string>& components, size_t count,
                          std::string& hostRelative);

// The entries of a host directory that DOS sees, in host name order; one entry per DOS name.
bool listDirectory(uint8_t drive, const std::string& hostRelative, std::vector<DirectoryEntry>& out);
bool findEntry(uint8_t drive, const std::string& hostRelative, const std::string& dosName,
               DirectoryEntry& out);

std::string joinHostPath(const std::string& directory, const std::string& name);

// Opens a path relative to the drive root; resolution never leaves the root, neither by ".."
// nor by a symbolic link. -1 with errno on failure.
int openBeneath(uint8_t drive, const std::string& hostRelative, int flags);

bool driveSpace(uint8_t drive, uint64_t& total_bytes, uint64_t& free_bytes);

} // namespace pc
