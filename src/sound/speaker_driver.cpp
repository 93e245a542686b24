// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/speaker_driver.h"

#include "pc/pc.h"

namespace {

constexpr uint16_t PIT_CHANNEL2 = 0x42;
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint16_t SYSTEM_CONTROL = 0x61;

// 8254 control word: SC = 10 (channel 2), RW = 11 (low byte then high byte), M = 011 (square
// wave), BCD = 0 (binary).
constexpr uint8_t CHANNEL2_SQUARE_WAVE = 0xB6;

// Port 61h bit 0 opens timer 2's gate, bit 1 passes its output to the speaker.
constexpr uint8_t SPEAKER_BITS = 0x03;

} // namespace

const uint16_t SPEAKER_DIVISORS[128] = {
    0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     0,     0,     0,     0,     65009, 61360,
    57916, 54665, 51597, 48701, 45968, 43388, 40953, 38654,
    36485, 34437, 32504, 30680, 28958, 27332, 25798, 24350,
    22984, 21694, 20476, 19327, 18242, 17218, 16252, 15340,
    14479, 13666, 12899, 12175, 11492, 10847, 10238, 9663,
    9121,  8609,  8126,  7670,  7239,  6833,  6449,  6087,
    5746,  5423,  5119,  4831,  4560,  4304,  4063,  3835,
    3619,  3416,  3224,  3043,  2873,  2711,  2559,  2415,
    2280,  2152,  2031,  1917,  1809,  1708,  1612,  1521,
    1436,  1355,  1279,  1207,  1140,  1076,  1015,  958,
    904,   854,   806,   760,   718,   677,   639,   603,
    570,   538,   507,   479,   452,   427,   403,   380,
    359,   338,   319,   301,   285,   269,   253,   239,
    226,   213,   201,   190,   179,   169,   159,   150,
    142,   134,   126,   119,   113,   106,   100,   95,
};

void speakerNoteOn(uint8_t note) {
  uint16_t divisor = SPEAKER_DIVISORS[note & 127];
  outPort8(PIT_CONTROL, CHANNEL2_SQUARE_WAVE);
  outPort8(PIT_CHANNEL2, static_cast<uint8_t>(divisor & 0xFF));
  outPort8(PIT_CHANNEL2, static_cast<uint8_t>(divisor >> 8));
  outPort8(SYSTEM_CONTROL, inPort8(SYSTEM_CONTROL) | SPEAKER_BITS);
}

void speakerNoteOff() {
  outPort8(SYSTEM_CONTROL, inPort8(SYSTEM_CONTROL) & ~SPEAKER_BITS);
}
