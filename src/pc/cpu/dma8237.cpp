// SPDX-License-Identifier: GPL-2.0-or-later
// The two 8237A controllers (Intel 8237A datasheet): per channel the base and current address and
// count, a mode, a mask bit and a page register; per controller the byte-pointer flip-flop, the
// command register and the terminal-count bits of the status register. The address counter is
// 16 bits wide and the page register does not count, so a transfer wraps inside its 64 KiB
// (bytes) or 128 KiB (words) block of physical memory, as on the real machine.
//
// [transfers]  moving units, terminal count, the event that brings it
// [ports]      address and count, page, and the control registers of each controller
#include "pc/cpu/dma8237.h"

#include <algorithm>
#include <array>

#include "pc/cpu/memory.h"
#include "pc/cpu/ports.h"

namespace pc {

namespace {

// Mode register (8237A, "Mode Register"): bits 3..2 transfer type, bit 4 auto-initialise,
// bit 5 address decrement, bits 7..6 mode (3 = cascade).
constexpr uint8_t MODE_AUTO_INIT = 0x10;
constexpr uint8_t MODE_DECREMENT = 0x20;
constexpr uint8_t MODE_CASCADE = 0xC0;
enum TransferType : uint8_t { VERIFY = 0, WRITE = 1, READ = 2 };
constexpr uint8_t COMMAND_DISABLE = 0x04;
constexpr size_t CHUNK_BYTES = 4096;

// Page register port of each channel; the other ports of 81h-8Fh are plain storage on an AT.
constexpr uint16_t PAGE_PORT[DMA_CHANNELS] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

struct DmaChannel {
  uint16_t baseAddress = 0;
  uint16_t address = 0;
  uint16_t baseCount = 0;
  uint16_t count = 0;      // units still to move, minus one
  uint8_t page = 0;
  uint8_t mode = 0;
  bool masked = true;
  bool requested = false;  // the device's DREQ
  DmaDevice device;
  TimeNs unit_ns = 0;
  TimeNs last_ns = 0;      // when the last unit moved (or pacing began)
  int event = NO_EVENT;
  bool settling = false;
};

struct DmaController {
  bool flipFlop = false;   // false: the next address or count byte is the low one
  uint8_t command = 0;
  uint8_t terminalCounts = 0; // status bits 3..0, cleared when the status is read
};

struct Dma {
  std::array<DmaChannel, DMA_CHANNELS> channels;
  std::array<DmaController, 2> controllers;
  std::array<uint8_t, 16> pageStorage{};
};

Dma g_dma;

bool wordChannel(int i) { return i >= 4; }
DmaController& controllerOf(int i) { return g_dma.controllers[i >> 2]; }
uint8_t transferType(const DmaChannel& c) { return (c.mode >> 2) & 3; }

bool active(int i) {
  const DmaChannel& c = g_dma.channels[i];
  return c.requested && !c.masked && (c.mode & MODE_CASCADE) != MODE_CASCADE && transferType(c) != 3 &&
         !(controllerOf(i).command & COMMAND_DISABLE) && c.unit_ns > 0;
}

// [transfers]

uint32_t physicalOf(int i, uint32_t address) {
  const DmaChannel& c = g_dma.channels[i];
  if (wordChannel(i)) return (uint32_t{c.page & 0xFEu} << 16) | (address << 1);
  return (uint32_t{c.page} << 16) | address;
}

uint8_t memoryRead(uint32_t physical) { return physical < ARENA_BYTES ? arena()[physical] : 0xFF; }
void memoryWrite(uint32_t physical, uint8_t value) {
  if (physical < ARENA_BYTES) arena()[physical] = value;
}

// Moves `units` units, in runs that stay inside the counter's block.
void moveUnits(int i, uint32_t units) {
  DmaChannel& c = g_dma.channels[i];
  uint32_t unitBytes = wordChannel(i) ? 2 : 1;
  bool down = c.mode & MODE_DECREMENT;
  std::array<uint8_t, CHUNK_BYTES> buffer;
  while (units > 0) {
    uint32_t room = down ? uint32_t{c.address} + 1 : 0x10000u - c.address;
    uint32_t run = std::min({units, room, static_cast<uint32_t>(CHUNK_BYTES / unitBytes)});
    uint32_t bytes = run * unitBytes;
    uint8_t type = transferType(c);
    // A device with nothing to give leaves the data bus floating: memory reads FFh there.
    if (type == WRITE && c.device.give) c.device.give(c.device.device, buffer.data(), bytes);
    else if (type == WRITE) std::fill_n(buffer.begin(), bytes, uint8_t{0xFF});
    for (uint32_t u = 0; u < run; ++u) {
      uint32_t address = down ? c.address - u : c.address + u;
      for (uint32_t b = 0; b < unitBytes; ++b) {
        uint32_t physical = physicalOf(i, address) + b;
        if (type == READ) buffer[u * unitBytes + b] = memoryRead(physical);
        if (type == WRITE) memoryWrite(physical, buffer[u * unitBytes + b]);
      }
    }
    if (type == READ && c.device.take) c.device.take(c.device.device, buffer.data(), bytes);
    c.address = static_cast<uint16_t>(down ? c.address - run : c.address + run);
    c.count = static_cast<uint16_t>(c.count - run);
    units -= run;
  }
}

void onTerminalCountEvent(void* data);

void reschedule(int i) {
  DmaChannel& c = g_dma.channels[i];
  cancelEvent(c.event);
  c.event = NO_EVENT;
  if (!active(i)) return;
  TimeNs at = c.last_ns + (TimeNs{c.count} + 1) * c.unit_ns;
  c.event = scheduleEvent(at, onTerminalCountEvent, &g_dma.channels[i]);
}

void settle(int i) {
  DmaChannel& c = g_dma.channels[i];
  if (c.settling || !active(i)) return;
  c.settling = true;
  TimeNs now = machineTime();
  while (active(i)) {
    uint64_t due = static_cast<uint64_t>((now - c.last_ns) / c.unit_ns);
    if (due == 0) break;
    uint32_t remaining = uint32_t{c.count} + 1;
    uint32_t units = static_cast<uint32_t>(std::min<uint64_t>(due, remaining));
    moveUnits(i, units);
    c.last_ns += TimeNs{units} * c.unit_ns;
    if (units < remaining) break;
    controllerOf(i).terminalCounts |= static_cast<uint8_t>(1 << (i & 3));
    if (c.mode & MODE_AUTO_INIT) {
      c.address = c.baseAddress;
      c.count = c.baseCount;
    } else {
      c.masked = true; // the 8237A sets the mask bit at terminal count without auto-initialise
    }
    if (c.device.terminalCount) c.device.terminalCount(c.device.device);
  }
  c.settling = false;
  reschedule(i);
}

void onTerminalCountEvent(void* data) {
  int i = static_cast<int>(static_cast<DmaChannel*>(data) - g_dma.channels.data());
  g_dma.channels[i].event = NO_EVENT;
  settle(i);
}

// Every change to a channel: what was due moves under the old settings, and a channel that has
// just become active starts its pace now.
template <typename Change>
void changeChannel(int i, Change change) {
  settle(i);
  bool was = active(i);
  change(g_dma.channels[i]);
  if (active(i) && !was) g_dma.channels[i].last_ns = machineTime();
  reschedule(i);
}

// [ports]

int channelOfRegisterPort(uint16_t port) { return port < 0xC0 ? port >> 1 : 4 + ((port - 0xC0) >> 2); }
bool countPort(uint16_t port) { return port < 0xC0 ? (port & 1) : ((port - 0xC0) >> 1) & 1; }

uint8_t flipFlopByte(DmaController& ctl, uint16_t value) {
  uint8_t byte = ctl.flipFlop ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
  ctl.flipFlop = !ctl.flipFlop;
  return byte;
}

void writeAddressOrCount(void*, uint16_t port, uint8_t value) {
  int i = channelOfRegisterPort(port);
  DmaController& ctl = controllerOf(i);
  bool high = ctl.flipFlop;
  ctl.flipFlop = !ctl.flipFlop;
  bool isCount = countPort(port);
  changeChannel(i, [&](DmaChannel& c) {
    uint16_t& base = isCount ? c.baseCount : c.baseAddress;
    base = high ? static_cast<uint16_t>((base & 0x00FF) | (value << 8)) : static_cast<uint16_t>((base & 0xFF00) | value);
    (isCount ? c.count : c.address) = base;
  });
}

uint8_t readAddressOrCount(void*, uint16_t port) {
  int i = channelOfRegisterPort(port);
  settle(i);
  const DmaChannel& c = g_dma.channels[i];
  return flipFlopByte(controllerOf(i), countPort(port) ? c.count : c.address);
}

void writePage(void*, uint16_t port, uint8_t value) {
  g_dma.pageStorage[port & 15] = value;
  for (int i = 0; i < DMA_CHANNELS; ++i) {
    if (PAGE_PORT[i] == port) changeChannel(i, [&](DmaChannel& c) { c.page = value; });
  }
}

uint8_t readPage(void*, uint16_t port) { return g_dma.pageStorage[port & 15]; }

void settleController(int controller) {
  for (int i = 4 * controller; i < 4 * controller + 4; ++i) settle(i);
}

void setMask(int i, bool masked) {
  changeChannel(i, [&](DmaChannel& c) { c.masked = masked; });
}

// Control registers, numbered as on the first controller (08h-0Fh); the second has them at
// D0h-DEh, two ports apart.
void writeControl(int controller, int reg, uint8_t value) {
  DmaController& ctl = g_dma.controllers[controller];
  int first = 4 * controller;
  switch (reg) {
  case 0x8:
    settleController(controller);
    ctl.command = value;
    for (int i = first; i < first + 4; ++i) changeChannel(i, [](DmaChannel&) {});
    return;
  case 0xA: setMask(first + (value & 3), value & 0x04); return;
  case 0xB: changeChannel(first + (value & 3), [&](DmaChannel& c) { c.mode = value; }); return;
  case 0xC: ctl.flipFlop = false; return;
  case 0xD: // master clear
    settleController(controller);
    ctl = DmaController{};
    for (int i = first; i < first + 4; ++i) setMask(i, true);
    return;
  case 0xE:
    for (int i = first; i < first + 4; ++i) setMask(i, false);
    return;
  case 0xF:
    for (int i = first; i < first + 4; ++i) setMask(i, value & (1 << (i - first)));
    return;
  default: return; // 09h, the software request, serves memory-to-memory transfers only
  }
}

uint8_t readControl(int controller, int reg) {
  DmaController& ctl = g_dma.controllers[controller];
  int first = 4 * controller;
  if (reg == 0x8) {
    settleController(controller);
    uint8_t status = ctl.terminalCounts;
    for (int i = first; i < first + 4; ++i) {
      if (g_dma.channels[i].requested) status |= static_cast<uint8_t>(0x10 << (i - first));
    }
    ctl.terminalCounts = 0;
    return status;
  }
  if (reg == 0xF) {
    uint8_t masks = 0xF0;
    for (int i = first; i < first + 4; ++i) masks |= g_dma.channels[i].masked ? static_cast<uint8_t>(1 << (i - first)) : 0;
    return masks;
  }
  return reg == 0xD ? 0 : 0xFF; // the temporary register holds nothing outside memory-to-memory
}

void writeControl1(void*, uint16_t port, uint8_t value) { writeControl(0, port & 0xF, value); }
uint8_t readControl1(void*, uint16_t port) { return readControl(0, port & 0xF); }
void writeControl2(void*, uint16_t port, uint8_t value) { writeControl(1, 0x8 + ((port - 0xD0) >> 1), value); }
uint8_t readControl2(void*, uint16_t port) { return readControl(1, 0x8 + ((port - 0xD0) >> 1)); }

} // namespace

void dma8237Init() {
  g_dma = Dma{};
  g_dma.channels[4].mode = MODE_CASCADE;
  g_dma.channels[4].masked = false;
  for (uint16_t port = 0x00; port <= 0x07; ++port) claimPort(port, readAddressOrCount, writeAddressOrCount);
  for (uint16_t port = 0x08; port <= 0x0F; ++port) claimPort(port, readControl1, writeControl1);
  for (uint16_t port = 0xC0; port <= 0xCE; port += 2) claimPort(port, readAddressOrCount, writeAddressOrCount);
  for (uint16_t port = 0xD0; port <= 0xDE; port += 2) claimPort(port, readControl2, writeControl2);
  for (uint16_t port = 0x81; port <= 0x8F; ++port) claimPort(port, readPage, writePage);
}

void dma8237Request(int channel, const DmaDevice& device, TimeNs unit_ns) {
  if (channel < 0 || channel >= DMA_CHANNELS) return;
  changeChannel(channel, [&](DmaChannel& c) {
    c.requested = true;
    c.device = device;
    c.unit_ns = unit_ns;
  });
}

void dma8237Release(int channel) {
  if (channel < 0 || channel >= DMA_CHANNELS) return;
  changeChannel(channel, [](DmaChannel& c) { c.requested = false; });
}

void dma8237Settle(int channel) {
  if (channel >= 0 && channel < DMA_CHANNELS) settle(channel);
}

} // namespace pc
