// SPDX-License-Identifier: GPL-2.0-or-later
// The Gravis UltraSound (GF1) with 1 MiB of card memory, at a base port of 2x0h.
//
// What the card models, as a program sees it through its ports (UltraSound SDK, chapter 2):
// - mix control (+0), interrupt status (+6), the AdLib-style timer ports (+8, +9), the IRQ and
//   DMA latches (+0Bh, reached only by the write right after a mix control write, and only while
//   register control +0Fh is 0), the 6850 MIDI UART (+100h, +101h), voice and register select
//   (+102h, +103h), register data (+104h 16-bit, +105h 8-bit) and card memory data (+107h);
// - reset register 4Ch: while not running the card plays nothing, answers no memory access
//   (reads FFh) and holds every voice, ramp, DMA, timer and interrupt stopped;
// - 32 voices, 14..32 of them active, 617,400 / n frames a second: positions with a 9-bit
//   fraction, linear interpolation, 8- and 16-bit data, loop, bidirectional loop, rollover and
//   stop at the end; 12-bit logarithmic volume with ramps; 16 pan positions; the wave and ramp
//   interrupts reported one voice at a time by register 8Fh;
// - DMA into and out of card memory (41h, 42h) through the 8237 channel the DMA latch names, at
//   GUS_DMA_UNIT_NS per byte or word; sampling (48h, 49h) records silence, as nothing is plugged in;
// - the two timers (45h-47h); the MIDI port, whose bytes go out on the MIDI cable.
// The card's interrupts reach the 8259 line the IRQ latch names while mix control bit 3 is set.
// Not modelled: the line and microphone inputs (nothing is plugged in), and the mixer chip of
// later boards. A stopped voice is silent (the chip would go on sounding the sample under it at
// its volume, which drivers ramp down first).
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"

namespace pc {

// Fastest DMA rate: one byte (8-bit channel) or word (16-bit channel) every 100 ns, so the
// program's start-up upload of some 230 KB takes about 24 ms where a real ISA bus and card take
// well over a third of a second. DMA control bits 4..3 divide the rate by 1..4.
constexpr TimeNs GUS_DMA_UNIT_NS = 100;

// Called from buildMachine, after the mixer and the MIDI cable; a base port of 0 means no card.
void gusInit(uint16_t basePort);

// A byte arrives at the card's MIDI input now (a test, or the host's MIDI input).
void gusMidiInput(uint8_t byte);

} // namespace pc
