// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound as a DOS program reaches it: register, card-memory and latch access through the
// card's ports only, and a handler that counts the card's interrupts on a vector.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/cpu/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/pc.h"

namespace testing_gus {

constexpr uint16_t BASE = 0x240;

inline void selectVoice(int voice) { outPort8(BASE + 0x102, static_cast<uint8_t>(voice)); }
inline void write8(uint8_t reg, uint8_t value) {
  outPort8(BASE + 0x103, reg);
  outPort8(BASE + 0x105, value);
}
inline void write16(uint8_t reg, uint16_t value) {
  outPort8(BASE + 0x103, reg);
  outPort16(BASE + 0x104, value);
}
inline uint8_t read8(uint8_t reg) {
  outPort8(BASE + 0x103, reg);
  return inPort8(BASE + 0x105);
}
inline uint16_t read16(uint8_t reg) {
  outPort8(BASE + 0x103, reg);
  return inPort16(BASE + 0x104);
}
inline uint8_t status() { return inPort8(BASE + 0x006); }

inline void poke(uint32_t address, uint8_t value) {
  write16(0x43, static_cast<uint16_t>(address));
  write8(0x44, static_cast<uint8_t>(address >> 16));
  outPort8(BASE + 0x107, value);
}
inline uint8_t peek(uint32_t address) {
  write16(0x43, static_cast<uint16_t>(address));
  write8(0x44, static_cast<uint8_t>(address >> 16));
  return inPort8(BASE + 0x107);
}

// An address register pair: high part bits 19..7, low part bits 6..0 in bits 15..9.
inline void writeAddress(uint8_t highReg, uint32_t address) {
  write16(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
  write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
}
inline uint32_t readPosition() {
  uint32_t high = read16(0x8A), low = read16(0x8B);
  return ((high & 0x1FFF) << 7) | (low >> 9);
}

// Running, DAC and interrupts on, line output on, latches enabled.
inline void startCard(int activeVoices = 14) {
  write8(0x4C, 0);
  write8(0x4C, 1);
  write8(0x0E, static_cast<uint8_t>(0xC0 | (activeVoices - 1)));
  write8(0x4C, 7);
  outPort8(BASE, 0x09);
}

// The latch sequence of the SDK: register control 5 and back, the DMA latch, then the IRQ latch.
inline void setLatches(uint8_t irqLatch, uint8_t dmaLatch) {
  disableInterrupts();
  outPort8(BASE + 0x00F, 5);
  outPort8(BASE, 0x09);
  outPort8(BASE + 0x00B, 0);
  outPort8(BASE + 0x00F, 0);
  outPort8(BASE, 0x09);
  outPort8(BASE + 0x00B, static_cast<uint8_t>(dmaLatch | 0x80));
  outPort8(BASE, 0x49);
  outPort8(BASE + 0x00B, irqLatch);
  outPort8(BASE, 0x09);
  outPort8(BASE + 0x00B, dmaLatch);
  outPort8(BASE, 0x49);
  outPort8(BASE + 0x00B, irqLatch);
  outPort8(BASE, 0x09);
  outPort8(BASE + 0x102, 0);
  enableInterrupts();
}

// A voice playing from `start` to `end` (loop start = start) at frequency control `fc`.
inline void playVoice(int voice, uint32_t start, uint32_t end, uint16_t fc, uint8_t control, uint16_t volume = 0xFFF,
                      uint8_t pan = 7) {
  selectVoice(voice);
  write8(0x00, 0x03);
  write16(0x01, fc);
  writeAddress(0x02, start);
  writeAddress(0x04, end);
  writeAddress(0x0A, start);
  write8(0x0C, pan);
  write8(0x0D, 0x03);
  write16(0x09, static_cast<uint16_t>(volume << 4));
  write8(0x00, control);
}

// What a handler on the card's vectors saw: the machine time and interrupt status of each call.
struct Delivery {
  uint8_t vector;
  pc::TimeNs time_ns;
  uint8_t status;
};
inline std::vector<Delivery> g_deliveries;

// Reads the status once, acknowledges what it names (voice sources, DMA, MIDI receive, the
// MIDI transmit interrupt turned off) and ends the interrupt on both controllers.
template <uint8_t VECTOR>
void cardHandler(Registers&) {
  uint8_t s = status();
  g_deliveries.push_back({VECTOR, pc::machineTime(), s});
  if (s & 0x60) {
    while ((read8(0x8F) & 0xC0) != 0xC0) {
    }
  }
  if (s & 0x80) {
    read8(0x41);
    read8(0x49);
  }
  if (s & 0x02) inPort8(BASE + 0x101);
  if (s & 0x01) outPort8(BASE + 0x100, 0xC0);
  if (s & 0x0C) {
    uint8_t timers = read8(0x45);
    write8(0x45, 0);
    write8(0x45, timers);
  }
  outPort8(0x20, 0x20);
  outPort8(0xA0, 0x20);
}

// Unmasks `line` and puts the counting handler on its vector.
template <int LINE>
void hookLine() {
  constexpr uint8_t vector = LINE < 8 ? 8 + LINE : 0x68 + LINE;
  pc::setVector(vector, Vector{cardHandler<vector>});
  uint16_t port = LINE < 8 ? 0x21 : 0xA1;
  outPort8(port, static_cast<uint8_t>(inPort8(port) & ~(1 << (LINE & 7))));
  if (LINE >= 8) outPort8(0x21, static_cast<uint8_t>(inPort8(0x21) & ~0x04));
}

} // namespace testing_gus
