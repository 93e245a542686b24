// SPDX-License-Identifier: GPL-2.0-or-later
// The PC interface: everything the program may use of the machine beneath it. The program never
// calls the host; the host never reaches into the program.
#pragma once
#include <cstdint>

#include "pc/registers.h"

// Ports. A port nothing claims reads FFh and drops writes.
uint8_t inPort8(uint16_t port);
void outPort8(uint16_t port, uint8_t value);
uint16_t inPort16(uint16_t port);
void outPort16(uint16_t port, uint16_t value);

// Display memory at A000h, through the VGA's latches and write modes.
uint8_t videoRead(uint16_t offset);
void videoWrite(uint16_t offset, uint8_t value);

// Conventional memory. A far pointer into the arena as a host pointer.
uint8_t* farToHost(FarPointer address);

// The interrupt flag (cli / sti).
void disableInterrupts();
void enableInterrupts();
bool interruptsEnabled();

// Run whatever interrupt vector `number` holds.
void callInterrupt(uint8_t number, Registers& regs);

// hlt: wait until an interrupt has been delivered.
void waitForInterrupt();

// The processor's flags register as the processor class treats it (pushf / popf, pushfd / popfd).
// Bit 9 is the interrupt flag.
void writeFlags16(uint16_t value);
uint16_t readFlags16();
void writeFlags32(uint32_t value);
uint32_t readFlags32();

// The C library's millisecond delay and calendar time, on the machine clock.
void delayMilliseconds(uint32_t ms);
int64_t calendarTime(); // seconds since 1970-01-01 00:00:00, local time of the PC's clock

// Set when the user closed the window or a script said `quit`; the main screen answers it.
bool closeRequested();

// The C library's getenv over the program's DOS environment block; null when not set.
const char* environmentVariable(const char* name);
