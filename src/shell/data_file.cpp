// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/data_file.h"

#include <cstring>

#include "files/file_io.h"
#include "graphics/vga_draw.h"
#include "machine/dos_memory.h"
#include "machine/mouse.h"
#include "pc/pc.h"

static_assert(sizeof(CursorShape) == CURSOR_SHAPE_BYTES);

FarPointer dataBlock;

namespace {

uint8_t* blockBytes() { return farToHost(dataBlock); }

} // namespace

int loadDataFile(const char* path) {
  dataBlock = dosAllocate(DATA_BLOCK_SIZE);
  if (dataBlock.isNull()) return DATA_RESULT_NO_MEMORY;
  // What a short file leaves unread must not show as whatever the memory held before: blank
  // glyphs, transparent cursors and an icon without a silhouette.
  uint8_t* block = blockBytes();
  std::memset(block + FONT_OFFSET, 0x00, FONT_BYTES);
  std::memset(block + CURSOR_OFFSET, 0xFF, CURSOR_SHAPES * CURSOR_SHAPE_BYTES);
  std::memset(block + ICON_OFFSET, 0xFF, ICON_BYTES);
  return readWholeFile(path, block, DATA_BLOCK_SIZE);
}

const uint8_t* dataBlockFont() { return blockBytes() + FONT_OFFSET; }

const uint8_t* dataBlockIcon() { return blockBytes() + ICON_OFFSET; }

FarPointer dataBlockCursors() {
  uint32_t offset = dataBlock.offset + CURSOR_OFFSET;
  return FarPointer{static_cast<uint16_t>(dataBlock.segment + (offset >> 4)),
                    static_cast<uint16_t>(offset & 0x0F)};
}

void drawIcon(uint16_t x, uint16_t row) {
  const uint8_t* icon = dataBlockIcon();
  for (uint16_t i = 0; i < ICON_SIZE; ++i) {
    for (uint16_t j = 0; j < ICON_SIZE; ++j) {
      if (icon[ICON_SIZE * i + j] == 0) putPixel(x + j, row + i, 0);
    }
  }
}
