// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/paths.h"

#include <cstring>

#include "machine/keyboard.h"
#include "pc/pc.h"

namespace {

constexpr int DRIVE_COUNT = 26;
constexpr uint8_t CRITICAL_ERROR_FAIL = 3;

// Cleared by the critical-error handler that driveReady installs while it asks.
volatile uint8_t driveAnswered;

void failCriticalError(Registers& regs) {
  driveAnswered = 0;
  regs.setAl(CRITICAL_ERROR_FAIL);
}

uint8_t currentDriveNumber() {
  Registers r;
  r.ax = 0x1900;
  callInterrupt(0x21, r);
  return r.al();
}

} // namespace

bool buildPath(char* output, const char* directory, char* fileName, const char* extension,
               bool forceExtension) {
  output[0] = 0;
  size_t directoryLength = std::strlen(directory);
  bool needsBackslash = directoryLength == 0 || directory[directoryLength - 1] != '\\';

  char name[PATH_BUFFER];
  size_t nameLength = std::strlen(fileName);
  if (nameLength >= sizeof name) return false;
  std::memcpy(name, fileName, nameLength + 1);
  if (forceExtension) {
    char* dot = std::strchr(name, '.');
    if (dot) {
      dot[1] = 0;
    } else {
      std::strcat(name, ".");
    }
    size_t room = sizeof name - 1 - std::strlen(name);
    size_t extensionLength = strnlen(extension, 3);
    if (extensionLength > room) return false;
    std::strncat(name, extension, extensionLength);
  }

  // A path that does not fit is refused: cut short, it would name some other file.
  size_t total = directoryLength + (needsBackslash ? 1 : 0) + std::strlen(name);
  if (total >= static_cast<size_t>(PATH_BUFFER)) return false;
  std::memcpy(output, directory, directoryLength);
  output[directoryLength] = 0;
  if (needsBackslash) std::strcat(output, "\\");
  std::strcat(output, name);
  if (forceExtension) std::strcpy(fileName, name);
  toLowerString(output);
  return true;
}

bool driveReady(uint8_t drive) {
  // A drive number DOS cannot know: the free-space request would just say so, without a
  // critical error.
  if (drive >= DRIVE_COUNT) return true;
  Registers r;
  r.ax = 0x3524;
  callInterrupt(0x21, r);
  Vector saved = r.vector;

  r = Registers{};
  r.ax = 0x2524;
  r.vector = Vector{failCriticalError};
  callInterrupt(0x21, r);

  driveAnswered = 1;
  r = Registers{};
  r.ax = 0x3600;
  r.setDl(static_cast<uint8_t>(drive + 1));
  callInterrupt(0x21, r);

  r = Registers{};
  r.ax = 0x2524;
  r.vector = saved;
  callInterrupt(0x21, r);
  return driveAnswered != 0;
}

void getCurrentDirectory(char* output) {
  uint8_t drive = currentDriveNumber();
  std::strcpy(output, "X:\\");
  output[0] = static_cast<char>('A' + drive);
  if (!driveReady(drive)) return;
  Registers r;
  r.ax = 0x4700;
  r.setDl(static_cast<uint8_t>(drive + 1));
  r.pointer = output + 3;
  callInterrupt(0x21, r);
  if (r.carry) output[3] = 0;
}

bool changeDirectory(const char* path) {
  if (path[0] && path[1] == ':') {
    uint8_t drive = static_cast<uint8_t>(toLower(static_cast<uint8_t>(path[0])) - 'a');
    if (!driveReady(drive)) return false;
    Registers r;
    r.ax = 0x0E00;
    r.setDl(drive);
    callInterrupt(0x21, r);
    // DOS selects no drive it does not have, and says nothing; the drive must have become current.
    if (currentDriveNumber() != drive) return false;
    if (path[2] == 0) return true;
  }
  Registers r;
  r.ax = 0x3B00;
  r.pointer = const_cast<char*>(path);
  callInterrupt(0x21, r);
  return !r.carry;
}
