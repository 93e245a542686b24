// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/gus_samples.h"

#include "files/file_io.h"
#include "machine/dos_memory.h"
#include "machine/timer.h"
#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/gus_card.h"

const DmaChannelPorts DMA_PORTS[8] = {
    {0x00, 0x01, 0x87, 0x0A, 0x0B, 0x0C}, {0x02, 0x03, 0x83, 0x0A, 0x0B, 0x0C},
    {0x04, 0x05, 0x81, 0x0A, 0x0B, 0x0C}, {0x06, 0x07, 0x82, 0x0A, 0x0B, 0x0C},
    {0xC0, 0xC2, 0x8F, 0xD4, 0xD6, 0xD8}, {0xC4, 0xC6, 0x8B, 0xD4, 0xD6, 0xD8},
    {0xC8, 0xCA, 0x89, 0xD4, 0xD6, 0xD8}, {0xCC, 0xCE, 0x8A, 0xD4, 0xD6, 0xD8},
};

namespace {

constexpr uint8_t DMA_START_WITH_INTERRUPT = 0x21;
constexpr uint8_t DMA_16_BIT_CHANNEL = 0x04;
constexpr uint8_t DMA_16_BIT_DATA = 0x40;
constexpr uint8_t DMA_INVERT_TOP_BIT = 0x80;
constexpr uint8_t MODE_SINGLE_READ = 0x48; // single transfer, address increment, memory to device

void dmaWaitOver(uint16_t) {}

// Waits for the dispatcher to report the end of the transfer under way, at most DMA_WAIT_TICKS.
bool waitForDmaDone() {
  if (dmaDone) return true;
  addTimer(dmaWaitOver, 0, DMA_WAIT_TICKS, 1);
  while (!dmaDone && timerPending(dmaWaitOver)) waitForInterrupt();
  removeTimer(dmaWaitOver);
  return dmaDone;
}

// A transfer whose end never came is stopped on both sides, so that a later one can start.
void abandonTransfer() {
  uint8_t ch = ultrasnd.playbackDma & 7;
  outPort8(DMA_PORTS[ch].mask, static_cast<uint8_t>((ch & 3) | 4));
  gusWrite8(GUS_DMA_CONTROL, 0);
  dmaDone = 1;
}

bool wordChannel(uint8_t ch) { return ch >= 4; }

// The card names a DMA start in 16-byte units, and on a 16-bit channel in units of 16 words.
uint32_t cardAlignment(uint8_t ch) { return wordChannel(ch) ? 32 : 16; }

void startTransfer(uint32_t physical, uint32_t cardAddress, uint32_t n, bool sixteenBitData, bool invertTopBit) {
  const uint8_t ch = ultrasnd.playbackDma & 7;
  const DmaChannelPorts& ports = DMA_PORTS[ch];
  uint8_t control = DMA_START_WITH_INTERRUPT;
  if (sixteenBitData) control |= DMA_16_BIT_DATA;
  if (invertTopBit) control |= DMA_INVERT_TOP_BIT;
  uint32_t cardValue = cardAddress >> 4;
  if (wordChannel(ch)) {
    cardValue = (((cardAddress >> 1) & 0x1FFFF) | (cardAddress & 0xC0000)) >> 4;
    control |= DMA_16_BIT_CHANNEL;
  }
  gusWrite16(GUS_DMA_ADDRESS, static_cast<uint16_t>(cardValue));
  gusWrite8(GUS_DMA_CONTROL, control);

  const uint32_t address = wordChannel(ch) ? physical / 2 : physical;
  const uint32_t count = wordChannel(ch) ? n / 2 - 1 : n - 1;
  outPort8(ports.mask, static_cast<uint8_t>((ch & 3) | 4));
  outPort8(ports.flipFlop, 0);
  outPort8(ports.address, static_cast<uint8_t>(address));
  outPort8(ports.address, static_cast<uint8_t>(address >> 8));
  outPort8(ports.page, static_cast<uint8_t>(physical >> 16));
  outPort8(ports.mode, static_cast<uint8_t>((ch & 3) | MODE_SINGLE_READ));
  outPort8(ports.flipFlop, 0);
  outPort8(ports.count, static_cast<uint8_t>(count));
  outPort8(ports.count, static_cast<uint8_t>(count >> 8));
  outPort8(ports.mask, static_cast<uint8_t>(ch & 3));
}

// How many bytes from here one DMA transfer can carry: it must start at a card address the card
// can name, from an even PC address on a 16-bit channel, stay inside a 64 KB page of PC memory
// (and a 256 KB bank of card memory on a 16-bit channel), and, unless it is the last, end where
// the next can start. 0 when the bytes here must go through the card's data port instead.
uint32_t dmaBytesFrom(uint8_t ch, uint32_t physical, uint32_t cardAddress, uint32_t length) {
  const uint32_t alignment = cardAlignment(ch);
  if (cardAddress % alignment != 0) return 0;
  if (wordChannel(ch) && (physical & 1)) return 0;
  uint32_t n = length < 65536 ? length : 65536;
  n = n < 65536 - (physical & 0xFFFF) ? n : 65536 - (physical & 0xFFFF);
  if (wordChannel(ch)) {
    const uint32_t bankRoom = 0x40000 - (cardAddress & 0x3FFFF);
    n = n < bankRoom ? n : bankRoom;
  }
  if (n < length) n -= n % alignment;
  if (wordChannel(ch)) n &= ~1u; // a word channel moves whole words; an odd last byte goes by port
  return n;
}

// The bytes DMA cannot carry, written through the card's data port with the flip the card's
// DMA would have made: every byte of 8-bit data, the high byte of each 16-bit sample.
void pokeBytes(const uint8_t* bytes, uint32_t cardAddress, uint32_t offset, uint32_t n, bool sixteenBitData,
               bool invertTopBit) {
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t value = bytes[i];
    bool topByte = !sixteenBitData || ((offset + i) & 1);
    if (invertTopBit && topByte) value ^= 0x80;
    gusPoke(cardAddress + i, value);
  }
}

bool loadInto(SampleBuffer& record, const char* path, uint32_t cardAddress, uint32_t cardEnd) {
  if (!loadSampleFile(record, path)) return false;
  bool fits = record.byteLength <= cardEnd - cardAddress;
  bool uploaded = fits && uploadSample(record, cardAddress);
  freeSampleData(record);
  return uploaded;
}

} // namespace

void initSampleBuffer(SampleBuffer& record, uint8_t bits, uint16_t rate, uint32_t count) {
  record.bitsPerSample = bits;
  record.sampleRate = rate;
  record.sampleCount = count;
  record.byteLength = count * bits / 8;
  record.cardAddress = 0;
  record.data = FarPointer{};
  record.isSigned = 1;
  record.loopStart = record.loopEnd = 0;
  record.looping = 0;
}

void setSampleByteLength(SampleBuffer& record, uint32_t length) {
  record.byteLength = length;
  record.sampleCount = length * 8 / record.bitsPerSample;
}

bool loadSampleFile(SampleBuffer& record, const char* path) {
  initSampleBuffer(record, 8, SND_RATE, 0);
  // A file that cannot be opened has no length, and so no samples.
  int32_t length = fileLength(path);
  setSampleByteLength(record, length > 0 ? static_cast<uint32_t>(length) : 0);
  if (record.sampleCount == 0) return false;
  record.data = dosAllocate(record.byteLength);
  if (record.data.isNull()) return false;
  if (readWholeFile(path, farToHost(record.data), record.byteLength) != FILE_RESULT_OK) {
    freeSampleData(record);
    record.sampleCount = 0;
    return false;
  }
  return true;
}

void freeSampleData(SampleBuffer& record) {
  if (!record.data.isNull()) dosFree(record.data);
  record.data = FarPointer{};
}

bool uploadSample(SampleBuffer& record, uint32_t cardAddress) {
  record.cardAddress = cardAddress;
  return gusUpload(record.data, cardAddress, record.byteLength, record.bitsPerSample == 16, record.isSigned == 0);
}

bool gusUpload(FarPointer source, uint32_t cardAddress, uint32_t length, bool sixteenBitData, bool invertTopBit) {
  const uint8_t ch = ultrasnd.playbackDma & 7;
  // A channel the card's DMA latch cannot name (0, 2, 4) carries nothing: every byte goes by port.
  const bool routable = DMA_LATCH_CODES[ch] != 0;
  const uint8_t* bytes = farToHost(source);
  uint32_t physical = source.segment * 16u + source.offset;
  uint32_t offset = 0;
  while (offset < length) {
    const uint32_t left = length - offset;
    uint32_t n = routable ? dmaBytesFrom(ch, physical, cardAddress, left) : 0;
    if (!waitForDmaDone()) {
      abandonTransfer();
      return false;
    }
    if (n > 0) {
      dmaDone = 0;
      startTransfer(physical, cardAddress, n, sixteenBitData, invertTopBit);
    } else {
      // Up to where DMA can carry on: the next card address the card can name.
      const uint32_t alignment = cardAlignment(ch);
      n = routable ? alignment - cardAddress % alignment : left;
      n = n < left ? n : left;
      pokeBytes(bytes + offset, cardAddress, offset, n, sixteenBitData, invertTopBit);
    }
    offset += n;
    cardAddress += n;
    physical += n;
  }
  // The last piece is in card memory before the caller may give the source back.
  if (!waitForDmaDone()) {
    abandonTransfer();
    return false;
  }
  return true;
}

uint8_t loadGusSamples(SampleBuffer records[2], const char* pianoPath, const char* stringsPath, uint32_t cardBytes) {
  uint8_t count = 0;
  bool piano = loadInto(records[0], pianoPath, PIANO_CARD_ADDRESS, STRINGS_CARD_ADDRESS);
  if (piano) {
    records[0].attackRate = PIANO_ATTACK_RATE;
    records[0].releaseRate = PIANO_RELEASE_RATE;
    ++count;
  } else {
    records[0].sampleCount = 0;
  }
  if (loadInto(records[1], stringsPath, STRINGS_CARD_ADDRESS, cardBytes)) {
    // A strings file too short for its loop would have the card play on past the sample into
    // whatever lies beyond it; such a file plays once to its end instead.
    records[1].looping = records[1].byteLength >= STRINGS_LOOP_END ? 1 : 0;
    if (records[1].looping) {
      records[1].loopStart = STRINGS_LOOP_START;
      records[1].loopEnd = STRINGS_LOOP_END;
    }
    records[1].attackRate = STRINGS_ATTACK_RATE;
    records[1].releaseRate = STRINGS_RELEASE_RATE;
    // Programs pick a record modulo the count, so a lone strings sample must stand first.
    if (!piano) records[0] = records[1];
    ++count;
  } else {
    records[1].sampleCount = 0;
  }
  return count;
}
