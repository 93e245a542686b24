// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the program's icon out of VANTOR.DAT as the PNGs of the desktop's hicolor icon theme, as
// the window shows it: DIR/NxN/apps/NAME.png for each size N.
//
//   make_icons VANTOR.DAT DIR NAME N...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/sdl/icon_image.h"
#include "host/files/png_writer.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_icons VANTOR.DAT DIR NAME N...\n");
    return 2;
  }
  std::vector<uint8_t> icon;
  std::string error;
  if (!host::readIconBytes(argv[1], icon, error)) {
    std::fprintf(stderr, "make_icons: %s\n", error.c_str());
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    int size = std::atoi(argv[i]);
    std::vector<uint32_t> image = host::iconImage(icon, size);
    if (image.empty()) {
      std::fprintf(stderr, "make_icons: no icon of size '%s' (%d or more)\n", argv[i], host::ICON_MIN_SIZE);
      return 2;
    }
    std::string n = std::to_string(size);
    std::filesystem::path dir = std::filesystem::path(argv[2]) / (n + "x" + n) / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!host::writePng((dir / (std::string(argv[3]) + ".png")).string(), image.data(), size, size, error)) {
      std::fprintf(stderr, "make_icons: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
