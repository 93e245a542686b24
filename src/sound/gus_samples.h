// SPDX-License-Identifier: GPL-2.0-or-later
// Sample buffers for the wave-table synthesizer: SND files read into DOS memory, copied into the
// UltraSound's memory by DMA, and the record of where each lies and how it plays.
#pragma once
#include <cstdint>

#include "pc/registers.h"
#include "sound/snd_format.h"

struct SampleBuffer {
  uint32_t cardAddress; // 0 until uploaded
  FarPointer data;      // the copy in PC memory; null when none
  uint32_t byteLength;
  uint32_t sampleCount;
  uint16_t sampleRate;
  uint8_t isSigned; // 1 two's complement, 0 offset binary
  uint8_t bitsPerSample;
  uint32_t loopStart; // byte offsets from the start of the sample
  uint32_t loopEnd;
  uint8_t looping;
  uint8_t attackRate; // card ramp-rate format: step in bits 5..0, how often in bits 7..6
  uint8_t releaseRate;
};

constexpr uint32_t PIANO_CARD_ADDRESS = 16;
constexpr uint32_t STRINGS_CARD_ADDRESS = 130000;
constexpr uint8_t PIANO_ATTACK_RATE = 30;
constexpr uint8_t PIANO_RELEASE_RATE = 163;
constexpr uint8_t STRINGS_ATTACK_RATE = 188;
constexpr uint8_t STRINGS_RELEASE_RATE = 134;

// Timer ticks a DMA piece of up to 64 KB may take before the upload is given up (about half a second).
constexpr uint16_t DMA_WAIT_TICKS = 9;

struct DmaChannelPorts {
  uint8_t address, count, page, mask, mode, flipFlop;
};
extern const DmaChannelPorts DMA_PORTS[8];

void initSampleBuffer(SampleBuffer& record, uint8_t bits, uint16_t rate, uint32_t count);
void setSampleByteLength(SampleBuffer& record, uint32_t length);
bool loadSampleFile(SampleBuffer& record, const char* path);
void freeSampleData(SampleBuffer& record);
// False when the card did not take the whole sample; the record is then not to be played.
bool uploadSample(SampleBuffer& record, uint32_t cardAddress);
// Sends `length` bytes from `source` to card memory at `cardAddress` (a multiple of 16) in DMA
// pieces that never cross a 64 KB page of PC memory; the few bytes at a page or piece edge that
// the card cannot take by DMA on the configured channel go through its data port, and so does
// everything on a channel its DMA latch cannot name. Needs the timer service, which bounds the
// wait for each piece's end; false when a piece did not end in time.
bool gusUpload(FarPointer source, uint32_t cardAddress, uint32_t length, bool sixteenBitData, bool invertTopBit);

// Start-up's samples: PIANO.SND into records[0] at card address 16, STRINGS.SND into records[1]
// at 130000, each only when it fits below the next or in the card's `cardBytes`. Returns the
// number that loaded; when only the strings did, they are moved to records[0] so every program
// plays them.
uint8_t loadGusSamples(SampleBuffer records[2], const char* pianoPath, const char* stringsPath, uint32_t cardBytes);
