// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's two 8237A DMA controllers: channels 0-3 move bytes (ports 00h-0Fh), channels 5-7 move
// 16-bit words (C0h-DFh; channel 4 cascades the first controller), with the page registers at
// 81h-8Fh. A device holds a channel's request (DREQ) and paces it; while the channel is unmasked
// the controller moves one unit per pace between memory and the device, and tells the device at
// terminal count. Transfers are worked out lazily: when the device or a program looks, and at the
// terminal count, which is a clock event.
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"

namespace pc {

constexpr int DMA_CHANNELS = 8;

// A device's side of a channel. For a read transfer (memory to device) the controller hands the
// bytes it read to `take`; for a write transfer (device to memory) it asks `give` for them. A
// verify transfer moves nothing. `terminalCount` comes after the last unit of a transfer moved.
struct DmaDevice {
  void (*take)(void* device, const uint8_t* bytes, uint32_t count) = nullptr;
  void (*give)(void* device, uint8_t* bytes, uint32_t count) = nullptr;
  void (*terminalCount)(void* device) = nullptr;
  void* device = nullptr;
};

// Called from buildMachine: both controllers as the BIOS leaves them (every channel masked but
// the cascade).
void dma8237Init();

// The device raises its request on `channel`: one unit (a byte on 0-3, a word on 5-7) every
// `unit_ns` while the channel is unmasked, until the device lowers it.
void dma8237Request(int channel, const DmaDevice& device, TimeNs unit_ns);
void dma8237Release(int channel);
// Bring the channel's transfer up to now (the device is about to look at what it received).
void dma8237Settle(int channel);

} // namespace pc
