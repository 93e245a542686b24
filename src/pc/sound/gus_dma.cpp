// SPDX-License-Identifier: GPL-2.0-or-later
// The card's DMA (UltraSound SDK, 2.6.1.1-2 and 2.6.1.6-7): DRAM DMA between PC memory and card
// memory (41h, 42h) and sampling into PC memory (48h, 49h), each through the 8237 channel the DMA
// latch routes it to. The card paces its requests; the controller moves the data, in the direction
// its mode register says (a program sets 41h bit 1 to match).
//
// [routing]   DMA latch codes to 8237 channels
// [requests]  what the two kinds of transfer share
// [dram]      the DRAM DMA: start, data as it arrives, terminal count
// [sampling]  recording, which hears silence
#include "pc/cpu/dma8237.h"
#include "pc/sound/gus.h"
#include "pc/sound/gus_state.h"

namespace pc {

namespace {

// DRAM DMA control (41h) bits.
constexpr uint8_t DMA_WORD_CHANNEL = 0x04;
constexpr uint8_t DMA_DATA_16BIT = 0x40;  // written; read back as the interrupt pending bit
constexpr uint8_t DMA_INVERT = 0x80;

// Sampling control (49h) bits.
constexpr uint8_t SAMPLE_STEREO = 0x02;
constexpr uint8_t SAMPLE_WORD_CHANNEL = 0x04;
constexpr uint8_t SAMPLE_INVERT = 0x80;
// The ADC's clock: the sampling rate is 9,878,400 / (16 x (48h + 2)).
constexpr uint32_t SAMPLING_CLOCK_HZ = 9878400 / 16;
// What an 8-bit ADC reads with nothing plugged in: the middle of its offset-binary range.
constexpr uint8_t ADC_SILENCE = 0x80;

// [routing]

// DMA latch codes (SDK 2.13): bits 2..0 the DRAM DMA channel, bits 5..3 the sampling channel,
// bit 6 both on the first.
constexpr int CHANNEL_OF_CODE[8] = {-1, 1, 3, 5, 6, 7, -1, -1};

int dramChannel() {
  const GusCard& c = g_gus;
  if (!(c.mix & GUS_MIX_LATCHES_ON)) return -1;
  return CHANNEL_OF_CODE[c.dmaLatch & 7];
}

int samplingChannel() {
  const GusCard& c = g_gus;
  if (!(c.mix & GUS_MIX_LATCHES_ON)) return -1;
  return (c.dmaLatch & 0x40) ? CHANNEL_OF_CODE[c.dmaLatch & 7] : CHANNEL_OF_CODE[(c.dmaLatch >> 3) & 7];
}

// [requests]

// What 41h and 49h share: bit 0 starts, bit 5 enables the interrupt, bit 6 reads as pending.
constexpr uint8_t REQUEST_START = 0x01;
constexpr uint8_t REQUEST_IRQ_ENABLE = 0x20;
constexpr uint8_t REQUEST_PENDING = 0x40;

void request(GusDmaRequest& r, int channel, const DmaDevice& device, TimeNs unit_ns) {
  r.channel = channel;
  if (channel >= 0) dma8237Request(channel, device, unit_ns);
}

void stop(GusDmaRequest& r) {
  if (r.active) dma8237Release(r.channel);
  r.active = false;
}

// At terminal count the card lowers its request and, when enabled, raises the DMA interrupt.
void endAtTerminalCount(GusDmaRequest& r) {
  stop(r);
  r.control &= ~REQUEST_START;
  if (r.control & REQUEST_IRQ_ENABLE) r.pending = true;
  gusUpdateInterrupts();
}

// Reading the register acknowledges the interrupt.
uint8_t acknowledge(GusDmaRequest& r) {
  if (r.active) dma8237Settle(r.channel);
  uint8_t value = static_cast<uint8_t>((r.control & ~REQUEST_PENDING) | (r.pending ? REQUEST_PENDING : 0));
  r.pending = false;
  gusUpdateInterrupts();
  return value;
}

// [dram]

// Quirk: for a 16-bit channel the start address is given in the translated form a 16-bit voice
// uses, bits 19..18 the bank and the rest a word address within it.
uint32_t dramStartAddress(const GusDramDma& d) {
  uint32_t a = uint32_t{d.start} << 4;
  if (d.request.control & DMA_WORD_CHANNEL) return (a & 0xC0000) | ((a & 0x1FFFF) << 1);
  return a;
}

// The top bit of every sample: each byte of 8-bit data, the high byte of each 16-bit sample.
uint8_t inverted(const GusDramDma& d, uint8_t byte) {
  if (!(d.request.control & DMA_INVERT)) return byte;
  if ((d.request.control & DMA_DATA_16BIT) && (d.moved & 1) == 0) return byte;
  return byte ^ 0x80;
}

void takeIntoCard(void*, const uint8_t* bytes, uint32_t count) {
  GusDramDma& d = g_gus.dma;
  for (uint32_t i = 0; i < count; ++i, ++d.moved, ++d.address) {
    g_gus.memory[d.address & (GUS_MEMORY_BYTES - 1)] = inverted(d, bytes[i]);
  }
}

void giveFromCard(void*, uint8_t* bytes, uint32_t count) {
  GusDramDma& d = g_gus.dma;
  for (uint32_t i = 0; i < count; ++i, ++d.moved, ++d.address) {
    bytes[i] = inverted(d, g_gus.memory[d.address & (GUS_MEMORY_BYTES - 1)]);
  }
}

void dramTerminalCount(void*) { endAtTerminalCount(g_gus.dma.request); }

// Bits 4..3 divide the fastest rate by 1..4.
void requestDram() {
  GusDmaRequest& r = g_gus.dma.request;
  TimeNs unit_ns = GUS_DMA_UNIT_NS * (1 + ((r.control >> 3) & 3));
  request(r, dramChannel(), DmaDevice{takeIntoCard, giveFromCard, dramTerminalCount, nullptr}, unit_ns);
}

// [sampling]

void giveSilence(void*, uint8_t* bytes, uint32_t count) {
  uint8_t silence = (g_gus.sampling.request.control & SAMPLE_INVERT) ? ADC_SILENCE ^ 0x80 : ADC_SILENCE;
  for (uint32_t i = 0; i < count; ++i) bytes[i] = silence;
}

void samplingTerminalCount(void*) { endAtTerminalCount(g_gus.sampling.request); }

// One unit per sample (the two bytes of a stereo pair share one word on a 16-bit channel).
void requestSampling() {
  GusSampling& s = g_gus.sampling;
  uint32_t rate_hz = SAMPLING_CLOCK_HZ / (s.frequency + 2u);
  TimeNs unit_ns = NS_PER_S / rate_hz;
  bool stereo = s.request.control & SAMPLE_STEREO, word = s.request.control & SAMPLE_WORD_CHANNEL;
  if (stereo && !word) unit_ns /= 2;
  request(s.request, samplingChannel(), DmaDevice{nullptr, giveSilence, samplingTerminalCount, nullptr}, unit_ns);
}

} // namespace

void gusDmaReset() {
  stop(g_gus.dma.request);
  stop(g_gus.sampling.request);
  g_gus.dma = GusDramDma{};
  g_gus.sampling.request = GusDmaRequest{};
}

void gusWriteDmaControl(uint8_t value) {
  GusDramDma& d = g_gus.dma;
  gusDmaSettle();
  stop(d.request);
  d.request.control = value;
  if (!(value & REQUEST_START) || !gusRunning()) return;
  d.address = dramStartAddress(d);
  d.moved = 0;
  d.request.active = true;
  requestDram();
}

uint8_t gusReadDmaControl() { return acknowledge(g_gus.dma.request); }

void gusWriteSamplingControl(uint8_t value) {
  GusDmaRequest& r = g_gus.sampling.request;
  if (r.active) dma8237Settle(r.channel);
  stop(r);
  r.control = value;
  if (!(value & REQUEST_START) || !gusRunning()) return;
  r.active = true;
  requestSampling();
}

uint8_t gusReadSamplingControl() { return acknowledge(g_gus.sampling.request); }

// A new DMA latch moves a running request to the channel it now names.
void gusDmaRouteChanged() {
  GusCard& c = g_gus;
  if (c.dma.request.active && dramChannel() != c.dma.request.channel) {
    dma8237Release(c.dma.request.channel);
    requestDram();
  }
  if (c.sampling.request.active && samplingChannel() != c.sampling.request.channel) {
    dma8237Release(c.sampling.request.channel);
    requestSampling();
  }
}

void gusDmaSettle() {
  if (g_gus.dma.request.active) dma8237Settle(g_gus.dma.request.channel);
}

} // namespace pc
