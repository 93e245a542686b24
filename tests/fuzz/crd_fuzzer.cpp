// SPDX-License-Identifier: GPL-2.0-or-later
// A chord library file from outside: whatever the bytes, the reader leaves a library that every
// player can walk, and a library it took is written back as the same library.
#include <cstdlib>
#include <cstring>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::startMachine();
  fuzzing::writeDriveFile("FUZZ.CRD", data, size);
  if (!readLibraryFile("C:\\FUZZ.CRD")) return 0;

  if (chordLibrary.chordCount < 1 || chordLibrary.chordCount > MAX_CHORDS) std::abort();
  for (int i = 0; i < chordLibrary.chordCount; ++i) {
    const Chord& chord = chordLibrary.chords[i];
    if (chord.noteCount > CHORD_NOTE_SLOTS) std::abort();
    if (std::memchr(chord.symbol, 0, CHORD_SYMBOL_SIZE) == nullptr) std::abort();
  }
  if (std::memchr(chordLibrary.groupName, 0, GROUP_NAME_SIZE) == nullptr) std::abort();

  const ChordLibrary taken = chordLibrary;
  if (writeLibraryFile("C:\\AGAIN.CRD") != 0) std::abort();
  if (!readLibraryFile("C:\\AGAIN.CRD")) std::abort();
  if (std::memcmp(&taken, &chordLibrary, libraryImageSize()) != 0) std::abort();
  return 0;
}
