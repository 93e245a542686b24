// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots read back as a user sees them: the pixels of a PNG the program wrote, and the text
// on them recognised with the program's own font.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"

namespace e2e {

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb; // 0x00RRGGBB
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// The 640 x 480 PNG as 0x00RRGGBB pixels; width 0 when it cannot be read.
Shot readShot(const std::string& path);

// The text in colour `fg` of the 16 screen lines from `line` between columns x1 and x2, whatever
// column it starts in: white on black between the meter panels for the training lines. "?" when
// some cell is no glyph of the font, "" when nothing is drawn in that colour.
std::string readLine(const Shot& shot, int line, uint32_t fg = 0xFFFFFF, int x1 = 72, int x2 = 568);

// Runs the program on the drive with the script and the extra words. Every script line
// `shot NAME` takes a screenshot that comes back in `shots` under NAME; `beforeShot` goes before
// each such line.
RunResult runWithShots(const TempDrive& drive, const std::string& script, const std::vector<std::string>& extraWords,
                       std::map<std::string, Shot>& shots, const std::string& beforeShot = "");

} // namespace e2e
