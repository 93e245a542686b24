// SPDX-License-Identifier: GPL-2.0-or-later
// Names of notes and intervals as the program shows them.
#pragma once
#include <cstdint>

extern const char* const NOTE_NAMES[12];

// INTERVAL_NAMES_COUNT - 1 stands for every distance larger than an octave.
constexpr int INTERVAL_NAMES_COUNT = 14;
extern const char* const INTERVAL_NAMES[INTERVAL_NAMES_COUNT];

// "c5", "c#10": only the low 7 bits of the note count. The buffer holds at least 5 bytes.
void noteName(uint8_t note, char* text);
// "C#", with no octave. The buffer holds at least 3 bytes.
void pitchClassName(uint8_t note, char* text);
// The interval's text with its article; a negative count names the same interval as its
// magnitude. The buffer holds at least 21 bytes.
void intervalName(int semitones, char* text);
