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

uint32_t startTransfer(uint32_t physical, uint32_t cardAddress, uint32_t piece, bool sixteenBitData,
                       bool invertTopBit) {
  const uint8_t ch = ultrasnd.playbackDma & 7;
  const DmaChannelPorts& ports = DMA_PORTS[ch];
  uint8_t control = DMA_START_WITH_INTERRUPT;
  if (sixteenBitData) control |= DMA_16_BIT_DATA;
  if (invertTopBit) control |= DMA_INVERT_TOP_BIT;
  uint32_t cardValue = cardAddress >> 4;
  if (ch >= 4) {
    cardValue = (((cardAddress >> 1) & 0x1FFFF) | (cardAddress & 0xC0000)) >> 4;
    control |= DMA_16_BIT_CHANNEL;
  }
  gusWrite16(GUS_DMA_ADDRESS, static_cast<uint16_t>(cardValue));
  gusWrite8(GUS_DMA_CONTROL, control);

  const uint32_t n = piece < 65536 - (physical & 0xFFFF) ? piece : 65536 - (physical & 0xFFFF);
  const uint32_t address = ch >= 4 ? physical / 2 : physical;
  const uint32_t count = ch >= 4 ? n / 2 - 1 : n - 1;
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
  return n;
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
  uint32_t physical = source.segment * 16u + source.offset;
  while (length > 0) {
    uint32_t piece = length < 65536 ? length : 65536;
    if (!waitForDmaDone()) {
      abandonTransfer();
      return false;
    }
    dmaDone = 0;
    uint32_t n = startTransfer(physical, cardAddress, piece, sixteenBitData, invertTopBit);
    length -= n;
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
