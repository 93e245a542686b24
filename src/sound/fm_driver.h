// SPDX-License-Identifier: GPL-2.0-or-later
// The FM synthesizer: the Yamaha OPL2 at 388h, its nine melodic channels taken in turn, playing
// the instruments of SBI files; a program change picks, per MIDI channel, which instrument plays.
#pragma once
#include <cstdint>

constexpr uint16_t FM_PORT = 0x388; // address write and status read; data write at 389h
constexpr int FM_VOICES = 9;
constexpr uint8_t FM_LOWEST_NOTE = 13;
constexpr uint8_t FM_HIGHEST_NOTE = 108;
constexpr uint32_t SBI_SIZE = 51;

// The content of an SBI file as it lies on disk. Each operator byte is written as it stands into
// the register named beside it (op is the chip channel's operator offset; the carrier's registers
// are the modulator's plus 3).
struct FmInstrument {
  uint8_t signature[4];       // "SBI" and 1Ah; not checked
  uint8_t name[32];           // not used
  uint8_t modulatorCharacter; // 20h + op: tremolo, vibrato, sustain, key scaling, multiplier
  uint8_t carrierCharacter;
  uint8_t modulatorLevel;     // 40h + op: key-scale level, total level
  uint8_t carrierLevel;
  uint8_t modulatorAttackDecay; // 60h + op
  uint8_t carrierAttackDecay;
  uint8_t modulatorSustainRelease; // 80h + op
  uint8_t carrierSustainRelease;
  uint8_t modulatorWaveSelect; // E0h + op
  uint8_t carrierWaveSelect;
  uint8_t feedbackConnection;  // C0h + channel
  uint8_t reserved[4];
};
static_assert(sizeof(FmInstrument) == SBI_SIZE);

// F-numbers of the twelve semitones of block 0 (notes 13..24), for the chip's sample rate of
// 49,716 Hz (its 3.579545 MHz clock divided by 72).
extern const uint16_t FM_FNUMBERS[12];

// Driver state, all zero at start.
extern FmInstrument* fmInstruments; // the instrument slots; null until registered
extern uint8_t fmInstrumentCount;
extern uint8_t fmProgram[16];       // instrument slot by MIDI channel
extern uint8_t fmNextVoice;         // the chip channel the next note takes
extern uint8_t fmVoiceOf[16][128];  // the chip channel last started for each MIDI channel and note
extern uint8_t fmVoiceB0[FM_VOICES];      // the block and F-number bits last given to each chip channel

void fmWrite(uint8_t reg, uint8_t value);
// Register 01h cleared (sine waves only) and every channel keyed off.
void fmInit();
// Start-up's rule for one SBI file: a content of exactly SBI_SIZE bytes goes into the first free
// slot, slots[count]; anything else is skipped. Returns the new count.
uint8_t addFmInstrument(FmInstrument* slots, uint8_t count, const uint8_t* content, uint32_t length);
void registerFmInstruments(FmInstrument* slots, uint8_t count);
void fmLoadInstrument(uint8_t chipChannel, const FmInstrument& instrument);
void fmNoteOn(uint8_t channel, uint8_t note, uint8_t velocity);
void fmNoteOff(uint8_t channel, uint8_t note);
void fmProgramChange(uint8_t channel, uint8_t program);
// Keys off every chip channel, keeping its pitch: also the voices that a note started twice left
// without a note-off of their own.
void fmAllVoicesOff();
