// SPDX-License-Identifier: GPL-2.0-or-later
// The GF1 synthesizer as a pure sound core: 32 voices reading card memory, their logarithmic
// volumes with hardware ramps, and pan. No clock and no I/O: the caller asks for output frames at
// the chip's rate and for how many frames remain before a voice raises an interrupt.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr uint32_t GUS_MEMORY_BYTES = 1u << 20;
constexpr int GUS_VOICES = 32;
constexpr int GUS_MIN_ACTIVE_VOICES = 14;
// The GF1 serves one voice every 1.6197 us, so n active voices give 617,400 / n frames a second.
constexpr uint32_t GUS_VOICE_CLOCK_HZ = 617400;

// Voice control (register 00h) and volume ramp control (0Dh) bits (UltraSound SDK, 2.6.2.1 and
// 2.6.2.14); the two registers share their layout.
constexpr uint8_t GUS_STOPPED = 0x01;     // set by the chip at the end, or by a stop
constexpr uint8_t GUS_STOP = 0x02;        // written by the program to stop
constexpr uint8_t GUS_DATA_16BIT = 0x04;  // voice control only
constexpr uint8_t GUS_ROLLOVER = 0x04;    // ramp control only: the voice's end raises and goes on
constexpr uint8_t GUS_LOOP = 0x08;
constexpr uint8_t GUS_BIDIRECTIONAL = 0x10;
constexpr uint8_t GUS_IRQ_ENABLE = 0x20;
constexpr uint8_t GUS_DECREASING = 0x40;
constexpr uint8_t GUS_IRQ_PENDING = 0x80;

// Positions: card-memory address in bits 28..9 and a 9-bit fraction below it, as the current
// location registers hold them; start and end keep only the top 4 fraction bits.
constexpr uint32_t GUS_POSITION_MASK = (1u << 29) - 1;
constexpr uint32_t GUS_BOUNDARY_MASK = GUS_POSITION_MASK & ~0x1Fu;

struct GusVoice {
  uint8_t control = GUS_STOPPED | GUS_STOP;
  uint16_t frequency = 0;   // register 01h: step in 1/1024 of a sample (bit 0 unused)
  uint32_t start = 0;       // loop start
  uint32_t end = 0;
  uint32_t position = 0;
  uint8_t rampRate = 0;     // bits 5..0 step, bits 7..6 how often
  uint8_t rampStart = 0;    // top 8 bits of a 12-bit volume
  uint8_t rampEnd = 0;
  uint8_t rampControl = GUS_STOPPED | GUS_STOP;
  uint16_t volume = 0;      // 12-bit logarithmic
  uint8_t pan = 7;          // 0 full left .. 15 full right
};

struct GusSynth {
  std::array<GusVoice, GUS_VOICES> voices{};
  int activeVoices = GUS_MIN_ACTIVE_VOICES;
  uint64_t frame = 0;       // frames made so far: the ramps step on multiples of their period
  const uint8_t* memory = nullptr; // GUS_MEMORY_BYTES of card memory
};

inline bool gusVoiceRunning(const GusVoice& v) { return (v.control & (GUS_STOPPED | GUS_STOP)) == 0; }
inline bool gusRampRunning(const GusVoice& v) { return (v.rampControl & (GUS_STOPPED | GUS_STOP)) == 0; }

// The card's output rate for `activeVoices` (14..32).
inline uint32_t gusOutputRate_hz(int activeVoices) { return GUS_VOICE_CLOCK_HZ / static_cast<uint32_t>(activeVoices); }

// [gus_volume.cpp] The linear gain of a 12-bit volume: each exponent step (bits 11..8) doubles it,
// the mantissa (bits 7..0) goes linearly between. 4095 is just under 1; volumes below 256
// (under -90 dB, below the DAC's own noise) are silence.
float gusVolumeGain(uint16_t volume);
// The left and right gains of a pan position (constant power: 0 is left alone, 15 right alone).
float gusPanLeft(uint8_t pan);
float gusPanRight(uint8_t pan);
// One frame of a voice's ramp: on the frames its rate chooses, the volume moves one step and a
// ramp that reaches its end stops or loops, raising its interrupt when enabled.
void gusRampStep(GusVoice& v, uint64_t frame);
// Frames from `frame` on until the ramp raises its interrupt (the frame that raises it counted),
// or 0 when it never will as things stand.
uint64_t gusFramesToRampInterrupt(const GusVoice& v, uint64_t frame);

// [gus_voice.cpp] One voice's sample at its position, interpolated between the sample there and
// the next one in card memory, in -1..+1 before volume and pan.
float gusVoiceSample(const GusVoice& v, const uint8_t* memory);
// One frame of a voice's motion: the position moves by the frequency control, and at the end (or,
// going backwards, the start) the voice loops, turns, rolls over or stops.
void gusWaveStep(GusVoice& v);
// Frames until the voice reaches its boundary and raises its wave interrupt, or 0 for never.
uint64_t gusFramesToWaveInterrupt(const GusVoice& v);

// Adds `frames` stereo frames (left, right interleaved) of every active voice into `stereo`, or
// only moves the voices on when `stereo` is null (the output is muted or nobody listens).
void gusSynthRender(GusSynth& s, float* stereo, size_t frames);
// Whether some active voice could make its output differ from zero.
bool gusSynthAudible(const GusSynth& s);
// Whether some active voice or ramp moves at all.
bool gusSynthMoving(const GusSynth& s);
// Frames from now until the first interrupt some voice will raise, or 0 for none.
uint64_t gusFramesToNextInterrupt(const GusSynth& s);

} // namespace pc
