// SPDX-License-Identifier: GPL-2.0-or-later
// The screen the dialogs draw on, for benchmarks: mode 12h with any font, the mouse driver with
// the program's handler and the pointer shown, on the machine as built.
#pragma once
#include <array>
#include <cstdint>

#include "graphics/vga_draw.h"
#include "machine/mouse.h"
#include "pc/pc.h"

namespace bench {

inline void prepareScreen() {
  // Any 4 KiB do as a font here; the cost of a glyph does not depend on its pattern.
  static const std::array<uint8_t, 4096> font = [] {
    std::array<uint8_t, 4096> f{};
    for (size_t i = 16; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 37 + 11);
    return f;
  }();
  initGraphics(font.data());
  constexpr FarPointer shapes{0x0A00, 0};
  uint8_t* cursor = farToHost(shapes);
  for (int i = 0; i < 6 * 300; ++i) cursor[i] = (i % 20) < 8 ? 15 : 0xFF;
  mouseReset();
  mouseInit(shapes);
  showCursor();
}

} // namespace bench
