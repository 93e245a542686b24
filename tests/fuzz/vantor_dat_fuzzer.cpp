// SPDX-License-Identifier: GPL-2.0-or-later
// VANTOR.DAT from outside: loaded into its block, then its font, icon and cursors used as the
// start-up uses them.
#include "fuzz/fuzz_machine.h"
#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/mouse.h"
#include "pc/pc.h"
#include "shell/data_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::startMachine();
  fuzzing::writeDriveFile("vantor/VANTOR.DAT", data, size);
  if (loadDataFile("C:\\VANTOR\\VANTOR.DAT") == 0) {
    initGraphics(dataBlockFont());
    drawText(0, 0, 15, 0, "Vantor 0123456789 \x01\xFE");
    drawIcon(600, 10);
    mouseInit(dataBlockCursors());
    mouseShutdown();
    restoreTextMode();
  }
  // The block is the run's own; given back here so that each input starts with the same memory.
  if (dataBlock.segment != 0) {
    Registers r;
    r.ax = 0x4900;
    r.es = dataBlock.segment;
    callInterrupt(0x21, r);
    dataBlock = {};
  }
  return 0;
}
