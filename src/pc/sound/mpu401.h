// SPDX-License-Identifier: GPL-2.0-or-later
// The MPU-401 at its base port (data, read and write) and base + 1 (status read, command write),
// in the two modes a DOS program meets: the intelligent mode it powers up in, which answers every
// command with the acknowledge byte, and UART mode, where every data byte goes out on the MIDI
// cable at the cable's pace.
#pragma once
#include <cstdint>

namespace pc {

// Status bits (MPU-401 technical reference, status port): DRR set while the interface cannot take
// a byte, DSR clear while a byte waits at the data port.
constexpr uint8_t MPU_STATUS_DRR = 0x40;
constexpr uint8_t MPU_STATUS_DSR = 0x80;

constexpr uint8_t MPU_ACKNOWLEDGE = 0xFE;

// Called from buildMachine when the machine has the interface, after the MIDI cable is in place.
void mpu401Init(uint16_t basePort);
// Called from buildMachine before the cards: no interface until mpu401Init.
void mpu401Reset();

// A byte has started to arrive on the interface's MIDI IN: in UART mode it waits at the data port
// once it is all there (bytes that come together follow one another at the cable's pace); in the
// intelligent mode, or with no interface, it is lost. A byte that finds the buffer full is lost.
void mpu401Receive(uint8_t byte);

} // namespace pc
