// SPDX-License-Identifier: GPL-2.0-or-later
#include "chords/chord_library.h"

#include <cstring>

#include "chords/crd_file.h"

ChordLibrary chordLibrary;
ChordEditorState chordEditor = {0, 1, 0, 0};
char libraryPath[PATH_BUFFER];

void clearChord(uint8_t slot) {
  if (slot >= MAX_CHORDS) return;
  Chord& chord = chordLibrary.chords[slot];
  // Only the first symbol byte is cleared; the rest of the field keeps what it held.
  chord.symbol[0] = 0;
  chord.noteCount = 0;
  std::memset(chord.notes, 0, sizeof chord.notes);
}

void resetLibrary() {
  std::memcpy(chordLibrary.signature, CRD_SIGNATURE, sizeof CRD_SIGNATURE);
  chordLibrary.groupName[0] = 0;
  chordLibrary.chordCount = 0;
  for (uint8_t slot = 0; slot < MAX_CHORDS; ++slot) clearChord(slot);
}

void trimChordNotes(uint8_t slot) {
  if (slot >= MAX_CHORDS) return;
  Chord& chord = chordLibrary.chords[slot];
  for (int i = chord.noteCount; i < CHORD_NOTE_SLOTS; ++i) chord.notes[i] = 0;
}

void newLibrary() {
  libraryPath[0] = 0;
  chordEditor.selectedChord = 0;
  resetLibrary();
  chordLibrary.chordCount = 1;
}

void addChord() {
  if (chordLibrary.chordCount < MAX_CHORDS) ++chordLibrary.chordCount;
  chordEditor.selectedChord = chordLibrary.chordCount > 0 ? chordLibrary.chordCount - 1 : 0;
}

void deleteChord(uint8_t index) {
  const uint8_t count = chordLibrary.chordCount;
  // An index past the chords in use names no chord, so nothing is deleted.
  if (count == 0 || index >= count || count > MAX_CHORDS) return;
  std::memmove(&chordLibrary.chords[index], &chordLibrary.chords[index + 1],
               (count - 1 - index) * sizeof(Chord));
  clearChord(count - 1);
  if (count > 1) chordLibrary.chordCount = count - 1;
  if (chordEditor.selectedChord == chordLibrary.chordCount && chordEditor.selectedChord > 0)
    --chordEditor.selectedChord;
}

bool loadStartupLibrary(const char* path) {
  chordEditor.selectedChord = 0;
  chordEditor.chordSounding = 0;
  chordEditor.showNoteNames = 1;
  resetLibrary();
  if (!readLibraryFile(path)) {
    newLibrary();
    return false;
  }
  // A path that does not fit would name another file at the next start; keep none instead.
  if (std::strlen(path) < PATH_BUFFER)
    std::strcpy(libraryPath, path);
  else
    libraryPath[0] = 0;
  return true;
}

uint16_t libraryImageSize() {
  const int count = chordLibrary.chordCount > MAX_CHORDS ? MAX_CHORDS : chordLibrary.chordCount;
  return static_cast<uint16_t>(CRD_HEADER_SIZE + count * CHORD_RECORD_SIZE);
}
