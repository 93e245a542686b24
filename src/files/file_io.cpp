// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_io.h"

#include <cstring>

#include "files/paths.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/pc.h"

namespace {

// The most one DOS read or write call moves here; a whole file goes in pieces of this size.
constexpr uint32_t PIECE_BYTES = 65534;
constexpr int DTA_SIZE = 43;

struct OpenResult {
  uint16_t handle;
  uint16_t error; // 0 when open
};

OpenResult openForReading(const char* path) {
  Registers r;
  r.ax = 0x3D00;
  r.pointer = const_cast<char*>(path);
  callInterrupt(0x21, r);
  return r.carry ? OpenResult{0, r.ax} : OpenResult{r.ax, 0};
}

// The close's own error, 0 when the file was closed (and, for a written file, kept).
uint16_t closeFile(uint16_t handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  callInterrupt(0x21, r);
  return r.carry ? r.ax : 0;
}

} // namespace

bool fileExists(const char* path) {
  // The search leaves its entry in the DTA; the caller's DTA is put back afterwards.
  Registers r;
  r.ax = 0x2F00;
  callInterrupt(0x21, r);
  void* callerDta = r.pointer;

  uint8_t dta[DTA_SIZE];
  r = Registers{};
  r.ax = 0x1A00;
  r.pointer = dta;
  callInterrupt(0x21, r);

  r = Registers{};
  r.ax = 0x4E00;
  r.cx = 0; // normal files only
  r.pointer = const_cast<char*>(path);
  callInterrupt(0x21, r);
  bool found = !r.carry;

  r = Registers{};
  r.ax = 0x1A00;
  r.pointer = callerDta;
  callInterrupt(0x21, r);
  return found;
}

int32_t fileLength(const char* path) {
  OpenResult file = openForReading(path);
  if (file.error) return -1;
  Registers r;
  r.ax = 0x4202; // from the end
  r.bx = file.handle;
  callInterrupt(0x21, r);
  int32_t length = r.carry ? -1 : static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
  closeFile(file.handle);
  return length;
}

int readWholeFile(const char* path, void* memory, uint32_t length) {
  OpenResult file = openForReading(path);
  if (file.error) return file.error;
  setCursorShape(CURSOR_DISK);
  auto* at = static_cast<uint8_t*>(memory);
  int result = FILE_RESULT_OK;
  for (uint32_t offset = 0; offset < length; offset += PIECE_BYTES) {
    Registers r;
    r.ax = 0x3F00;
    r.bx = file.handle;
    r.cx = static_cast<uint16_t>(length - offset < PIECE_BYTES ? length - offset : PIECE_BYTES);
    r.pointer = at + offset;
    callInterrupt(0x21, r);
    // A failed piece ends the read: what follows it would not be the file.
    if (r.carry) {
      result = r.ax;
      break;
    }
    if (r.ax == 0) {
      result = FILE_RESULT_NOTHING_READ;
      break;
    }
  }
  setCursorShape(CURSOR_ARROW);
  closeFile(file.handle);
  return result;
}

int readFilePieces(const char* path, void (*take)(void* data, const char* bytes, uint16_t count), void* data) {
  OpenResult file = openForReading(path);
  if (file.error) return file.error;
  static char piece[PIECE_BYTES];
  int result = FILE_RESULT_OK;
  for (;;) {
    Registers r;
    r.ax = 0x3F00;
    r.bx = file.handle;
    r.cx = static_cast<uint16_t>(PIECE_BYTES);
    r.pointer = piece;
    callInterrupt(0x21, r);
    if (r.carry) result = r.ax;
    if (r.carry || r.ax == 0) break;
    take(data, piece, r.ax);
  }
  closeFile(file.handle);
  return result;
}

namespace {

// Writes `length` bytes at the handle's position and closes it. A file result code.
int writeAndClose(uint16_t handle, const void* memory, uint32_t length) {
  Registers r;
  setCursorShape(CURSOR_DISK);
  const auto* from = static_cast<const uint8_t*>(memory);
  int result = FILE_RESULT_OK;
  for (uint32_t offset = 0; offset < length; offset += PIECE_BYTES) {
    uint16_t piece = static_cast<uint16_t>(length - offset < PIECE_BYTES ? length - offset : PIECE_BYTES);
    r = Registers{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = piece;
    r.pointer = const_cast<uint8_t*>(from + offset);
    callInterrupt(0x21, r);
    if (r.carry) {
      result = r.ax;
      break;
    }
    // DOS stores what fits and says how much: fewer bytes means the disk is full.
    if (r.ax < piece) {
      result = FILE_RESULT_DISK_FULL;
      break;
    }
  }
  setCursorShape(CURSOR_ARROW);
  // Only a close that keeps the file makes the write good.
  uint16_t closeError = closeFile(handle);
  if (result == FILE_RESULT_OK && closeError) result = closeError;
  return result;
}

bool pathOnReadyDrive(const char* path) {
  if (path[0] == 0 || path[1] != ':') return false;
  return driveReady(static_cast<uint8_t>(toLower(static_cast<uint8_t>(path[0])) - 'a'));
}

} // namespace

int writeWholeFile(const char* path, const void* memory, uint32_t length) {
  if (!pathOnReadyDrive(path)) return FILE_RESULT_NO_DRIVE;
  Registers r;
  r.ax = 0x3C00;
  r.cx = 0; // normal attributes
  r.pointer = const_cast<char*>(path);
  callInterrupt(0x21, r);
  if (r.carry) return r.ax;
  return writeAndClose(r.ax, memory, length);
}

int appendLines(const char* path, const void* memory, uint32_t length) {
  bool endedInLine = true;
  if (!pathOnReadyDrive(path)) return FILE_RESULT_NO_DRIVE;
  Registers r;
  r.ax = 0x3D02; // read and write: the last byte is looked at before the new ones follow it
  r.pointer = const_cast<char*>(path);
  callInterrupt(0x21, r);
  if (r.carry && r.ax == 2) {
    r = Registers{};
    r.ax = 0x3C00;
    r.pointer = const_cast<char*>(path);
    callInterrupt(0x21, r);
  }
  if (r.carry) return r.ax;
  uint16_t handle = r.ax;

  r = Registers{};
  r.ax = 0x4202;
  r.bx = handle;
  callInterrupt(0x21, r);
  uint32_t size = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  if (!r.carry && size > 0) {
    r = Registers{};
    r.ax = 0x4200;
    r.bx = handle;
    r.cx = static_cast<uint16_t>((size - 1) >> 16);
    r.dx = static_cast<uint16_t>(size - 1);
    callInterrupt(0x21, r);
    uint8_t last = 0;
    r = Registers{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = 1;
    r.pointer = &last;
    callInterrupt(0x21, r);
    endedInLine = !r.carry && r.ax == 1 && last == '\n';
  }
  if (r.carry) {
    closeFile(handle);
    return r.ax;
  }
  if (!endedInLine) {
    static const char LINE_END[2] = {'\r', '\n'};
    r = Registers{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = sizeof LINE_END;
    r.pointer = const_cast<char*>(LINE_END);
    callInterrupt(0x21, r);
  }
  return writeAndClose(handle, memory, length);
}
