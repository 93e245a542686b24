// SPDX-License-Identifier: GPL-2.0-or-later
// What a MIDI keyboard plays into the MPU-401's MIDI IN, read from its data port in UART mode while
// the status port's bit 7 is clear, and turned into key presses and releases (running status,
// note-on with velocity 0 as a release; everything else is passed over).
#pragma once
#include <cstdint>

struct MidiKeyEvent {
  bool down;
  uint8_t note;
  uint8_t velocity;
};

// Starts taking what comes in, throwing away what waited; from now on the driver's writes keep
// what they find waiting instead of emptying the port.
void mpuInputOpen();
void mpuInputClose();
bool mpuInputIsOpen();

// Moves every byte waiting at the data port into the input's own buffer.
void mpuInputTake();

// The next key pressed or released, false when none has come.
bool mpuInputKey(MidiKeyEvent& event);
