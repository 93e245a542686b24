// SPDX-License-Identifier: GPL-2.0-or-later
// The UltraSound's one record, shared by the card's files (ports, sound, DMA, MIDI, timers), and
// the few functions they call in each other. Nothing outside the card includes it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/cpu/clock.h"
#include "pc/sound/gus_voice.h"
#include "pc/sound/resampler.h"

namespace pc {

// Interrupt status (+6) bits (UltraSound SDK, 2.9).
constexpr uint8_t GUS_IRQ_MIDI_TRANSMIT = 0x01;
constexpr uint8_t GUS_IRQ_MIDI_RECEIVE = 0x02;
constexpr uint8_t GUS_IRQ_TIMER1 = 0x04;
constexpr uint8_t GUS_IRQ_TIMER2 = 0x08;
constexpr uint8_t GUS_IRQ_WAVE = 0x20;
constexpr uint8_t GUS_IRQ_RAMP = 0x40;
constexpr uint8_t GUS_IRQ_DMA = 0x80;

// Reset register (4Ch) bits.
constexpr uint8_t GUS_RESET_RUN = 0x01;
constexpr uint8_t GUS_RESET_DAC = 0x02;
constexpr uint8_t GUS_RESET_IRQ = 0x04;

// Mix control (+0) bits.
constexpr uint8_t GUS_MIX_LINE_OUT_OFF = 0x02;
constexpr uint8_t GUS_MIX_LATCHES_ON = 0x08;
constexpr uint8_t GUS_MIX_COMBINE_IRQ = 0x10;
constexpr uint8_t GUS_MIX_MIDI_LOOPBACK = 0x20;
constexpr uint8_t GUS_MIX_IRQ_LATCH = 0x40;

struct GusTimer {
  TimeNs unit_ns = 0;
  uint8_t preset = 0;    // registers 46h / 47h: counts up from here to 256
  bool running = false;  // started at +9
  bool masked = false;   // masked at +9: the status flag stays down
  bool flag = false;     // status at +8
  bool pending = false;  // the interrupt, when 45h enables it
  TimeNs nextExpiry_ns = 0;
};

struct GusUart {
  uint8_t control = 0x03; // the 6850 starts held in master reset
  bool transmitting = false;
  bool waiting = false;   // a byte written while one leaves, sent after it
  uint8_t waitingByte = 0;
  uint8_t loopedByte = 0; // the byte in flight, for the loopback
  TimeNs sentAt_ns = 0;   // when the byte in flight is out
  bool receiveFull = false;
  bool overrun = false;
  uint8_t received = 0;
  int event = NO_EVENT;
};

// What the DRAM DMA (41h) and the sampling (49h) share: a start bit 0, an interrupt enable bit 5,
// and bit 6 read back as the terminal count's pending interrupt.
struct GusDmaRequest {
  uint8_t control = 0;   // the register as written
  bool active = false;   // the card holds its DMA request
  bool pending = false;  // terminal count reached with the interrupt enabled
  int channel = -1;      // the 8237 channel the request went to
};

struct GusDramDma {
  GusDmaRequest request;
  uint16_t start = 0;    // register 42h
  uint32_t address = 0;  // card memory the next byte goes to or comes from
  uint32_t moved = 0;    // bytes since the start, for the top-bit inversion of 16-bit data
};

struct GusSampling {
  GusDmaRequest request;
  uint8_t frequency = 0; // register 48h
};

struct GusCard {
  uint16_t base = 0;
  GusSynth synth;
  std::vector<uint8_t> memory = std::vector<uint8_t>(GUS_MEMORY_BYTES);

  // [ports]
  uint8_t mix = 0x0B;      // mix control as last written (the card starts with line in and out off)
  uint8_t reset = 0;       // register 4Ch
  uint8_t voiceSelect = 0;
  uint8_t registerSelect = 0;
  uint8_t dataLow = 0;     // +4 written, waiting for the high byte at +5
  uint32_t memoryAddress = 0;
  uint8_t irqLatch = 0;
  uint8_t dmaLatch = 0;
  uint8_t registerControl = 0;
  bool latchArmed = false; // the mix control was the card's last write: +0Bh reaches a latch
  std::array<int, 2> linesDriven{-1, -1}; // the 8259 lines the card holds high now

  // [sound]
  uint32_t rate_hz = 0;
  uint64_t segmentFrame = 0; // the native frame at segmentStart_ns, where the rate last changed
  TimeNs segmentStart_ns = 0;
  std::vector<float> fifo;   // stereo frames due on the timeline, not yet taken by the resampler
  size_t fifoStart = 0;      // in frames
  size_t fifoCount = 0;
  Resampler left, right;
  std::vector<float> native, inLeft, inRight, outLeft, outRight;
  // The last frames made, by frame number modulo its size: what a change of rate converts to
  // the new rate so that one resampler carries the sound on across the change.
  std::vector<float> recent;
  bool recentZero = true; // no frame with sound in it since it was last cleared
  // How long after its frame's time the sound comes out: the resampler's delay at the rate the
  // card last started from silence, kept across changes of rate while it sounds.
  double soundDelay_s = 0;
  int interruptEvent = NO_EVENT;

  // [dma], [timers], [midi]
  GusDramDma dma;
  GusSampling sampling;
  uint8_t timerControl = 0;  // register 45h
  uint8_t adlibIndex = 0;    // +8 written
  std::array<GusTimer, 2> timers;
  int timerEvent = NO_EVENT;
  GusUart uart;
};

extern GusCard g_gus;

bool gusRunning();
// Lines and status after anything that changes an interrupt source.
void gusUpdateInterrupts();
uint8_t gusInterruptStatus();

// [gus_sound.cpp]
void gusSoundInit();
// Render up to now: the mixer, then the card's own frames, so a read sees the present and a
// write lands on its exact frame.
void gusCatchUp();
// The voices' next interrupt, scheduled again after a write that may move it.
void gusScheduleVoiceInterrupt();
void gusSetActiveVoices(int count);

// [gus_dma.cpp]
void gusDmaReset();
void gusWriteDmaControl(uint8_t value);
uint8_t gusReadDmaControl();
void gusWriteSamplingControl(uint8_t value);
uint8_t gusReadSamplingControl();
// The DMA latch changed: requests move to the channel it now names.
void gusDmaRouteChanged();
// Bring a running transfer up to now before card memory is looked at.
void gusDmaSettle();

// [gus_timers.cpp]
void gusTimersReset();
void gusWriteTimerControl(uint8_t value);
void gusWriteTimerCount(int timer, uint8_t value);
uint8_t gusReadAdlibStatus();
void gusWriteAdlibData(uint8_t value);
void gusSettleTimers();

// [gus_midi.cpp]
void gusMidiInit();
void gusWriteMidiControl(uint8_t value);
uint8_t gusReadMidiStatus();
void gusWriteMidiData(uint8_t value);
uint8_t gusReadMidiData();

} // namespace pc
