// SPDX-License-Identifier: GPL-2.0-or-later
// The program's icon as a picture for the desktop: the window's icon and the installed PNGs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr int ICON_MIN_SIZE = 32;

// The 30 x 30 icon bytes of a VANTOR.DAT file; false (with the reason) when the file cannot be
// read or is not the program's size.
bool readIconBytes(const std::string& datPath, std::vector<uint8_t>& icon, std::string& error);

// The icon as the main screen shows it: the silhouette in black on the light grey of the raised
// panel it sits on, the panel's edge around it; `size` x `size` pixels of 0xAARRGGBB
// (size >= ICON_MIN_SIZE), the picture at the largest whole scale that fits, centred.
std::vector<uint32_t> iconImage(const std::vector<uint8_t>& icon, int size);

} // namespace host
