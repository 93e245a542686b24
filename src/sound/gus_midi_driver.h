// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound's MIDI port (device 3): one byte at a time, paced by the port's transmit interrupt.
#pragma once
#include <cstdint>

// Set by the writer when a byte goes out, cleared by the transmit interrupt.
extern volatile uint8_t gusMidiTxBusy;

// The most MIDI status reads a write waits for the previous byte's transmit interrupt: about
// three byte times on the ISA bus. A port whose interrupt does not come loses the byte.
constexpr uint32_t GUS_MIDI_WAIT_READS = 1000;

// Resets the port and leaves its interrupts off, or its receive and transmit interrupts on.
void gusMidiReset(bool interruptsOn);
void gusMidiWrite(uint8_t byte);

// Called by the card's dispatcher: interrupt status bit 0 and bit 1.
void gusMidiTransmitHandler();
void gusMidiReceiveHandler();
