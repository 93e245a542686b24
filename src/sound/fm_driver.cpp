// SPDX-License-Identifier: GPL-2.0-or-later
// Register layout from the YM3812 application manual: 20h-35h character, 40h-55h levels, 60h-75h
// attack and decay, 80h-95h sustain and release, A0h-A8h F-number low, B0h-B8h key-on, block and
// F-number high, C0h-C8h feedback and connection, E0h-F5h wave select.
#include "sound/fm_driver.h"

#include <cstring>

#include "pc/pc.h"

namespace {

constexpr uint16_t FM_DATA_PORT = FM_PORT + 1;
// The chip needs 3.3 us after an address write and 23 us after a data write; every driver of the
// card waits the same way, by reading the status port.
constexpr int SETTLE_READS = 20;
constexpr uint8_t KEY_ON = 0x20;

// Operator offset of the modulator of chip channel c; its carrier is 3 above.
uint8_t operatorOffset(uint8_t c) { return static_cast<uint8_t>((c / 3) * 8 + c % 3); }

// B0h value of a note with key-on clear: F-number bits 8-9 in bits 0-1, block in bits 2-4.
uint8_t blockAndFnumberHigh(uint8_t note) {
  uint8_t step = static_cast<uint8_t>((note - FM_LOWEST_NOTE) & 127);
  uint8_t block = step / 12;
  uint16_t fnumber = FM_FNUMBERS[step % 12];
  return static_cast<uint8_t>(((fnumber >> 8) | (block << 2)) & ~KEY_ON);
}

} // namespace

const uint16_t FM_FNUMBERS[12] = {365, 387, 410, 435, 460, 488, 517, 547, 580, 615, 651, 690};

FmInstrument* fmInstruments;
uint8_t fmInstrumentCount;
uint8_t fmProgram[16];
uint8_t fmNextVoice;
uint8_t fmVoiceOf[16][128];
uint8_t fmVoiceB0[FM_VOICES];

void fmWrite(uint8_t reg, uint8_t value) {
  outPort8(FM_PORT, reg);
  for (int i = 0; i < SETTLE_READS; ++i) inPort8(FM_PORT);
  outPort8(FM_DATA_PORT, value);
  for (int i = 0; i < SETTLE_READS; ++i) inPort8(FM_PORT);
}

void fmInit() {
  // Register 01h bit 5 stays clear, so the chip keeps to sine waves whatever an instrument's wave
  // select says.
  fmWrite(0x01, 0);
  for (uint8_t c = 0; c < FM_VOICES; ++c) fmWrite(static_cast<uint8_t>(0xB0 + c), 0);
}

uint8_t addFmInstrument(FmInstrument* slots, uint8_t count, const uint8_t* content, uint32_t length) {
  if (content == nullptr || length != SBI_SIZE) return count;
  std::memcpy(&slots[count], content, SBI_SIZE);
  return static_cast<uint8_t>(count + 1);
}

void registerFmInstruments(FmInstrument* slots, uint8_t count) {
  fmInstruments = slots;
  fmInstrumentCount = count;
  std::memset(fmProgram, 0, sizeof fmProgram);
  fmNextVoice = 0;
  std::memset(fmVoiceOf, 0, sizeof fmVoiceOf);
  std::memset(fmVoiceB0, 0, sizeof fmVoiceB0);
  fmInit();
}

void fmLoadInstrument(uint8_t c, const FmInstrument& instrument) {
  uint8_t op = operatorOffset(c);
  fmWrite(static_cast<uint8_t>(0x20 + op), instrument.modulatorCharacter);
  fmWrite(static_cast<uint8_t>(0x23 + op), instrument.carrierCharacter);
  fmWrite(static_cast<uint8_t>(0x40 + op), instrument.modulatorLevel);
  fmWrite(static_cast<uint8_t>(0x43 + op), instrument.carrierLevel);
  fmWrite(static_cast<uint8_t>(0x60 + op), instrument.modulatorAttackDecay);
  fmWrite(static_cast<uint8_t>(0x63 + op), instrument.carrierAttackDecay);
  fmWrite(static_cast<uint8_t>(0x80 + op), instrument.modulatorSustainRelease);
  fmWrite(static_cast<uint8_t>(0x83 + op), instrument.carrierSustainRelease);
  fmWrite(static_cast<uint8_t>(0xE0 + op), instrument.modulatorWaveSelect);
  fmWrite(static_cast<uint8_t>(0xE3 + op), instrument.carrierWaveSelect);
  fmWrite(static_cast<uint8_t>(0xC0 + c), instrument.feedbackConnection);
}

void fmNoteOn(uint8_t channel, uint8_t note, uint8_t) {
  // Velocity is not used: every note plays at the instrument's own levels.
  if (note < FM_LOWEST_NOTE || note > FM_HIGHEST_NOTE) return;
  // Before registration there are no slots to read an instrument from.
  if (fmInstruments == nullptr) return;
  const FmInstrument& instrument = fmInstruments[fmProgram[channel & 15]];
  uint8_t c = fmNextVoice;
  fmLoadInstrument(c, instrument);
  fmVoiceOf[channel & 15][note & 127] = c;
  uint16_t fnumber = FM_FNUMBERS[(note - FM_LOWEST_NOTE) % 12];
  fmWrite(static_cast<uint8_t>(0xA0 + c), static_cast<uint8_t>(fnumber & 0xFF));
  fmVoiceB0[c] = blockAndFnumberHigh(note);
  fmWrite(static_cast<uint8_t>(0xB0 + c), fmVoiceB0[c] | KEY_ON);
  fmNextVoice = static_cast<uint8_t>((c + 1) % FM_VOICES);
}

void fmNoteOff(uint8_t channel, uint8_t note) {
  // The same B0h value as the note-on with key-on clear, so the pitch holds through the release.
  uint8_t c = fmVoiceOf[channel & 15][note & 127];
  fmWrite(static_cast<uint8_t>(0xB0 + c), blockAndFnumberHigh(note));
}

void fmAllVoicesOff() {
  for (uint8_t c = 0; c < FM_VOICES; ++c) fmWrite(static_cast<uint8_t>(0xB0 + c), fmVoiceB0[c]);
}

void fmProgramChange(uint8_t channel, uint8_t program) {
  if (fmInstrumentCount == 0) return;
  fmProgram[channel & 15] = static_cast<uint8_t>((program & 127) % fmInstrumentCount);
}
