// SPDX-License-Identifier: GPL-2.0-or-later
// DOS paths: joining a directory and a file name, the current drive and directory, and the test
// whether a drive answers.
#pragma once
#include <cstdint>

// Every path buffer holds 80 bytes: at most 79 characters and the terminator.
constexpr int PATH_BUFFER = 80;

// Joins directory, a backslash when the directory does not end in one, and the file name into
// `output` (a PATH_BUFFER), lower-cased. With `forceExtension` the name itself (also a
// PATH_BUFFER) first gets the first three characters of `extension` after its first "." (or after
// a "." appended when it has none). False, with `output` empty and the name unchanged, when the
// result would not fit in a path buffer.
bool buildPath(char* output, const char* directory, char* fileName, const char* extension,
               bool forceExtension);

// "X:\" and the current directory of the current drive, e.g. C:\MUSIC\CHORDS; just "X:\" when
// the drive is not ready. `output` is a PATH_BUFFER.
void getCurrentDirectory(char* output);

// Selects the drive named by a leading "X:" (when it is ready) and changes to the directory;
// relative paths start at the current directory of the current drive. True on success; the
// current drive and directory stay changed.
bool changeDirectory(const char* path);

// True when drive `drive` (0 = A) answers a free-space request without a critical error.
bool driveReady(uint8_t drive);
