// The card's DMA (UltraSound SDK, 2.6.1.1-2 and 2.6.1.6-7): DRAM DMA between PC memory and card
// memory (41h, 42h) and sampling into PC memory (48h, 49h), each through the 8237 channel the DMA
// latch routes it to. The card paces its requests; the controller moves the data.
//
// [routing]   DMA latch codes to 8237 channels
// [dram]      the DRAM DMA: start, data as it arrives, terminal count
// [sampling]  recording, which hears silence
#include "pc/dma8237.h"
#include "pc/gus.h"
#include "pc/gus_state.h"

namespace pc {

namespace {

// DRAM DMA control (41h) bits.
constexpr uint8_t DMA_START = 0x01;
constexpr uint8_t DMA_FROM_CARD = 0x02;
constexpr uint8_t DMA_WORD_CHANNEL = 0x04;
constexpr uint8_t DMA_IRQ_ENABLE = 0x20;
constexpr uint8_t DMA_DATA_16BIT = 0x40;  // written; read back as the interrupt pending bit
constexpr uint8_t DMA_INVERT = 0x80;

// Sampling control (49h) bits.
constexpr uint8_t SAMPLE_START = 0x01;
constexpr uint8_t SAMPLE_STEREO = 0x02;
constexpr uint8_t SAMPLE_WORD_CHANNEL = 0x04;
constexpr uint8_t SAMPLE_IRQ_ENABLE = 0x20;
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

// [dram]

// Quirk: for a 16-bit channel the start address is given in the translated form a 16-bit voice
// uses, bits 19..18 the bank and the rest a word address within it.
uint32_t dramStartAddress(const GusDramDma& d) {
  uint32_t a = uint32_t{d.start} << 4;
  if (d.control & DMA_WORD_CHANNEL) return (a & 0xC0000) | ((a & 0x1FFFF) << 1);
  return a;
}

// The top bit of every sample: each byte of 8-bit data, the high byte of each 16-bit sample.
uint8_t inverted(const GusDramDma& d, uint8_t byte) {
  if (!(d.control & DMA_INVERT)) return byte;
  if ((d.control & DMA_DATA_16BIT) && (d.moved & 1) == 0) return byte;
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

void dramTerminalCount(void*) {
  GusDramDma& d = g_gus.dma;
  dma8237Release(d.channel);
  d.active = false;
  d.control &= ~DMA_START;
  if (d.control & DMA_IRQ_ENABLE) d.pending = true;
  gusUpdateInterrupts();
}

void requestDram() {
  GusDramDma& d = g_gus.dma;
  d.channel = dramChannel();
  if (d.channel < 0) return;
  TimeNs unit_ns = GUS_DMA_UNIT_NS * (1 + ((d.control >> 3) & 3));
  dma8237Request(d.channel, DmaDevice{takeIntoCard, giveFromCard, dramTerminalCount, nullptr}, unit_ns);
}

void stopDram() {
  GusDramDma& d = g_gus.dma;
  if (d.active) dma8237Release(d.channel);
  d.active = false;
}

// [sampling]

void giveSilence(void*, uint8_t* bytes, uint32_t count) {
  uint8_t silence = (g_gus.sampling.control & SAMPLE_INVERT) ? ADC_SILENCE ^ 0x80 : ADC_SILENCE;
  for (uint32_t i = 0; i < count; ++i) bytes[i] = silence;
}

void samplingTerminalCount(void*) {
  GusSampling& s = g_gus.sampling;
  dma8237Release(s.channel);
  s.active = false;
  s.control &= ~SAMPLE_START;
  if (s.control & SAMPLE_IRQ_ENABLE) s.pending = true;
  gusUpdateInterrupts();
}

// One unit per sample (two bytes of a stereo pair share one word on a 16-bit channel).
void requestSampling() {
  GusSampling& s = g_gus.sampling;
  s.channel = samplingChannel();
  if (s.channel < 0) return;
  uint32_t rate_hz = SAMPLING_CLOCK_HZ / (s.frequency + 2u);
  TimeNs unit_ns = NS_PER_S / rate_hz;
  bool stereo = s.control & SAMPLE_STEREO, word = s.control & SAMPLE_WORD_CHANNEL;
  if (stereo && !word) unit_ns /= 2;
  dma8237Request(s.channel, DmaDevice{nullptr, giveSilence, samplingTerminalCount, nullptr}, unit_ns);
}

void stopSampling() {
  GusSampling& s = g_gus.sampling;
  if (s.active) dma8237Release(s.channel);
  s.active = false;
}

} // namespace

void gusDmaReset() {
  stopDram();
  stopSampling();
  g_gus.dma = GusDramDma{};
  g_gus.sampling.control = 0;
  g_gus.sampling.pending = false;
}

void gusWriteDmaControl(uint8_t value) {
  GusDramDma& d = g_gus.dma;
  gusDmaSettle();
  stopDram();
  d.control = value;
  if (!(value & DMA_START) || !gusRunning()) return;
  d.address = dramStartAddress(d);
  d.moved = 0;
  d.active = true;
  requestDram();
}

uint8_t gusReadDmaControl() {
  GusDramDma& d = g_gus.dma;
  gusDmaSettle();
  uint8_t value = static_cast<uint8_t>((d.control & ~DMA_DATA_16BIT) | (d.pending ? 0x40 : 0));
  d.pending = false;
  gusUpdateInterrupts();
  return value;
}

void gusWriteSamplingControl(uint8_t value) {
  GusSampling& s = g_gus.sampling;
  if (s.active) dma8237Settle(s.channel);
  stopSampling();
  s.control = value;
  if (!(value & SAMPLE_START) || !gusRunning()) return;
  s.active = true;
  requestSampling();
}

uint8_t gusReadSamplingControl() {
  GusSampling& s = g_gus.sampling;
  if (s.active) dma8237Settle(s.channel);
  uint8_t value = static_cast<uint8_t>((s.control & ~0x40) | (s.pending ? 0x40 : 0));
  s.pending = false;
  gusUpdateInterrupts();
  return value;
}

void gusDmaRouteChanged() {
  GusCard& c = g_gus;
  if (c.dma.active && dramChannel() != c.dma.channel) {
    dma8237Release(c.dma.channel);
    requestDram();
  }
  if (c.sampling.active && samplingChannel() != c.sampling.channel) {
    dma8237Release(c.sampling.channel);
    requestSampling();
  }
}

void gusDmaSettle() {
  if (g_gus.dma.active) dma8237Settle(g_gus.dma.channel);
}

} // namespace pc
