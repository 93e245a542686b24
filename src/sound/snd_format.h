// SPDX-License-Identifier: GPL-2.0-or-later
// The SND sample file: raw 8-bit two's-complement mono data at SND_RATE, no header, its length in
// bytes its number of samples; and where the two samples of the wave-table synthesizer loop.
#pragma once
#include <cstdint>

constexpr uint16_t SND_RATE = 22050;

// The strings sample loops between these byte offsets, chosen by measuring the recording
// (make_snd find-loop) where waveform and level before both points match best.
constexpr uint32_t STRINGS_LOOP_START = 43365;
constexpr uint32_t STRINGS_LOOP_END = 143884;
