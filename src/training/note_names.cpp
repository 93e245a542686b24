// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/note_names.h"

#include <cstdio>
#include <cstring>

#include "machine/keyboard.h"

const char* const NOTE_NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The texts carry their article because they are inserted into sentences ("Right! ...%s.").
const char* const INTERVAL_NAMES[INTERVAL_NAMES_COUNT] = {
    "Unison",
    "a Semitone/Minor 2nd",
    "a Major 2nd",
    "an Aug.2nd/Minor 3rd",
    "a Major 3rd",
    "a Perfect 4th",
    "an Aug.4th/Dim.5th",
    "a Perfect 5th",
    "an Aug.5th/Minor 6th",
    "a Major 6th",
    "an Aug.6th/Minor 7th",
    "a Major 7th",
    "One Octave",
    "Out Of Range",
};

void noteName(uint8_t note, char* text) {
  const unsigned n = note & 0x7F;
  std::snprintf(text, 5, "%s%u", NOTE_NAMES[n % 12], n / 12);
  toLowerString(text);
}

void pitchClassName(uint8_t note, char* text) {
  std::snprintf(text, 3, "%s", NOTE_NAMES[(note & 0x7F) % 12]);
}

void intervalName(int semitones, char* text) {
  // Compared before taking the magnitude, so the most negative count cannot overflow.
  const int last = INTERVAL_NAMES_COUNT - 1;
  const int i = (semitones > last || semitones < -last) ? last : (semitones < 0 ? -semitones : semitones);
  std::strcpy(text, INTERVAL_NAMES[i]);
}
