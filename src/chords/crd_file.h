// SPDX-License-Identifier: GPL-2.0-or-later
// CRD chord library files: the library's leading bytes, written and read as raw bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/message_box.h"

constexpr int FILE_ERROR_TEXT_SIZE = 30;
constexpr int FILE_ERROR_TEXT_COUNT = 8;
// The texts shown for a failed write, indexed by the file result code.
extern const char FILE_ERROR_TEXTS[FILE_ERROR_TEXT_COUNT][FILE_ERROR_TEXT_SIZE];

// FILE_ERROR_TEXTS[code], and "Error" for every code past the table.
const char* fileErrorText(int code);

// Writes 25 + 21 x chordCount bytes of the library; returns the file result code (0 = written).
// The library and libraryPath stay as they are, whatever the result.
int writeLibraryFile(const char* path);

// The chord editor's Save: the write, and a failure shown in a message box with its text.
inline int saveLibraryFile(const char* path) {
  const int code = writeLibraryFile(path);
  if (code != 0) showMessageBox("%s", fileErrorText(code));
  return code;
}

// Whether a CRD file of these bytes is one readLibraryFile takes: its first byte is 0Dh and its
// count, zero when the file ends before it, is 1..30.
bool libraryFileAccepted(const uint8_t* bytes, size_t length);

// Replaces the library by the file's contents. False when the file is refused (it cannot be
// read, its first byte is not 0Dh, or its count is not 1..30); the library is then left reset.
// A file shorter than its count promises is accepted, the missing bytes read as zero.
bool readLibraryFile(const char* path);
