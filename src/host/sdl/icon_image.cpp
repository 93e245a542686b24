// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sdl/icon_image.h"

#include <fstream>
#include <iterator>

#include "shell/data_file.h"

namespace host {

namespace {

// The main screen's colours, as its palette gives them.
constexpr uint32_t BLACK = 0xFF000000u;
constexpr uint32_t LIGHT_GREY = 0xFFAAAAAAu;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t DARK_GREY = 0xFF555555u;

} // namespace

bool readIconBytes(const std::string& datPath, std::vector<uint8_t>& icon, std::string& error) {
  std::ifstream in(datPath, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || bytes.size() != DATA_BLOCK_SIZE) {
    error = datPath + (in.is_open() ? " is not the program's VANTOR.DAT" : " cannot be read");
    return false;
  }
  icon.assign(bytes.begin() + ICON_OFFSET, bytes.begin() + ICON_OFFSET + ICON_BYTES);
  return true;
}

std::vector<uint32_t> iconImage(const std::vector<uint8_t>& icon, int size) {
  if (size < ICON_MIN_SIZE || icon.size() != ICON_BYTES) return {};
  std::vector<uint32_t> image(static_cast<size_t>(size) * size, LIGHT_GREY);
  // The raised panel's edge: light from the top left, shadow at the bottom right.
  const int edge = size / ICON_MIN_SIZE;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      if (x < edge || y < edge) image[static_cast<size_t>(y) * size + x] = WHITE;
      if (x >= size - edge || y >= size - edge) image[static_cast<size_t>(y) * size + x] = DARK_GREY;
    }
  const int scale = (size - 2 * edge) / ICON_SIZE;
  const int origin = (size - scale * ICON_SIZE) / 2;
  // drawIcon's rule: 0 is drawn black, anything else leaves the panel as it is.
  for (int y = 0; y < ICON_SIZE * scale; ++y)
    for (int x = 0; x < ICON_SIZE * scale; ++x)
      if (icon[static_cast<size_t>(y / scale) * ICON_SIZE + x / scale] == 0)
        image[static_cast<size_t>(origin + y) * size + origin + x] = BLACK;
  return image;
}

} // namespace host
