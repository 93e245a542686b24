// SPDX-License-Identifier: GPL-2.0-or-later
// Whole-file reads and writes through DOS, with the file result codes their callers turn into
// messages.
#pragma once
#include <cstdint>

// File result codes. Between them, 2 and up: the DOS error number of the failed open, create,
// read or write (2 file not found, 3 path not found, 4 too many open files, 5 access denied,
// 6 invalid handle).
constexpr int FILE_RESULT_OK = 0;
constexpr int FILE_RESULT_NOTHING_READ = 1; // the read returned no bytes: an empty or too short file
constexpr int FILE_RESULT_NO_DRIVE = 7;     // no drive letter in the path, or the drive is not ready
constexpr int FILE_RESULT_DISK_FULL = 0x27; // a write stored fewer bytes than asked (DOS "insufficient disk space")

// True when a directory search for `path` (normal files) finds an entry.
bool fileExists(const char* path);

// The file's length in bytes; -1 when it cannot be opened.
int32_t fileLength(const char* path);

// Reads up to `length` bytes of the file into `memory`. A file result code.
int readWholeFile(const char* path, void* memory, uint32_t length);

// Reads the whole file piece by piece, however long, handing each piece to `take`. A file result
// code.
int readFilePieces(const char* path, void (*take)(void* data, const char* bytes, uint16_t count), void* data);

// Creates or replaces the file with `length` bytes from `memory`. A file result code; on any
// failure the file that was there before is left as it was.
int writeWholeFile(const char* path, const void* memory, uint32_t length);

// Adds lines of text (`length` bytes from `memory`) at the end of the file, creating it when it
// does not exist, after a line end of their own when the file's last line is unfinished. The file
// is replaced whole when it is closed, so a failure or a kill leaves it as it was. A file result
// code.
int appendLines(const char* path, const void* memory, uint32_t length);
