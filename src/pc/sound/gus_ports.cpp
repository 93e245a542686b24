// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound's ports (UltraSound SDK, 2.1-2.9): mix control and the latches that route the
// card's interrupts and DMA requests, register select and data, card memory, and the interrupt
// lines worked out from the card's sources whenever one of them changes.
//
// [lines]      interrupt status and the 8259 lines
// [registers]  the voice and global registers behind +103h / +104h / +105h
// [ports]      the port handlers
#include "pc/sound/gus.h"

#include "pc/sound/gus_state.h"
#include "pc/cpu/pic.h"
#include "pc/cpu/ports.h"

namespace pc {

GusCard g_gus;

namespace {

constexpr uint16_t MEMORY_ADDRESS_MASK = 0x0F; // register 44h: bits 19..16 of a 1 MiB card

// IRQ latch codes (SDK 2.12): 1 is the bus's IRQ2 pin, which an AT wires to line 9 of the slave.
constexpr int IRQ_LINE_OF_CODE[8] = {-1, 9, 5, 3, 7, 11, 12, 15};

GusVoice& selectedVoice() { return g_gus.synth.voices[g_gus.voiceSelect & (GUS_VOICES - 1)]; }

} // namespace

bool gusRunning() { return g_gus.reset & GUS_RESET_RUN; }

// [lines]

uint8_t gusInterruptStatus() {
  const GusCard& c = g_gus;
  uint8_t status = 0;
  bool txInterrupt = (c.uart.control & 0x60) == 0x20 && (c.uart.control & 0x03) != 0x03;
  if (txInterrupt && !c.uart.transmitting && !c.uart.waiting) status |= GUS_IRQ_MIDI_TRANSMIT;
  if ((c.uart.control & 0x80) && (c.uart.receiveFull || c.uart.overrun)) status |= GUS_IRQ_MIDI_RECEIVE;
  if (c.timers[0].pending) status |= GUS_IRQ_TIMER1;
  if (c.timers[1].pending) status |= GUS_IRQ_TIMER2;
  for (const GusVoice& v : c.synth.voices) {
    if (v.control & GUS_IRQ_PENDING) status |= GUS_IRQ_WAVE;
    if (v.rampControl & GUS_IRQ_PENDING) status |= GUS_IRQ_RAMP;
  }
  if (c.dma.request.pending || c.sampling.request.pending) status |= GUS_IRQ_DMA;
  return status;
}

void gusUpdateInterrupts() {
  GusCard& c = g_gus;
  uint8_t status = gusInterruptStatus();
  bool gf1 = (status & ~(GUS_IRQ_MIDI_TRANSMIT | GUS_IRQ_MIDI_RECEIVE)) && (c.reset & GUS_RESET_IRQ);
  bool midi = status & (GUS_IRQ_MIDI_TRANSMIT | GUS_IRQ_MIDI_RECEIVE);
  std::array<int, 2> want{-1, -1};
  if (c.mix & GUS_MIX_LATCHES_ON) {
    int gf1Line = IRQ_LINE_OF_CODE[c.irqLatch & 7];
    bool combined = (c.irqLatch & 0x40) || (c.mix & GUS_MIX_COMBINE_IRQ);
    int midiLine = combined ? gf1Line : IRQ_LINE_OF_CODE[(c.irqLatch >> 3) & 7];
    if (gf1) want[0] = gf1Line;
    if (midi && midiLine != want[0]) want[1] = midiLine;
  }
  auto has = [](const std::array<int, 2>& lines, int line) { return line >= 0 && (lines[0] == line || lines[1] == line); };
  for (int line : c.linesDriven) {
    if (line >= 0 && !has(want, line)) lowerIrq(line);
  }
  for (int line : want) {
    if (line >= 0 && !has(c.linesDriven, line)) raiseIrq(line);
  }
  c.linesDriven = want;
}

// [registers]

namespace {

void setHigh(uint32_t& address, uint16_t word) { address = (address & 0xFFFF) | (uint32_t{word & 0x1FFFu} << 16); }
void setLow(uint32_t& address, uint16_t word, uint16_t keep) { address = (address & ~0xFFFFu) | (word & keep); }

// A program can only ever write the stop, mode and enable bits; clearing an interrupt enable
// drops what it had pending.
uint8_t controlWritten(uint8_t old, uint8_t value) {
  uint8_t control = static_cast<uint8_t>((value & 0x7F) | (old & GUS_IRQ_PENDING));
  if (!(value & GUS_IRQ_ENABLE)) control &= ~GUS_IRQ_PENDING;
  return control;
}

void writeReset(uint8_t value) {
  GusCard& c = g_gus;
  gusCatchUp();
  c.reset = value & (GUS_RESET_RUN | GUS_RESET_DAC | GUS_RESET_IRQ);
  if (!gusRunning()) {
    for (GusVoice& v : c.synth.voices) {
      v.control = static_cast<uint8_t>((v.control & 0x7C) | GUS_STOPPED | GUS_STOP);
      v.rampControl = static_cast<uint8_t>((v.rampControl & 0x7C) | GUS_STOPPED | GUS_STOP);
    }
    gusDmaReset();
    gusTimersReset();
  }
  gusScheduleVoiceInterrupt();
  gusUpdateInterrupts();
}

// Voice registers 00h-0Dh act on the selected voice (SDK 2.6.2); 8-bit ones take the high byte.
void writeVoiceRegister(uint8_t reg, uint16_t word) {
  gusCatchUp();
  GusVoice& v = selectedVoice();
  uint8_t byte = static_cast<uint8_t>(word >> 8);
  switch (reg) {
  case 0x00: v.control = controlWritten(v.control, byte); break;
  case 0x01: v.frequency = word; break;
  case 0x02: setHigh(v.start, word); break;
  case 0x03: setLow(v.start, word, 0xFFE0); break;
  case 0x04: setHigh(v.end, word); break;
  case 0x05: setLow(v.end, word, 0xFFE0); break;
  case 0x06: v.rampRate = byte; break;
  case 0x07: v.rampStart = byte; break;
  case 0x08: v.rampEnd = byte; break;
  case 0x09: v.volume = word >> 4; break;
  case 0x0A: setHigh(v.position, word); break;
  case 0x0B: setLow(v.position, word, 0xFFFF); break;
  case 0x0C: v.pan = byte & 0x0F; break;
  case 0x0D: v.rampControl = controlWritten(v.rampControl, byte); break;
  case 0x0E: gusSetActiveVoices((byte & 0x3F) + 1); break;
  default: return;
  }
  gusScheduleVoiceInterrupt();
  gusUpdateInterrupts();
}

void writeRegister(uint8_t reg, uint16_t word) {
  GusCard& c = g_gus;
  uint8_t byte = static_cast<uint8_t>(word >> 8);
  if (reg <= 0x0E) {
    writeVoiceRegister(reg, word);
    return;
  }
  switch (reg) {
  case 0x41: gusWriteDmaControl(byte); return;
  case 0x42: c.dma.start = word; return;
  case 0x43: c.memoryAddress = (c.memoryAddress & 0xF0000) | word; return;
  case 0x44: c.memoryAddress = (c.memoryAddress & 0xFFFF) | (static_cast<uint32_t>(byte & MEMORY_ADDRESS_MASK) << 16); return;
  case 0x45: gusWriteTimerControl(byte); return;
  case 0x46: gusWriteTimerCount(0, byte); return;
  case 0x47: gusWriteTimerCount(1, byte); return;
  case 0x48: c.sampling.frequency = byte; return;
  case 0x49: gusWriteSamplingControl(byte); return;
  case 0x4C: writeReset(byte); return;
  default: return;
  }
}

// The first voice with an interrupt pending, and its pending bits cleared (SDK 2.6.2.16): bits
// 6 and 7 read 0 for a pending ramp or wave interrupt; both set means nothing is left.
uint8_t readInterruptSource() {
  gusCatchUp();
  for (int i = 0; i < GUS_VOICES; ++i) {
    GusVoice& v = g_gus.synth.voices[i];
    bool wave = v.control & GUS_IRQ_PENDING, ramp = v.rampControl & GUS_IRQ_PENDING;
    if (!wave && !ramp) continue;
    v.control &= ~GUS_IRQ_PENDING;
    v.rampControl &= ~GUS_IRQ_PENDING;
    gusUpdateInterrupts();
    return static_cast<uint8_t>(i | 0x20 | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40));
  }
  return 0xE0;
}

uint16_t readVoiceRegister(uint8_t reg) {
  gusCatchUp();
  const GusVoice& v = selectedVoice();
  auto high = [](uint8_t byte) { return static_cast<uint16_t>(byte << 8); };
  switch (reg) {
  case 0x80: return high(v.control);
  case 0x81: return v.frequency;
  case 0x82: return static_cast<uint16_t>(v.start >> 16);
  case 0x83: return static_cast<uint16_t>(v.start & 0xFFE0);
  case 0x84: return static_cast<uint16_t>(v.end >> 16);
  case 0x85: return static_cast<uint16_t>(v.end & 0xFFE0);
  case 0x86: return high(v.rampRate);
  case 0x87: return high(v.rampStart);
  case 0x88: return high(v.rampEnd);
  case 0x89: return static_cast<uint16_t>(v.volume << 4);
  case 0x8A: return static_cast<uint16_t>(v.position >> 16);
  case 0x8B: return static_cast<uint16_t>(v.position & 0xFFFF);
  case 0x8C: return high(v.pan);
  case 0x8D: return high(v.rampControl);
  case 0x8E: return high(static_cast<uint8_t>(0xC0 | (g_gus.synth.activeVoices - 1)));
  case 0x8F: return high(readInterruptSource());
  default: return 0;
  }
}

uint16_t readRegister(uint8_t reg) {
  const GusCard& c = g_gus;
  auto high = [](uint8_t byte) { return static_cast<uint16_t>(byte << 8); };
  if (reg >= 0x80) return readVoiceRegister(reg);
  switch (reg) {
  case 0x41: return high(gusReadDmaControl());
  case 0x42: return c.dma.start;
  case 0x43: return static_cast<uint16_t>(c.memoryAddress & 0xFFFF);
  case 0x44: return high(static_cast<uint8_t>(c.memoryAddress >> 16));
  case 0x45: return high(c.timerControl);
  case 0x48: return high(c.sampling.frequency);
  case 0x49: return high(gusReadSamplingControl());
  case 0x4C: return high(c.reset);
  default: return 0;
  }
}

// [ports]

enum Port : uint16_t {
  MIX_CONTROL = 0x000,
  IRQ_STATUS = 0x006,
  ADLIB_CONTROL = 0x008,
  ADLIB_DATA = 0x009,
  LATCH = 0x00B,
  REGISTER_CONTROL = 0x00F,
  MIDI_CONTROL = 0x100,
  MIDI_DATA = 0x101,
  VOICE_SELECT = 0x102,
  REGISTER_SELECT = 0x103,
  DATA_LOW = 0x104,
  DATA_HIGH = 0x105,
  DRAM_DATA = 0x107,
};

uint16_t offsetOf(uint16_t port) { return static_cast<uint16_t>(port - g_gus.base); }

// Quirk: a latch write counts only as the very next write after the mix control (SDK 2.1), so
// a program probing for other cards cannot change the routing by chance.
void writeMixControl(uint8_t value) {
  GusCard& c = g_gus;
  if ((value ^ c.mix) & GUS_MIX_LINE_OUT_OFF) gusCatchUp();
  c.mix = value;
  gusUpdateInterrupts();
}

void writeLatch(uint8_t value) {
  GusCard& c = g_gus;
  if (!c.latchArmed || c.registerControl != 0) return;
  if (c.mix & GUS_MIX_IRQ_LATCH) {
    c.irqLatch = value;
    gusUpdateInterrupts();
  } else {
    c.dmaLatch = value;
    gusDmaRouteChanged();
  }
}

// Card memory answers whether or not the GF1 is held in reset: the SDK's reset writes to it
// before releasing the reset, and a driver may size the memory first.
void writeMemory(uint8_t value) {
  GusCard& c = g_gus;
  gusCatchUp();
  gusDmaSettle();
  c.memory[c.memoryAddress] = value;
}

uint8_t readMemory() {
  gusDmaSettle();
  return g_gus.memory[g_gus.memoryAddress];
}

void writePort(void*, uint16_t port, uint8_t value) {
  GusCard& c = g_gus;
  uint16_t offset = offsetOf(port);
  bool armed = c.latchArmed;
  c.latchArmed = offset == MIX_CONTROL;
  switch (offset) {
  case MIX_CONTROL: writeMixControl(value); return;
  case ADLIB_CONTROL: c.adlibIndex = value; return;
  case ADLIB_DATA: gusWriteAdlibData(value); return;
  case LATCH:
    c.latchArmed = armed;
    writeLatch(value);
    c.latchArmed = false;
    return;
  case REGISTER_CONTROL: c.registerControl = value; return;
  case MIDI_CONTROL: gusWriteMidiControl(value); return;
  case MIDI_DATA: gusWriteMidiData(value); return;
  case VOICE_SELECT: c.voiceSelect = value; return;
  case REGISTER_SELECT: c.registerSelect = value; return;
  case DATA_LOW: c.dataLow = value; return;
  case DATA_HIGH: writeRegister(c.registerSelect, static_cast<uint16_t>((value << 8) | c.dataLow)); return;
  case DRAM_DATA: writeMemory(value); return;
  default: return;
  }
}

uint8_t readPort(void*, uint16_t port) {
  GusCard& c = g_gus;
  switch (offsetOf(port)) {
  case IRQ_STATUS:
    gusCatchUp();
    gusSettleTimers();
    gusDmaSettle();
    return gusInterruptStatus();
  case ADLIB_CONTROL: return gusReadAdlibStatus();
  case MIDI_CONTROL: return gusReadMidiStatus();
  case MIDI_DATA: return gusReadMidiData();
  case VOICE_SELECT: return c.voiceSelect;
  case REGISTER_SELECT: return c.registerSelect;
  case DATA_LOW: return static_cast<uint8_t>(readRegister(c.registerSelect));
  case DATA_HIGH: return static_cast<uint8_t>(readRegister(c.registerSelect) >> 8);
  case DRAM_DATA: return readMemory();
  default: return 0xFF;
  }
}

uint16_t readData16(void*, uint16_t) { return readRegister(g_gus.registerSelect); }

void writeData16(void*, uint16_t, uint16_t value) {
  g_gus.latchArmed = false;
  writeRegister(g_gus.registerSelect, value);
}

} // namespace

void gusInit(uint16_t basePort) {
  GusCard& c = g_gus;
  c = GusCard{};
  c.base = basePort;
  if (basePort == 0) return;
  c.synth.memory = c.memory.data();
  gusSoundInit();
  gusDmaReset();
  gusTimersReset();
  gusMidiInit();
  for (uint16_t offset : {MIX_CONTROL, IRQ_STATUS, ADLIB_CONTROL, ADLIB_DATA, LATCH, REGISTER_CONTROL, MIDI_CONTROL,
                          MIDI_DATA, VOICE_SELECT, REGISTER_SELECT, DATA_HIGH, DRAM_DATA}) {
    claimPort(static_cast<uint16_t>(basePort + offset), readPort, writePort);
  }
  claimPort(static_cast<uint16_t>(basePort + DATA_LOW), readPort, writePort, nullptr, readData16, writeData16);
}

} // namespace pc
