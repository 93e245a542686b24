// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_keys.h"

#include <cstdio>
#include <cstring>

#include "graphics/text.h"
#include "shell/startup.h"
#include "sound/mpu401_input.h"
#include "sound/note_interface.h"
#include "training/note_names.h"
#include "training/practice_exercise.h"
#include "training/practice_settings.h"
#include "ui/widget.h"

namespace {

constexpr size_t NOTE_NAME_BYTES = 5;

void removeHeld(PlayedKeys& k, uint8_t note) {
  for (uint8_t i = 0; i < k.heldCount; ++i) {
    if (k.held[i] != note) continue;
    k.held[i] = k.held[--k.heldCount];
    return;
  }
}

bool contains(const uint8_t* list, uint8_t count, uint8_t note) {
  for (uint8_t i = 0; i < count; ++i)
    if (list[i] == note) return true;
  return false;
}

// Takes the keys played since the last look; what is pressed sounds on the output device until it
// is let go.
void takeKeys(PlayedKeys& k, const TrainingSettings& t) {
  if (!k.listening) return;
  MidiKeyEvent e;
  while (mpuInputKey(e)) {
    bool wasHeld = contains(k.held, k.heldCount, e.note);
    if (e.down) {
      if (k.presses == 0) k.firstKey = e.note;
      else if (k.presses == 1) k.secondKey = e.note;
      if (k.presses < 255) ++k.presses;
      if (!wasHeld && k.heldCount < PLAYED_KEYS) k.held[k.heldCount++] = e.note;
      if (!contains(k.played, k.playedCount, e.note) && k.playedCount < PLAYED_KEYS) k.played[k.playedCount++] = e.note;
      if (practiceSettings.thru && !wasHeld) noteOn(t.outputDevice, t.midiChannel, e.note, t.velocity);
    } else if (wasHeld) {
      removeHeld(k, e.note);
      if (practiceSettings.thru) noteOff(t.outputDevice, t.midiChannel, e.note, 0);
    }
  }
}

// The chord's pitch classes above its root, one bit each.
uint16_t chordClasses(const Chord& chord) {
  uint16_t classes = 0;
  uint8_t n = chord.noteCount < CHORD_NOTE_SLOTS ? chord.noteCount : CHORD_NOTE_SLOTS;
  for (uint8_t i = 0; i < n; ++i) classes = static_cast<uint16_t>(classes | 1u << (chord.notes[i] % 12));
  return classes;
}

// The notes' pitch classes seen from `root`, one bit each.
uint16_t classesFrom(const uint8_t* notes, uint8_t count, unsigned root) {
  uint16_t classes = 0;
  for (uint8_t i = 0; i < count; ++i) classes = static_cast<uint16_t>(classes | 1u << ((notes[i] + 12 - root % 12) % 12));
  return classes;
}

void joinNames(const PlayedKeys& k, char* text, unsigned size, const char* separator) {
  text[0] = 0;
  for (uint8_t i = 0; i < k.playedCount; ++i) {
    char name[NOTE_NAME_BYTES];
    noteName(k.played[i], name);
    size_t used = std::strlen(text);
    if (used + 1 < size) std::snprintf(text + used, size - used, "%s%s", i ? separator : "", name);
  }
}

} // namespace

void startPlayedKeys(PlayedKeys& k) {
  k = PlayedKeys{};
  k.listening = practiceMode() && deviceAvailable[DEVICE_MPU401];
  if (k.listening) mpuInputOpen();
}

void endPlayedKeys(PlayedKeys& k, const TrainingSettings& t) {
  if (!k.listening) return;
  if (practiceSettings.thru)
    for (uint8_t i = 0; i < k.heldCount; ++i) noteOff(t.outputDevice, t.midiChannel, k.held[i], 0);
  k.heldCount = 0;
  mpuInputClose();
  k.listening = false;
}

bool intervalPlayed(PlayedKeys& k, const TrainingSettings& t, int& semitones) {
  takeKeys(k, t);
  if (k.presses < 2) return false;
  semitones = k.secondKey - k.firstKey;
  return true;
}

bool chordPlayed(PlayedKeys& k, const TrainingSettings& t) {
  takeKeys(k, t);
  return k.playedCount > 0 && k.heldCount == 0;
}

int matchPlayedChord(const uint8_t* notes, uint8_t noteCount, const ChordLibrary& library, uint8_t count,
                     uint8_t questionRoot, uint8_t askedSlot) {
  if (noteCount == 0) return -1;
  auto matches = [&](uint8_t slot, unsigned root) {
    const Chord& chord = library.chords[slot];
    return chord.noteCount > 0 && classesFrom(notes, noteCount, root) == chordClasses(chord);
  };
  // Several chords of a list may hold the same notes from different roots (C6 and Am7): the
  // question's root decides first, and the asked chord before another that sounds the same.
  if (askedSlot < count && matches(askedSlot, questionRoot)) return askedSlot;
  for (uint8_t slot = 0; slot < count; ++slot)
    if (matches(slot, questionRoot)) return slot;
  for (unsigned root = 0; root < 12; ++root)
    if (askedSlot < count && matches(askedSlot, root)) return askedSlot;
  for (uint8_t slot = 0; slot < count; ++slot)
    for (unsigned root = 0; root < 12; ++root)
      if (matches(slot, root)) return slot;
  return -1;
}

void showPlayedKeys(PlayedKeys& k, uint16_t x, uint16_t row, uint8_t characters) {
  if (!k.listening || k.shownCount == k.playedCount) return;
  k.shownCount = k.playedCount;
  char text[PLAYED_KEYS * NOTE_NAME_BYTES + 1];
  playedKeysText(k, text, sizeof text);
  printAt(x, row, COLOUR_BLACK, COLOUR_LIGHT_GREY, "%-*.*s", characters, characters, text);
}

void playedKeysText(const PlayedKeys& k, char* text, unsigned size) { joinNames(k, text, size, " "); }
void playedKeysItem(const PlayedKeys& k, char* text, unsigned size) { joinNames(k, text, size, "+"); }
