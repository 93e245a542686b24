// SPDX-License-Identifier: GPL-2.0-or-later
// The GF1's voices (UltraSound SDK, 2.6.2): each one steps through card memory by its frequency
// control once a frame, interpolating linearly between neighbouring samples, and at its end stops,
// loops, turns round or rolls over.
#include <algorithm>

#include "pc/sound/gus_voice.h"

namespace pc {

namespace {

constexpr uint32_t MEMORY_MASK = GUS_MEMORY_BYTES - 1;
constexpr int FRACTION_BITS = 9;
constexpr uint32_t FRACTION_MASK = (1u << FRACTION_BITS) - 1;
// The card's line output: its piano and strings at velocity 100 sound as loud as the other devices'
// notes (about -31.5 dB(A), bench/measure_levels.py), and fourteen voices struck together still
// peak below -1 dB of full scale.
constexpr float OUTPUT_SCALE = 0.77f;

// Quirk: 16-bit voices address in samples, and the chip turns a sample address into a byte
// address within the 256 KiB bank that bits 19..18 choose (the SDK's convert_to_16).
uint32_t wordAddress(uint32_t sample) { return (sample & 0xC0000) | ((sample & 0x1FFFF) << 1); }

float sampleAt(const uint8_t* memory, uint32_t address, bool sixteen) {
  if (!sixteen) return static_cast<int8_t>(memory[address & MEMORY_MASK]) * (1.0f / 128);
  uint32_t at = wordAddress(address);
  int16_t value = static_cast<int16_t>(memory[at & MEMORY_MASK] | (memory[(at + 1) & MEMORY_MASK] << 8));
  return value * (1.0f / 32768);
}

// The wave step: bits 15..1 of the frequency control, in 1/512 of a sample.
uint32_t stepOf(const GusVoice& v) { return v.frequency >> 1; }

// Where a voice that passed its boundary by `over` lands when it loops: as far into the loop,
// wrapped for a step longer than the loop.
uint32_t intoLoop(uint32_t over, uint32_t length) { return length == 0 ? 0 : over % length; }

} // namespace

float gusVoiceSample(const GusVoice& v, const uint8_t* memory) {
  bool sixteen = v.control & GUS_DATA_16BIT;
  uint32_t address = v.position >> FRACTION_BITS;
  float a = sampleAt(memory, address, sixteen);
  float b = sampleAt(memory, address + 1, sixteen);
  return a + (b - a) * static_cast<float>(v.position & FRACTION_MASK) * (1.0f / 512);
}

void gusWaveStep(GusVoice& v) {
  if (!gusVoiceRunning(v)) return;
  uint32_t step = stepOf(v);
  uint32_t start = v.start & GUS_BOUNDARY_MASK, end = v.end & GUS_BOUNDARY_MASK;
  uint32_t length = end > start ? end - start : 0;
  bool rollover = v.rampControl & GUS_ROLLOVER;
  if (!(v.control & GUS_DECREASING)) {
    uint32_t position = v.position + step;
    if (position < end || (rollover && v.position >= end)) {
      v.position = position & GUS_POSITION_MASK;
      return;
    }
    uint32_t over = position - end;
    if (v.control & GUS_IRQ_ENABLE) v.control |= GUS_IRQ_PENDING;
    if (rollover) {
      v.position = position & GUS_POSITION_MASK;
    } else if (!(v.control & GUS_LOOP)) {
      v.control |= GUS_STOPPED;
      v.position = end;
    } else if (v.control & GUS_BIDIRECTIONAL) {
      v.control |= GUS_DECREASING;
      v.position = end - intoLoop(over, length);
    } else {
      v.position = start + intoLoop(over, length);
    }
    return;
  }
  int64_t position = static_cast<int64_t>(v.position) - step;
  // Like the end going forwards, the start is crossed only from above it.
  if (position > static_cast<int64_t>(start) || (rollover && v.position <= start)) {
    v.position = static_cast<uint32_t>(position) & GUS_POSITION_MASK;
    return;
  }
  uint32_t over = static_cast<uint32_t>(static_cast<int64_t>(start) - position);
  if (v.control & GUS_IRQ_ENABLE) v.control |= GUS_IRQ_PENDING;
  if (rollover) {
    v.position = static_cast<uint32_t>(position) & GUS_POSITION_MASK;
  } else if (!(v.control & GUS_LOOP)) {
    v.control |= GUS_STOPPED;
    v.position = start;
  } else if (v.control & GUS_BIDIRECTIONAL) {
    v.control &= ~GUS_DECREASING;
    v.position = start + intoLoop(over, length);
  } else {
    v.position = end - intoLoop(over, length);
  }
}

uint64_t gusFramesToWaveInterrupt(const GusVoice& v) {
  const uint64_t step = stepOf(v);
  if (!gusVoiceRunning(v) || !(v.control & GUS_IRQ_ENABLE) || step == 0) return 0;
  const bool down = v.control & GUS_DECREASING;
  const int64_t boundary = down ? (v.start & GUS_BOUNDARY_MASK) : (v.end & GUS_BOUNDARY_MASK);
  int64_t distance = down ? static_cast<int64_t>(v.position) - boundary : boundary - v.position;
  if (distance > 0) return static_cast<uint64_t>((distance + static_cast<int64_t>(step) - 1) / static_cast<int64_t>(step));
  if (!(v.rampControl & GUS_ROLLOVER)) return 1;
  // A rolling-over voice beyond its boundary goes on to the end of the address space, wraps
  // round, and raises where it crosses the boundary again.
  // A boundary less than a step above the wrap can be stepped over by it and met on a later turn;
  // one still missed after many turns is left to the next catch-up of the card to find.
  constexpr int64_t SPACE = int64_t{GUS_POSITION_MASK} + 1;
  constexpr int TURN_LIMIT = 64;
  const int64_t s = static_cast<int64_t>(step);
  int64_t position = v.position, frames = 0;
  for (int turn = 0; turn < TURN_LIMIT; ++turn) {
    const int64_t room = down ? position + 1 : SPACE - position;
    const int64_t toWrap = (room + s - 1) / s;
    position = down ? position - toWrap * s + SPACE : position + toWrap * s - SPACE;
    frames += toWrap;
    distance = down ? position - boundary : boundary - position;
    if (distance > 0) return static_cast<uint64_t>(frames + (distance + s - 1) / s);
  }
  return 0;
}

void gusSynthRender(GusSynth& s, float* stereo, size_t frames) {
  for (size_t f = 0; f < frames; ++f) {
    float left = 0, right = 0;
    for (int i = 0; i < s.activeVoices; ++i) {
      GusVoice& v = s.voices[i];
      bool wave = gusVoiceRunning(v), ramp = gusRampRunning(v);
      if (!wave && !ramp) continue;
      if (stereo && wave) {
        float gain = gusVolumeGain(v.volume);
        if (gain != 0) {
          float x = gusVoiceSample(v, s.memory) * gain;
          left += x * gusPanLeft(v.pan);
          right += x * gusPanRight(v.pan);
        }
      }
      gusWaveStep(v);
      gusRampStep(v, s.frame);
    }
    if (stereo) {
      stereo[2 * f] += left * OUTPUT_SCALE;
      stereo[2 * f + 1] += right * OUTPUT_SCALE;
    }
    ++s.frame;
  }
}

bool gusSynthAudible(const GusSynth& s) {
  for (int i = 0; i < s.activeVoices; ++i) {
    const GusVoice& v = s.voices[i];
    if (gusVoiceRunning(v) && (gusVolumeGain(v.volume) != 0 || gusRampRunning(v))) return true;
  }
  return false;
}

bool gusSynthMoving(const GusSynth& s) {
  for (int i = 0; i < s.activeVoices; ++i) {
    if (gusVoiceRunning(s.voices[i]) || gusRampRunning(s.voices[i])) return true;
  }
  return false;
}

uint64_t gusFramesToNextInterrupt(const GusSynth& s) {
  uint64_t soonest = 0;
  for (int i = 0; i < s.activeVoices; ++i) {
    for (uint64_t n : {gusFramesToWaveInterrupt(s.voices[i]), gusFramesToRampInterrupt(s.voices[i], s.frame)}) {
      if (n != 0 && (soonest == 0 || n < soonest)) soonest = n;
    }
  }
  return soonest;
}

} // namespace pc
