// SPDX-License-Identifier: GPL-2.0-or-later
// 8259A programmable interrupt controller, as far as a real-mode PC program uses it:
// the mask register (OCW1), non-specific and specific end of interrupt (OCW2), the IRR / ISR read
// select (OCW3), and the initialisation words that set the vector base.
#include "pc/cpu/pic.h"

#include <array>
#include <cstdint>

#include "pc/cpu/cpu.h"
#include "pc/cpu/ports.h"

namespace pc {

namespace {

struct Pic {
  uint8_t irr = 0; // requests latched
  uint8_t isr = 0; // in service
  uint8_t imr = 0; // masked
  uint8_t vectorBase = 0;
  bool readIsr = false;
  int initStep = 0; // 0: running; 1..3: the ICW expected next
  bool expectIcw4 = false;
};

std::array<Pic, 2> g_pic;

// The highest-priority line (0 first) that is requested, unmasked and not blocked by a line of
// equal or higher priority in service; -1 when none.
int deliverableLine(const Pic& p, uint8_t extraRequests) {
  uint8_t requests = static_cast<uint8_t>((p.irr | extraRequests) & ~p.imr);
  if (requests == 0) return -1; // the common case at a safe point
  for (int line = 0; line < 8; ++line) {
    if (p.isr & (1 << line)) return -1;
    if (requests & (1 << line)) return line;
  }
  return -1;
}

uint8_t slaveCascade() { return deliverableLine(g_pic[1], 0) >= 0 ? 0x04 : 0; }

void endOfInterrupt(Pic& p, uint8_t command) {
  if ((command & 0xE0) == 0x60) { // specific EOI
    p.isr &= static_cast<uint8_t>(~(1 << (command & 7)));
  } else if ((command & 0xE0) == 0x20) { // non-specific: the highest priority in service
    for (int line = 0; line < 8; ++line) {
      if (p.isr & (1 << line)) {
        p.isr &= static_cast<uint8_t>(~(1 << line));
        break;
      }
    }
  }
}

void writeCommand(Pic& p, uint8_t value) {
  if (value & 0x10) { // ICW1
    p.imr = 0;
    p.isr = 0;
    p.irr = 0;
    p.initStep = 1;
    p.expectIcw4 = value & 0x01;
    return;
  }
  if (value & 0x08) { // OCW3
    if (value & 0x02) p.readIsr = value & 0x01;
    return;
  }
  endOfInterrupt(p, value); // OCW2
  requestAttention();
}

void writeData(Pic& p, uint8_t value) {
  switch (p.initStep) {
  case 1:
    p.vectorBase = value & 0xF8;
    p.initStep = 2;
    return;
  case 2: p.initStep = p.expectIcw4 ? 3 : 0; return;
  case 3: p.initStep = 0; return;
  default:
    p.imr = value;
    requestAttention();
    return;
  }
}

uint8_t readCommand(Pic& p) { return p.readIsr ? p.isr : p.irr; }

uint8_t read20(void*, uint16_t) { return readCommand(g_pic[0]); }
uint8_t read21(void*, uint16_t) { return g_pic[0].imr; }
uint8_t readA0(void*, uint16_t) { return readCommand(g_pic[1]); }
uint8_t readA1(void*, uint16_t) { return g_pic[1].imr; }
void write20(void*, uint16_t, uint8_t v) { writeCommand(g_pic[0], v); }
void write21(void*, uint16_t, uint8_t v) { writeData(g_pic[0], v); }
void writeA0(void*, uint16_t, uint8_t v) { writeCommand(g_pic[1], v); }
void writeA1(void*, uint16_t, uint8_t v) { writeData(g_pic[1], v); }

} // namespace

void picInit() {
  g_pic = {};
  g_pic[0].vectorBase = 0x08;
  g_pic[1].vectorBase = 0x70;
  // The BIOS leaves the lines of absent devices masked; what a program unmasks is its business.
  g_pic[0].imr = 0xB8; // timer, keyboard, cascade, line 6 (floppy) open
  g_pic[1].imr = 0x8D;
  claimPort(0x20, read20, write20);
  claimPort(0x21, read21, write21);
  claimPort(0xA0, readA0, writeA0);
  claimPort(0xA1, readA1, writeA1);
}

void raiseIrq(int line) {
  if (line < 0 || line > 15) return;
  Pic& p = g_pic[line >> 3];
  p.irr |= static_cast<uint8_t>(1 << (line & 7));
  requestAttention();
}

void lowerIrq(int line) {
  if (line < 0 || line > 15) return;
  g_pic[line >> 3].irr &= static_cast<uint8_t>(~(1 << (line & 7)));
}

bool picPending() { return deliverableLine(g_pic[0], slaveCascade()) >= 0; }

int picAcknowledge() {
  int line = deliverableLine(g_pic[0], slaveCascade());
  if (line < 0) return -1;
  Pic& master = g_pic[0];
  master.isr |= static_cast<uint8_t>(1 << line);
  master.irr &= static_cast<uint8_t>(~(1 << line));
  if (line != 2) return master.vectorBase + line;
  Pic& slave = g_pic[1];
  int slaveLine = deliverableLine(slave, 0);
  slave.isr |= static_cast<uint8_t>(1 << slaveLine);
  slave.irr &= static_cast<uint8_t>(~(1 << slaveLine));
  return slave.vectorBase + slaveLine;
}

unsigned picInService(int controller) { return g_pic[controller & 1].isr; }
unsigned picMask(int controller) { return g_pic[controller & 1].imr; }

} // namespace pc
