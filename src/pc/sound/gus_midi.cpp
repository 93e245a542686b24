// SPDX-License-Identifier: GPL-2.0-or-later
// The card's MIDI port (UltraSound SDK, 2.2-2.4), a 6850 ACIA at 31,250 baud: master reset
// through control bits 1..0, the transmit interrupt through bits 6..5 (01 enables it) and the
// receive interrupt through bit 7. A byte written leaves at once on the MIDI cable and keeps the
// transmitter busy for its 320 us on the wire; a byte written meanwhile waits in the data
// register and follows it.
#include "pc/sound/gus.h"
#include "pc/sound/gus_state.h"
#include "pc/sound/midi_cable.h"
#include "pc/cpu/ports.h"

namespace pc {

namespace {

// Status bits (MC6850 datasheet, "Status Register").
constexpr uint8_t STATUS_RECEIVE_FULL = 0x01;
constexpr uint8_t STATUS_TRANSMIT_EMPTY = 0x02;
constexpr uint8_t STATUS_OVERRUN = 0x20;
constexpr uint8_t STATUS_IRQ = 0x80;
constexpr uint8_t CONTROL_MASTER_RESET = 0x03;

bool heldInReset() { return (g_gus.uart.control & CONTROL_MASTER_RESET) == CONTROL_MASTER_RESET; }

void receive(uint8_t byte) {
  GusUart& u = g_gus.uart;
  if (heldInReset()) return;
  if (u.receiveFull) {
    u.overrun = true; // the byte not yet read stays; this one is lost
  } else {
    u.received = byte;
    u.receiveFull = true;
  }
  gusUpdateInterrupts();
}

void onByteSent(void*);

void startByte(uint8_t byte, TimeNs at_ns) {
  GusUart& u = g_gus.uart;
  u.transmitting = true;
  u.loopedByte = byte;
  u.sentAt_ns = at_ns + MIDI_BYTE_TIME_NS;
  midiCableSend(MidiPort::Gus, byte, at_ns);
  u.event = scheduleEvent(u.sentAt_ns, onByteSent, nullptr);
}

void onByteSent(void*) {
  GusUart& u = g_gus.uart;
  u.event = NO_EVENT;
  u.transmitting = false;
  if (g_gus.mix & GUS_MIX_MIDI_LOOPBACK) receive(u.loopedByte);
  if (u.waiting) {
    u.waiting = false;
    startByte(u.waitingByte, u.sentAt_ns);
  }
  gusUpdateInterrupts();
}

} // namespace

void gusMidiInit() { g_gus.uart = GusUart{}; }

void gusWriteMidiControl(uint8_t value) {
  GusUart& u = g_gus.uart;
  u.control = value;
  if (heldInReset()) {
    cancelEvent(u.event);
    u = GusUart{};
    u.control = value;
  }
  gusUpdateInterrupts();
}

uint8_t gusReadMidiStatus() {
  const GusUart& u = g_gus.uart;
  if (heldInReset()) return 0;
  uint8_t status = 0;
  if (u.receiveFull) status |= STATUS_RECEIVE_FULL;
  if (!u.transmitting && !u.waiting) status |= STATUS_TRANSMIT_EMPTY;
  // The transmitter empties when its byte, and the one waiting behind it, have left.
  if (u.transmitting) portSteadyUntil(u.waiting ? u.sentAt_ns + MIDI_BYTE_TIME_NS : u.sentAt_ns, STATUS_TRANSMIT_EMPTY);
  if (u.overrun) status |= STATUS_OVERRUN;
  if (gusInterruptStatus() & (GUS_IRQ_MIDI_TRANSMIT | GUS_IRQ_MIDI_RECEIVE)) status |= STATUS_IRQ;
  return status;
}

void gusWriteMidiData(uint8_t value) {
  GusUart& u = g_gus.uart;
  if (heldInReset()) return;
  if (!u.transmitting) {
    startByte(value, machineTime());
  } else {
    u.waiting = true; // a third byte before the first is out replaces the second, as on the chip
    u.waitingByte = value;
  }
  gusUpdateInterrupts();
}

uint8_t gusReadMidiData() {
  GusUart& u = g_gus.uart;
  uint8_t byte = u.received;
  u.receiveFull = false;
  u.overrun = false;
  gusUpdateInterrupts();
  return byte;
}

void gusMidiInput(uint8_t byte) {
  if (g_gus.base == 0) return;
  receive(byte);
}

} // namespace pc
