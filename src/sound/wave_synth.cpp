// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/wave_synth.h"

#include <cmath>

#include "sound/gus_card.h"

namespace {

struct PitchTable {
  uint32_t factors[128];
  PitchTable() {
    for (int n = 0; n < 128; ++n) factors[n] = static_cast<uint32_t>(std::floor(32768.0 * std::exp2(n / 12.0)));
  }
};
const PitchTable pitchTable;

constexpr uint8_t RAMP_DOWN_WITH_INTERRUPT = 0x60;
constexpr uint8_t VOICE_STOPPED = 3;
constexpr uint8_t VOICE_LOOP = 0x08;
constexpr uint8_t VOICE_16_BIT = 0x04;
constexpr uint8_t NO_RAMP_PENDING = 0x40;

} // namespace

const uint32_t* const PITCH_FACTORS = pitchTable.factors;

const uint16_t VELOCITY_VOLUMES[128] = {
    0,     854,   1687,  2499,  3290,  4062,  4815,  5549,  6264,  6961,  7641,  8304,  8951,  9581,  10196, 10795,
    11379, 11948, 12503, 13045, 13572, 14087, 14589, 15078, 15555, 16020, 16473, 16915, 17346, 17766, 18176, 18575,
    18964, 19344, 19714, 20075, 20427, 20770, 21104, 21430, 21748, 22058, 22360, 22655, 22942, 23222, 23495, 23762,
    24021, 24274, 24521, 24762, 24996, 25225, 25448, 25665, 25877, 26084, 26285, 26481, 26673, 26860, 27042, 27219,
    27392, 27561, 27725, 27886, 28042, 28194, 28343, 28488, 28629, 28767, 28901, 29032, 29160, 29284, 29406, 29524,
    29639, 29752, 29861, 29968, 30073, 30174, 30273, 30370, 30464, 30556, 30645, 30733, 30818, 30901, 30982, 31060,
    31137, 31212, 31285, 31357, 31426, 31494, 31560, 31624, 31687, 31748, 31808, 31866, 31923, 31978, 32032, 32085,
    32136, 32186, 32235, 32282, 32328, 32374, 32418, 32461, 32502, 32543, 32583, 32622, 32660, 32697, 32732, 32768,
};

const SampleBuffer* waveSamples;
uint8_t waveSampleCount;
uint8_t waveProgram[16];
uint8_t waveNextVoice;
uint8_t waveVoiceOf[16][128];
uint16_t waveVolumeScale;

void registerSamples(const SampleBuffer* records, uint8_t count) {
  waveSamples = records;
  waveSampleCount = count & 127;
}

void waveNoteOn(uint8_t channel, uint8_t note, uint8_t velocity) {
  channel &= 15;
  note &= 127;
  if (waveSamples == nullptr) return;
  const SampleBuffer& s = waveSamples[waveProgram[channel]];
  if (s.sampleCount == 0) return;
  uint8_t v = waveNextVoice;
  waveVoiceOf[channel][note] = v;

  uint32_t f = static_cast<uint32_t>((static_cast<uint64_t>(PITCH_FACTORS[note]) * s.sampleRate) >> 20);
  uint16_t fc = static_cast<uint16_t>(static_cast<uint64_t>(f) * 1024 / gusOutputRate());
  uint16_t target = static_cast<uint16_t>(static_cast<uint32_t>(VELOCITY_VOLUMES[velocity & 127]) *
                                          waveVolumeScale / 32768);
  uint32_t end = s.cardAddress + (s.looping == 1 ? s.loopEnd : s.byteLength) - 1;

  gusSelectVoice(v);
  gusWrite16(GUS_FREQUENCY, fc);
  gusWrite8(GUS_PAN, WAVE_PAN_CENTRE);
  gusWriteAddressTwice(GUS_CURRENT_ADDRESS, s.cardAddress);
  gusWriteAddress(GUS_LOOP_START, s.cardAddress + s.loopStart);
  gusWriteAddress(GUS_LOOP_END, end);
  gusWrite8(GUS_RAMP_END, static_cast<uint8_t>(target >> 4));
  gusWrite8(GUS_RAMP_START, WAVE_FLOOR_VOLUME >> 4);
  gusWriteTwice16(GUS_CURRENT_VOLUME, WAVE_FLOOR_VOLUME << 4);
  gusWrite8(GUS_RAMP_RATE, s.attackRate);
  gusWriteTwice8(GUS_RAMP_CONTROL, 0);
  uint8_t control = static_cast<uint8_t>(((s.looping & 1) ? VOICE_LOOP : 0) | (s.bitsPerSample == 16 ? VOICE_16_BIT : 0));
  gusWriteTwice8(GUS_VOICE_CONTROL, control & 0x3C);

  waveNextVoice = static_cast<uint8_t>((v + 1) % WAVE_VOICES_USED);
}

void waveNoteOff(uint8_t channel, uint8_t note) {
  channel &= 15;
  note &= 127;
  if (waveSamples == nullptr) return;
  const SampleBuffer& s = waveSamples[waveProgram[channel]];
  gusSelectVoice(waveVoiceOf[channel][note]);
  uint16_t current = static_cast<uint16_t>(gusRead16(GUS_CURRENT_VOLUME | GUS_READ) >> 4);
  gusWrite8(GUS_RAMP_END, static_cast<uint8_t>(current >> 4));
  gusWrite8(GUS_RAMP_START, WAVE_FLOOR_VOLUME >> 4);
  gusWrite8(GUS_RAMP_RATE, s.releaseRate);
  gusWriteTwice8(GUS_RAMP_CONTROL, RAMP_DOWN_WITH_INTERRUPT);
}

void waveProgramChange(uint8_t channel, uint8_t program) {
  if (waveSampleCount == 0) return;
  waveProgram[channel & 15] = static_cast<uint8_t>((program & 127) % waveSampleCount);
}

void stopVoice(uint8_t voice) {
  gusSelectVoice(voice);
  gusWriteTwice8(GUS_VOICE_CONTROL, VOICE_STOPPED);
}

void waveRampHandler() {
  for (;;) {
    uint8_t source = gusRead8(GUS_VOICE_IRQ_SOURCE);
    if (source & NO_RAMP_PENDING) return;
    stopVoice(source & 31);
  }
}
