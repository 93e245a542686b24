// SPDX-License-Identifier: GPL-2.0-or-later
// The GF1 layer: register access with the selection the dispatcher keeps, card memory, the resets,
// voices and rate, the latches, interrupt hooks and the dispatcher.
#include "sound/gus_card.h"

#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/gus_midi_driver.h"
#include "sound/wave_synth.h"

const uint16_t GUS_OUTPUT_RATES[19] = {44100, 41160, 38587, 36317, 34300, 32494, 30870, 29400, 28063, 26843,
                                       25725, 24696, 23746, 22866, 22050, 21289, 20580, 19916, 19293};
const uint8_t IRQ_LATCH_CODES[16] = {0, 0, 1, 3, 0, 2, 0, 4, 0, 0, 0, 5, 6, 0, 0, 7};
const uint8_t DMA_LATCH_CODES[8] = {0, 1, 0, 2, 0, 3, 4, 5};

uint8_t mixImage = 0x0B;
uint8_t activeVoices = 0;
volatile uint8_t dmaDone = 1;

namespace {

constexpr uint8_t MIX_LINE_OUTPUT_OFF = 0x02;
constexpr uint8_t MIX_LATCHES_ON = 0x08;
constexpr uint8_t MIX_IRQ_LATCH = 0x40;
constexpr uint8_t IRQ_DMA_END = 0x80;
constexpr uint8_t IRQ_VOLUME_RAMP = 0x40;
constexpr uint8_t IRQ_MIDI_RECEIVE = 0x02;
constexpr uint8_t IRQ_MIDI_TRANSMIT = 0x01;
constexpr uint8_t IRQ_TIMER1 = 0x04;
constexpr uint8_t IRQ_TIMER2 = 0x08;
constexpr uint8_t IRQ_WAVE = 0x20;
// Each pass clears at least one of the 32 voices or one of the card's five other sources.
constexpr int DISPATCH_PASS_LIMIT = 64;
constexpr uint8_t DMA_PENDING = 0x40; // of the DMA and sampling control registers, when read
constexpr uint32_t BANK_BYTES = 256 * 1024;

// What the main flow last selected, so that the dispatcher can put it back.
uint8_t selectedVoice;
uint8_t selectedRegister;

void selectRegister(uint8_t reg) {
  selectedRegister = reg;
  outPort8(gusPort + GUS_REGISTER_SELECT, reg);
}

void setDramAddress(uint32_t address) {
  gusWrite16(GUS_DRAM_ADDRESS_LOW, static_cast<uint16_t>(address));
  gusWrite8(GUS_DRAM_ADDRESS_HIGH, static_cast<uint8_t>(address >> 16));
}

void clearPendingInterrupts() {
  inPort8(gusPort + GUS_IRQ_STATUS);
  gusRead8(GUS_DMA_CONTROL);
  gusRead8(GUS_SAMPLING_CONTROL);
  gusRead8(GUS_VOICE_IRQ_SOURCE);
}

void writeLatch(uint8_t value) { outPort8(gusPort + GUS_LATCH, value); }

uint8_t vectorOfLine(uint8_t line) { return line < 8 ? line + 8 : line + 0x68; }

} // namespace

void gusDelay() {
  for (int i = 0; i < 7; ++i) inPort8(gusPort + GUS_DRAM_DATA);
}

void gusSelectVoice(uint8_t voice) {
  selectedVoice = voice;
  outPort8(gusPort + GUS_VOICE_SELECT, voice);
}

void gusWrite8(uint8_t reg, uint8_t value) {
  selectRegister(reg);
  outPort8(gusPort + GUS_DATA_8, value);
}

void gusWrite16(uint8_t reg, uint16_t value) {
  selectRegister(reg);
  outPort16(gusPort + GUS_DATA_16, value);
}

uint8_t gusRead8(uint8_t reg) {
  selectRegister(reg);
  return inPort8(gusPort + GUS_DATA_8);
}

uint16_t gusRead16(uint8_t reg) {
  selectRegister(reg);
  return inPort16(gusPort + GUS_DATA_16);
}

void gusWriteTwice8(uint8_t reg, uint8_t value) {
  gusWrite8(reg, value);
  gusDelay();
  gusWrite8(reg, value);
}

void gusWriteTwice16(uint8_t reg, uint16_t value) {
  gusWrite16(reg, value);
  gusDelay();
  gusWrite16(reg, value);
}

void gusWriteAddress(uint8_t highRegister, uint32_t address) {
  gusWrite16(highRegister, static_cast<uint16_t>((address >> 7) & 0x1FFF));
  gusWrite16(highRegister + 1, static_cast<uint16_t>((address & 0x7F) << 9));
}

void gusWriteAddressTwice(uint8_t highRegister, uint32_t address) {
  gusWriteTwice16(highRegister, static_cast<uint16_t>((address >> 7) & 0x1FFF));
  gusWriteTwice16(highRegister + 1, static_cast<uint16_t>((address & 0x7F) << 9));
}

void gusPoke(uint32_t address, uint8_t value) {
  setDramAddress(address);
  outPort8(gusPort + GUS_DRAM_DATA, value);
}

uint8_t gusPeek(uint32_t address) {
  setDramAddress(address);
  return inPort8(gusPort + GUS_DRAM_DATA);
}

uint32_t gusMemoryBytes() {
  // A missing bank either drops the byte or mirrors an earlier one, which the first bank's marker shows.
  gusPoke(0, 0xAA);
  uint32_t banks = 1;
  for (; banks < 4; ++banks) {
    uint8_t marker = static_cast<uint8_t>(0x55 + banks);
    gusPoke(banks * BANK_BYTES, marker);
    if (gusPeek(banks * BANK_BYTES) != marker || gusPeek(0) != 0xAA) break;
  }
  return banks * BANK_BYTES;
}

void writeMixImage() { outPort8(gusPort + GUS_MIX_CONTROL, mixImage); }

void gusReset() {
  mixImage |= MIX_LINE_OUTPUT_OFF;
  writeMixImage();
  gusWrite8(GUS_RESET, 0);
  for (int i = 0; i < 10; ++i) gusDelay();
  gusWrite8(GUS_RESET, 1);
  for (int i = 0; i < 10; ++i) gusDelay();
}

void gusFullReset() {
  gusReset();
  gusWrite8(GUS_DMA_CONTROL, 0);
  gusWrite8(GUS_TIMER_CONTROL, 0);
  gusWrite8(GUS_SAMPLING_CONTROL, 0);
  clearPendingInterrupts();
  for (uint8_t voice = 0; voice < 32; ++voice) {
    gusSelectVoice(voice);
    gusWriteTwice8(GUS_VOICE_CONTROL, 3);
    gusWriteTwice8(GUS_RAMP_CONTROL, 3);
    gusWriteAddress(GUS_LOOP_START, 0);
    gusWriteAddress(GUS_LOOP_END, 0);
    gusWriteAddressTwice(GUS_CURRENT_ADDRESS, 0);
    gusDelay();
  }
  clearPendingInterrupts();
  gusWrite8(GUS_RESET, 7);
}

void gusSetActiveVoices(uint8_t voices) {
  if (voices < 14) voices = 14;
  if (voices > 32) voices = 32;
  gusWrite8(GUS_ACTIVE_VOICES, static_cast<uint8_t>((voices - 1) | 0xC0));
  activeVoices = voices;
}

uint16_t gusOutputRate() {
  uint8_t voices = activeVoices < 14 ? 14 : activeVoices > 32 ? 32 : activeVoices;
  return GUS_OUTPUT_RATES[voices - 14];
}

void gusSetLatches() {
  uint8_t irqLatch = static_cast<uint8_t>(IRQ_LATCH_CODES[ultrasnd.waveIrq & 15] |
                                          IRQ_LATCH_CODES[ultrasnd.midiIrq & 15] << 3);
  uint8_t playback = DMA_LATCH_CODES[ultrasnd.playbackDma & 7];
  uint8_t dmaLatch = ultrasnd.playbackDma == ultrasnd.recordDma
                         ? static_cast<uint8_t>(playback | 0x40)
                         : static_cast<uint8_t>(playback | DMA_LATCH_CODES[ultrasnd.recordDma & 7] << 3);
  bool wasEnabled = interruptsEnabled();
  disableInterrupts();
  outPort8(gusPort + GUS_REGISTER_CONTROL, 5);
  mixImage &= 0x0F;
  writeMixImage();
  writeLatch(0);
  outPort8(gusPort + GUS_REGISTER_CONTROL, 0);
  mixImage = static_cast<uint8_t>((mixImage | MIX_LATCHES_ON) & ~MIX_IRQ_LATCH);
  writeMixImage();
  writeLatch(dmaLatch | 0x80);
  mixImage |= MIX_IRQ_LATCH;
  writeMixImage();
  writeLatch(irqLatch);
  mixImage &= ~MIX_IRQ_LATCH;
  writeMixImage();
  writeLatch(dmaLatch);
  mixImage |= MIX_IRQ_LATCH;
  writeMixImage();
  writeLatch(irqLatch);
  writeMixImage();
  gusSelectVoice(0);
  if (wasEnabled) enableInterrupts();
}

Vector hookIrq(uint8_t line, InterruptHandler handler) {
  line &= 15;
  bool wasEnabled = interruptsEnabled();
  disableInterrupts();
  uint8_t master = inPort8(0x21), slave = inPort8(0xA1);
  if (line < 8) master &= static_cast<uint8_t>(~(1 << line));
  else slave &= static_cast<uint8_t>(~(1 << (line - 8)));
  outPort8(0x21, master);
  outPort8(0xA1, slave);
  Registers get;
  get.ax = static_cast<uint16_t>(0x3500 | vectorOfLine(line));
  callInterrupt(0x21, get);
  Registers set;
  set.ax = static_cast<uint16_t>(0x2500 | vectorOfLine(line));
  set.vector = Vector{handler};
  callInterrupt(0x21, set);
  if (wasEnabled) enableInterrupts();
  return get.vector;
}

void unhookIrq(uint8_t line, Vector previous) {
  Registers set;
  set.ax = static_cast<uint16_t>(0x2500 | vectorOfLine(line & 15));
  set.vector = previous;
  callInterrupt(0x21, set);
}

void gusInterrupt(Registers&) {
  const uint8_t voice = selectedVoice, reg = selectedRegister;
  // Every pass acknowledges at least one source; a card that keeps answering past this many
  // passes is not answered for ever inside the handler.
  for (int pass = 0; pass < DISPATCH_PASS_LIMIT; ++pass) {
    uint8_t status = inPort8(gusPort + GUS_IRQ_STATUS);
    if (status == 0) break;
    if (status & IRQ_MIDI_TRANSMIT) gusMidiTransmitHandler();
    if (status & IRQ_MIDI_RECEIVE) gusMidiReceiveHandler();
    // Timers this program never starts: turning their interrupts off acknowledges them.
    if (status & (IRQ_TIMER1 | IRQ_TIMER2)) gusWrite8(GUS_TIMER_CONTROL, 0);
    // A wave interrupt shares the voice source register with the ramps: each read takes one voice.
    if (status & (IRQ_VOLUME_RAMP | IRQ_WAVE)) waveRampHandler();
    if (status & IRQ_DMA_END) {
      // The bit stands for the sampling DMA too, which its own register acknowledges.
      if (!(gusRead8(GUS_DMA_CONTROL) & DMA_PENDING)) gusRead8(GUS_SAMPLING_CONTROL);
      dmaDone = 1;
    }
  }
  gusSelectVoice(voice);
  selectRegister(reg);
  outPort8(0xA0, 0x20);
  outPort8(0x20, 0x20);
}
