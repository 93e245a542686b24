// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/gus_midi_driver.h"

#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/gus_card.h"

volatile uint8_t gusMidiTxBusy = 0;

namespace {

constexpr uint8_t MIDI_MASTER_RESET = 0x03;
constexpr uint8_t MIDI_RUN_QUIET = 0x40;
constexpr uint8_t MIDI_RUN_BOTH_INTERRUPTS = 0xA0;
constexpr uint8_t MIDI_RUN_RECEIVE_INTERRUPT = 0xC0;

void writeControl(uint8_t value) { outPort8(gusPort + GUS_MIDI_CONTROL, value); }

} // namespace

void gusMidiReset(bool interruptsOn) {
  writeControl(MIDI_MASTER_RESET);
  gusDelay();
  gusDelay();
  writeControl(interruptsOn ? MIDI_RUN_BOTH_INTERRUPTS : MIDI_RUN_QUIET);
}

void gusMidiWrite(uint8_t byte) {
  // The status reads are the pause; each is a point where the transmit interrupt can come in.
  for (uint32_t reads = 0; gusMidiTxBusy; ++reads) {
    if (reads == GUS_MIDI_WAIT_READS) return;
    inPort8(gusPort + GUS_MIDI_CONTROL);
  }
  // The flag is up before the byte goes, so its transmit interrupt always finds it set.
  disableInterrupts();
  gusMidiTxBusy = 1;
  writeControl(MIDI_RUN_BOTH_INTERRUPTS);
  outPort8(gusPort + GUS_MIDI_DATA, byte);
  enableInterrupts();
}

void gusMidiTransmitHandler() {
  inPort8(gusPort + GUS_MIDI_CONTROL);
  writeControl(MIDI_RUN_RECEIVE_INTERRUPT);
  gusMidiTxBusy = 0;
}

void gusMidiReceiveHandler() {
  inPort8(gusPort + GUS_MIDI_CONTROL);
  inPort8(gusPort + GUS_MIDI_DATA);
}
