// SPDX-License-Identifier: GPL-2.0-or-later
// Practice mode's answers played on a MIDI keyboard at the MPU-401's input: an interval by two
// keys (the second's distance from the first), a chord by the keys held together, matched against
// the chords of the list in any octave and inversion. While a window listens, what is played
// sounds on the output device as long as it is held (PRACTICE.CFG's thru).
#pragma once
#include <cstdint>

#include "chords/chord_library.h"
#include "training/training_settings.h"

constexpr uint8_t PLAYED_KEYS = 16;

struct PlayedKeys {
  bool listening;             // practice mode with an MPU-401 to listen to
  uint8_t heldCount;
  uint8_t held[PLAYED_KEYS];  // the keys down now
  uint8_t playedCount;
  uint8_t played[PLAYED_KEYS]; // the keys pressed since the answer began, in order, each once
  uint8_t presses;             // key presses since the answer began
  uint8_t firstKey, secondKey; // the first two presses
  uint8_t shownCount;          // keys of `played` on the window's line
};

// An answer window opens: listening starts when practice mode has an MPU-401.
void startPlayedKeys(PlayedKeys& keys);
// It closes: what still sounds is stopped and listening ends.
void endPlayedKeys(PlayedKeys& keys, const TrainingSettings& settings);

// Takes what was played since the last look, sounding and stopping it; true with `semitones`
// (second key minus first) once two keys were pressed.
bool intervalPlayed(PlayedKeys& keys, const TrainingSettings& settings, int& semitones);
// True once keys were pressed and all are let go again: the chord is in keys.played.
bool chordPlayed(PlayedKeys& keys, const TrainingSettings& settings);

// The slot of the list's first `count` chords whose notes, from a root, are the pitch classes of
// `notes`: first one on the question's root, the asked slot before the others, then on any other
// root; -1 when none is.
int matchPlayedChord(const uint8_t* notes, uint8_t noteCount, const ChordLibrary& library, uint8_t count,
                     uint8_t questionRoot, uint8_t askedSlot);

// The keys pressed so far as note names, "c5 e5 g5", in `text` of `size` bytes.
void playedKeysText(const PlayedKeys& keys, char* text, unsigned size);
// Shows the keys played so far on a line of the window at (x, row), `characters` wide, when they
// changed.
void showPlayedKeys(PlayedKeys& keys, uint16_t x, uint16_t row, uint8_t characters);
// The same names joined by "+", as the journal writes a chord's notes.
void playedKeysItem(const PlayedKeys& keys, char* text, unsigned size);
