// SPDX-License-Identifier: GPL-2.0-or-later
// The card answering a DOS program's whole life with it: the probe over 210h-260h, the MIDI and
// full resets, 16 voices, the latches, the interrupt dispatcher on lines 5 and 11, a note that
// ramps up, sounds, ramps down and is stopped by the ramp interrupt, and an idle card afterwards.
#include <gtest/gtest.h>

#include <cmath>

#include "pc/sound/mixer.h"
#include "sound_measure.h"
#include "test_machine.h"

namespace {

using testing_pc::MachineTest;

uint16_t g_port = 0;
uint8_t g_mix = 0x0B;
int g_txInterrupts = 0;
int g_voicesStopped = 0;

void delay() {
  for (int i = 0; i < 7; ++i) inPort8(g_port + 0x107);
}
void write8(uint8_t reg, uint8_t value) {
  outPort8(g_port + 0x103, reg);
  outPort8(g_port + 0x105, value);
}
void write16(uint8_t reg, uint16_t value) {
  outPort8(g_port + 0x103, reg);
  outPort16(g_port + 0x104, value);
}
uint8_t read8(uint8_t reg) {
  outPort8(g_port + 0x103, reg);
  return inPort8(g_port + 0x105);
}
uint16_t read16(uint8_t reg) {
  outPort8(g_port + 0x103, reg);
  return inPort16(g_port + 0x104);
}
void writeTwice8(uint8_t reg, uint8_t value) {
  write8(reg, value);
  delay();
  write8(reg, value);
}
void writeAddress(uint8_t high, uint32_t a, bool twice = false) {
  for (int i = 0; i < (twice ? 2 : 1); ++i) {
    write16(high, static_cast<uint16_t>((a >> 7) & 0x1FFF));
    write16(static_cast<uint8_t>(high + 1), static_cast<uint16_t>((a & 0x7F) << 9));
    if (twice && i == 0) delay();
  }
}
void poke(uint32_t a, uint8_t v) {
  write16(0x43, static_cast<uint16_t>(a));
  write8(0x44, static_cast<uint8_t>(a >> 16));
  outPort8(g_port + 0x107, v);
}
uint8_t peek(uint32_t a) {
  write16(0x43, static_cast<uint16_t>(a));
  write8(0x44, static_cast<uint8_t>(a >> 16));
  return inPort8(g_port + 0x107);
}

void reset() {
  g_mix |= 0x02;
  outPort8(g_port, g_mix);
  write8(0x4C, 0);
  for (int i = 0; i < 10; ++i) delay();
  write8(0x4C, 1);
  for (int i = 0; i < 10; ++i) delay();
}

bool probe() {
  reset();
  poke(0, 0xB1);
  return peek(0) == 0xB1;
}

void clearPending() {
  inPort8(g_port + 0x006);
  read8(0x41);
  read8(0x49);
  read8(0x8F);
}

void fullReset() {
  reset();
  write8(0x41, 0);
  write8(0x45, 0);
  write8(0x49, 0);
  clearPending();
  for (int v = 0; v < 32; ++v) {
    outPort8(g_port + 0x102, static_cast<uint8_t>(v));
    writeTwice8(0x00, 3);
    writeTwice8(0x0D, 3);
    writeAddress(0x02, 0);
    writeAddress(0x04, 0);
    writeAddress(0x0A, 0, true);
    delay();
  }
  clearPending();
  write8(0x4C, 7);
}

void midiReset(bool interrupts) {
  outPort8(g_port + 0x100, 0x03);
  delay();
  delay();
  outPort8(g_port + 0x100, interrupts ? 0xA0 : 0x40);
}

void stopVoice(uint8_t voice) {
  outPort8(g_port + 0x102, voice);
  writeTwice8(0x00, 3);
  ++g_voicesStopped;
}

void dispatcher(Registers&) {
  for (;;) {
    uint8_t s = inPort8(g_port + 0x006);
    if (s == 0) break;
    if (s & 0x01) {
      inPort8(g_port + 0x100);
      outPort8(g_port + 0x100, 0xC0);
      ++g_txInterrupts;
    }
    if (s & 0x02) {
      inPort8(g_port + 0x100);
      inPort8(g_port + 0x101);
    }
    if (s & 0x40) {
      for (;;) {
        uint8_t source = read8(0x8F);
        if (source & 0x40) break;
        stopVoice(source & 0x1F);
      }
    }
    if (s & 0x80) read8(0x41);
  }
  outPort8(0x20, 0x20);
  outPort8(0xA0, 0x20);
}

void hook(int line) {
  uint8_t m1 = inPort8(0x21), m2 = inPort8(0xA1);
  if (line < 8) m1 &= static_cast<uint8_t>(~(1 << line));
  else m2 &= static_cast<uint8_t>(~(1 << (line - 8)));
  outPort8(0x21, m1);
  outPort8(0xA1, m2);
  pc::setVector(static_cast<uint8_t>(line < 8 ? line + 8 : line + 0x68), Vector{dispatcher});
}

void setLatches() {
  disableInterrupts();
  outPort8(g_port + 0x00F, 5);
  g_mix &= 0x0F;
  outPort8(g_port, g_mix);
  outPort8(g_port + 0x00B, 0);
  outPort8(g_port + 0x00F, 0);
  g_mix = static_cast<uint8_t>((g_mix | 0x08) & ~0x40);
  outPort8(g_port, g_mix);
  outPort8(g_port + 0x00B, 0x41 | 0x80);
  g_mix |= 0x40;
  outPort8(g_port, g_mix);
  outPort8(g_port + 0x00B, 0x2A);
  g_mix &= ~0x40;
  outPort8(g_port, g_mix);
  outPort8(g_port + 0x00B, 0x41);
  g_mix |= 0x40;
  outPort8(g_port, g_mix);
  outPort8(g_port + 0x00B, 0x2A);
  outPort8(g_port, g_mix);
  outPort8(g_port + 0x102, 0);
  enableInterrupts();
}

TEST_F(MachineTest, GusAnswersAProgramsWholeSessionWithIt) {
  int probes = 0;
  bool found = false;
  for (uint16_t port : {0x210, 0x220, 0x230, 0x240, 0x250, 0x260}) {
    g_port = port;
    ++probes;
    if ((found = probe())) break;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(g_port, 0x240);
  EXPECT_EQ(probes, 4);

  g_mix = 0x0B;
  g_txInterrupts = 0;
  g_voicesStopped = 0;
  midiReset(false);
  fullReset();
  write8(0x0E, 0xCF);
  setLatches();
  disableInterrupts();
  hook(5);
  hook(11);
  enableInterrupts();
  midiReset(true);
  g_mix &= ~0x02;
  outPort8(g_port, g_mix);
  delayMilliseconds(1);
  EXPECT_EQ(g_txInterrupts, 1) << "the transmit register was empty when its interrupt came on";
  EXPECT_EQ(inPort8(g_port + 0x006), 0);
  EXPECT_EQ(read8(0x8E), 0xCF);

  // A 22,050 Hz looping sine of 50 samples (441 Hz), played as note 60: fc 585.
  constexpr uint32_t AT = 130000 & ~15u;
  for (int i = 0; i <= 50; ++i) poke(AT + i, static_cast<uint8_t>(static_cast<int8_t>(std::lround(100 * std::sin(2 * M_PI * (i % 50) / 50)))));
  pc::mixerCapture(true);
  outPort8(g_port + 0x102, 0);
  write16(0x01, 585);
  write8(0x0C, 7);
  writeAddress(0x0A, AT, true);
  writeAddress(0x02, AT);
  writeAddress(0x04, AT + 50);
  write8(0x08, 3800 >> 4);
  write8(0x07, 4);
  write16(0x09, 64 << 4);
  delay();
  write16(0x09, 64 << 4);
  write8(0x06, 30);
  writeTwice8(0x0D, 0);
  writeTwice8(0x00, 0x08);
  delayMilliseconds(500);
  uint16_t held = read16(0x89) >> 4;
  EXPECT_EQ(held, (3800 >> 4) << 4) << "the attack ramp stopped at its end";

  // The release: down to the floor, where the ramp interrupt has the voice stopped.
  write8(0x08, static_cast<uint8_t>(held >> 4));
  write8(0x07, 4);
  write8(0x06, 163);
  writeTwice8(0x0D, 0x60);
  delayMilliseconds(1500);
  std::vector<int16_t> sound = pc::mixerTakeCaptured();
  EXPECT_EQ(g_voicesStopped, 1);
  outPort8(g_port + 0x102, 0);
  EXPECT_EQ(read8(0x80) & 0x01, 0x01);
  double measured = testing_pc::measuredFrequency(sound, 48000, 4800, 24000);
  EXPECT_NEAR(measured, 584 / 1024.0 * 38587 / 50, 0.3);
  EXPECT_GT(testing_pc::peak(sound, 4800, 24000), 4000);
  EXPECT_EQ(testing_pc::firstSound(sound, 78000), SIZE_MAX) << "silent after the release";

  // Shutdown: the full reset leaves nothing pending and nothing sounding.
  fullReset();
  EXPECT_EQ(inPort8(g_port + 0x006), 0);
}

} // namespace
