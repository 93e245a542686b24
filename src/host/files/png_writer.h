// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots as PNG files (libpng).
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Writes a width x height image of 0xAARRGGBB pixels, row by row, as an 8-bit RGB PNG. A file
// appears complete or not at all: it is written under a temporary name and renamed at the end; a
// device or pipe is written to directly. False with the host's one-line reason in `error` when
// any write, flush or close fails.
bool writePng(const std::string& path, const uint32_t* argb, int width, int height, std::string& error);

} // namespace host
