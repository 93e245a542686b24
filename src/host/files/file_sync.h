// SPDX-License-Identifier: GPL-2.0-or-later
// Host files that replace others whole: the new bytes reach the disk before the rename that puts
// them in place, and the directory's new entry after it, so a power loss leaves the old file or
// the whole new one, never an empty one.
#pragma once
#include <string>

namespace host {

// fsync of the file at `path`; false with `error` when it cannot be done.
bool syncFile(const std::string& path, std::string& error);
// fsync of the directory that holds `path`, after a rename into it (best effort: some file
// systems refuse it, and the rename has happened either way).
void syncDirectoryOf(const std::string& path);
// Writes `bytes` to a temporary beside `path`, onto the disk, and renames it over `path`.
bool replaceFile(const std::string& path, const std::string& bytes, std::string& error);

} // namespace host
