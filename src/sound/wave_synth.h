// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound's wave-table synthesizer (device 5): notes played from the samples in card memory,
// on voices taken in turn, each ramping up to a loudness that follows its velocity and ramping down
// at its note-off, after which the card's volume-ramp interrupt stops the voice.
#pragma once
#include <cstdint>

#include "sound/gus_samples.h"

constexpr uint8_t WAVE_VOICES_USED = 14;
constexpr uint16_t WAVE_FLOOR_VOLUME = 64;
constexpr uint8_t WAVE_PAN_CENTRE = 7;

// floor(32768 * 2^(n / 12)) by note: note 60 plays a sample at the rate it was recorded at.
extern const uint32_t* const PITCH_FACTORS;
// Loudness by velocity on a 0..32768 scale.
extern const uint16_t VELOCITY_VOLUMES[128];

// The driver's state, zero at start.
extern const SampleBuffer* waveSamples;
extern uint8_t waveSampleCount;
extern uint8_t waveProgram[16];  // the sample record each MIDI channel plays
extern uint8_t waveNextVoice;
extern uint8_t waveVoiceOf[16][128]; // the voice last started for a channel and note
// The 12-bit card volume a note of velocity 127 reaches.
extern uint16_t waveVolumeScale;

void registerSamples(const SampleBuffer* records, uint8_t count);
void waveNoteOn(uint8_t channel, uint8_t note, uint8_t velocity);
void waveNoteOff(uint8_t channel, uint8_t note);
void waveProgramChange(uint8_t channel, uint8_t program);
void stopVoice(uint8_t voice);

// Called by the card's dispatcher on a volume-ramp interrupt: stops every voice whose release ended.
void waveRampHandler();
