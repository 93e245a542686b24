// SPDX-License-Identifier: GPL-2.0-or-later
// The Gravis UltraSound's GF1 as the program reaches it: register and card-memory access, the
// settling pause, the resets, the active voices and their output rate, the IRQ and DMA latches, and
// the interrupt dispatcher that hands each of the card's events to its owner.
//
// The dispatcher may strike between a register selection of the main flow and the access that
// follows it; it puts back the voice and register selection it found, so main-flow sequences need
// no interrupt lock.
#pragma once
#include <cstdint>

#include "pc/registers.h"

// Ports, relative to gusPort.
constexpr uint16_t GUS_MIX_CONTROL = 0x000;
constexpr uint16_t GUS_IRQ_STATUS = 0x006;
constexpr uint16_t GUS_LATCH = 0x00B;
constexpr uint16_t GUS_REGISTER_CONTROL = 0x00F;
constexpr uint16_t GUS_MIDI_CONTROL = 0x100; // status when read
constexpr uint16_t GUS_MIDI_DATA = 0x101;
constexpr uint16_t GUS_VOICE_SELECT = 0x102;
constexpr uint16_t GUS_REGISTER_SELECT = 0x103;
constexpr uint16_t GUS_DATA_16 = 0x104;
constexpr uint16_t GUS_DATA_8 = 0x105;
constexpr uint16_t GUS_DRAM_DATA = 0x107;

// Registers; voice registers act on the selected voice and read back with bit 7 added.
constexpr uint8_t GUS_VOICE_CONTROL = 0x00;
constexpr uint8_t GUS_FREQUENCY = 0x01;
constexpr uint8_t GUS_LOOP_START = 0x02; // high part; low part at 0x03
constexpr uint8_t GUS_LOOP_END = 0x04;   // high part; low part at 0x05
constexpr uint8_t GUS_RAMP_RATE = 0x06;
constexpr uint8_t GUS_RAMP_START = 0x07;
constexpr uint8_t GUS_RAMP_END = 0x08;
constexpr uint8_t GUS_CURRENT_VOLUME = 0x09;
constexpr uint8_t GUS_CURRENT_ADDRESS = 0x0A; // high part; low part at 0x0B
constexpr uint8_t GUS_PAN = 0x0C;
constexpr uint8_t GUS_RAMP_CONTROL = 0x0D;
constexpr uint8_t GUS_ACTIVE_VOICES = 0x0E;
constexpr uint8_t GUS_DMA_CONTROL = 0x41;
constexpr uint8_t GUS_DMA_ADDRESS = 0x42;
constexpr uint8_t GUS_DRAM_ADDRESS_LOW = 0x43;
constexpr uint8_t GUS_DRAM_ADDRESS_HIGH = 0x44;
constexpr uint8_t GUS_TIMER_CONTROL = 0x45;
constexpr uint8_t GUS_SAMPLING_CONTROL = 0x49;
constexpr uint8_t GUS_RESET = 0x4C;
constexpr uint8_t GUS_VOICE_IRQ_SOURCE = 0x8F;
constexpr uint8_t GUS_READ = 0x80;

// Output rate for 14..32 active voices: 617,400 / n Hz.
extern const uint16_t GUS_OUTPUT_RATES[19];
// Latch codes by interrupt line 0..15 and by DMA channel 0..7; 0 leaves a line or channel unrouted.
extern const uint8_t IRQ_LATCH_CODES[16];
extern const uint8_t DMA_LATCH_CODES[8];

// Bit 0 line input off, bit 1 line output off, bit 3 latches on, bit 6 IRQ latch selected.
extern uint8_t mixImage;
extern uint8_t activeVoices;
// Set by the dispatcher when a DMA transfer into card memory has ended.
extern volatile uint8_t dmaDone;

void gusDelay();
void gusSelectVoice(uint8_t voice);
void gusWrite8(uint8_t reg, uint8_t value);
void gusWrite16(uint8_t reg, uint16_t value);
uint8_t gusRead8(uint8_t reg);
uint16_t gusRead16(uint8_t reg);
// The registers the card must be given twice, a settling pause between.
void gusWriteTwice8(uint8_t reg, uint8_t value);
void gusWriteTwice16(uint8_t reg, uint16_t value);
// A card-memory address into a register pair: (a >> 7) & 1FFFh high, (a & 7Fh) << 9 low.
void gusWriteAddress(uint8_t highRegister, uint32_t address);
void gusWriteAddressTwice(uint8_t highRegister, uint32_t address);
void gusPoke(uint32_t address, uint8_t value);
uint8_t gusPeek(uint32_t address);
// The card's memory in bytes, 256 KB to 1 MB, found by writing each 256 KB bank and reading back.
uint32_t gusMemoryBytes();

void gusReset();
void gusFullReset();
void gusSetActiveVoices(uint8_t voices);
uint16_t gusOutputRate();
void gusSetLatches();
void writeMixImage();

// Installs `handler` on interrupt line 0..15, unmasks the line and returns what the vector held.
Vector hookIrq(uint8_t line, InterruptHandler handler);
void unhookIrq(uint8_t line, Vector previous);

// The dispatcher on the wave and MIDI lines.
void gusInterrupt(Registers& regs);
