// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated VGA: sequencer, graphics controller, CRT controller, attribute controller, DAC,
// input status 1 with the vertical retrace at 60 Hz, and four 64 KiB planes behind A000h.
#pragma once
#include <cstdint>

namespace pc {

constexpr int VGA_FRAME_WIDTH = 640;
constexpr int VGA_FRAME_HEIGHT = 480;
constexpr uint32_t VGA_PLANE_BYTES = 0x10000;

// Claims 3C0h-3DAh (and the 3Bxh twins), starts the retrace events and installs the video BIOS
// of the card's ROM on INT 10h; the card powers up in text mode 03h.
void vgaInit();

// The video BIOS's mode set (00h): 12h (640x480, 16 colours) or 03h (80x25 text). Other modes
// are refused with false.
bool vgaSetMode(uint8_t mode);
// The mode last set through the BIOS.
uint8_t vgaVideoMode();

// The screen as the monitor shows it: 640 x 480 pixels of 0xAARRGGBB, row by row, composed from
// display memory through the CRT start address, line compare, attribute palette and DAC.
void vgaComposeFrame(uint32_t* rgba);

// A number that moves whenever the picture may have changed: display memory, the DAC and its
// mask, the attribute controller, the CRT controller, the screen-off bit, a mode set. While it
// stands still, a composed frame comes out the same, so a front end need not compose it again.
uint64_t vgaChangeCount();

// A front end that shows the screen asks for frameDue at every retrace start. In real time with
// nobody watching, no retrace event is scheduled and the idle host sleeps through them; the
// status bits come from the clock all the same. Virtual time keeps the events either way, so a
// run's timeline does not depend on whether a window is open.
void vgaWatchRetrace(bool on);
// Called by the watching front end once it has shown the picture as it stands: in real time the
// next frameDue then comes at the first retrace after the picture changes.
void vgaFrameShown();

// For tests and the host: the memory and DAC as they stand, without touching the latches.
uint8_t vgaPlaneByte(int plane, uint16_t offset);
void vgaDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);

} // namespace pc
