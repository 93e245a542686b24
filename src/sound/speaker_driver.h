// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: one square-wave tone at a time from channel 2 of the 8254 timer, gated onto the
// speaker through the system control port 61h.
#pragma once
#include <cstdint>

// Timer divisors by note, floor(1193180 / f) with note 69 at 440 Hz; notes 0..13 hold 0, which
// the timer counts as 65,536 (its lowest tone, about 18.2 Hz).
extern const uint16_t SPEAKER_DIVISORS[128];

// Starts the note's tone, replacing any tone that sounds.
void speakerNoteOn(uint8_t note);
// Silences the speaker, whatever tone sounds.
void speakerNoteOff();
