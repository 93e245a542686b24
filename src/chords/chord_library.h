// SPDX-License-Identifier: GPL-2.0-or-later
// The chord library in memory: one named group of up to 30 chords, each a symbol and semitone
// offsets above a root. Its leading bytes are exactly a CRD file.
#pragma once
#include <cstdint>

#include "files/paths.h"

constexpr int MAX_CHORDS = 30;
constexpr int CHORD_NOTE_SLOTS = 10;
constexpr int CHORD_SYMBOL_SIZE = 10;
constexpr int GROUP_NAME_SIZE = 20;
constexpr uint8_t CRD_SIGNATURE[4] = {0x0D, 0x45, 0x54, 0x0E};

// The bytes before the first chord record: signature, group name, chord count.
constexpr int CRD_HEADER_SIZE = 25;
constexpr int CHORD_RECORD_SIZE = 21;

struct Chord {
  char symbol[CHORD_SYMBOL_SIZE]; // zero-terminated, at most 9 characters
  uint8_t noteCount;              // offsets in use; the editor keeps it at 0..8
  uint8_t notes[CHORD_NOTE_SLOTS]; // in playing order; entries from noteCount on are 0
};

struct ChordLibrary {
  uint8_t signature[4];
  char groupName[GROUP_NAME_SIZE]; // zero-terminated, at most 19 characters
  uint8_t chordCount;              // 1..30 in use; 0 while reset
  Chord chords[MAX_CHORDS];        // slots from chordCount on are clear
};

static_assert(sizeof(Chord) == CHORD_RECORD_SIZE);
static_assert(sizeof(ChordLibrary) == CRD_HEADER_SIZE + MAX_CHORDS * CHORD_RECORD_SIZE);

// The chord editor's own state, kept with the library because the library operations move it.
struct ChordEditorState {
  uint8_t selectedChord;  // slot shown in the detail fields
  uint8_t showNoteNames;  // 1: offsets shown as note names, 0: as numbers
  uint8_t chordSounding;  // 1 while Play holds a chord
  uint8_t previewDevice;  // output device handed to the editor when it opened
};

extern ChordLibrary chordLibrary;
extern ChordEditorState chordEditor;
// The file the library was last loaded from; empty after New or a failed load.
extern char libraryPath[PATH_BUFFER];

void resetLibrary();
void clearChord(uint8_t slot);
void trimChordNotes(uint8_t slot);
void newLibrary();
void addChord();
void deleteChord(uint8_t index);
// Loads the library for a start of the program; on failure leaves a new library of one empty
// chord and returns false.
bool loadStartupLibrary(const char* path);

// The number of bytes of the library's image a CRD file holds.
uint16_t libraryImageSize();
