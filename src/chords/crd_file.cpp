// SPDX-License-Identifier: GPL-2.0-or-later
#include "chords/crd_file.h"

#include <cstring>

#include "chords/chord_library.h"
#include "files/file_io.h"

const char FILE_ERROR_TEXTS[FILE_ERROR_TEXT_COUNT][FILE_ERROR_TEXT_SIZE] = {
    "Error",
    "Error",
    "No such file or directory",
    "Path not found",
    "Too many open files",
    "Permission denied",
    "Error",
    "Drive not ready",
};

const char* fileErrorText(int code) {
  return (code >= 0 && code < FILE_ERROR_TEXT_COUNT) ? FILE_ERROR_TEXTS[code] : FILE_ERROR_TEXTS[0];
}

int writeLibraryFile(const char* path) {
  return writeWholeFile(path, &chordLibrary, libraryImageSize());
}

namespace {

// A text that fills its whole field is cut to the field, so that nothing reads past it.
void terminateWithin(char* text, int size) {
  if (std::memchr(text, 0, size) == nullptr) text[size - 1] = 0;
}

bool refuse() {
  resetLibrary();
  return false;
}

} // namespace

bool libraryFileAccepted(const uint8_t* bytes, size_t length) {
  // Only the first signature byte is compared; the library's signature is always the constant.
  if (length == 0 || bytes[0] != CRD_SIGNATURE[0]) return false;
  const uint8_t count = length >= CRD_HEADER_SIZE ? bytes[CRD_HEADER_SIZE - 1] : 0;
  return count >= 1 && count <= MAX_CHORDS;
}

bool readLibraryFile(const char* path) {
  // The whole image at once; whatever a short file lacks stays zero, an empty chord from the cut on.
  uint8_t image[sizeof(ChordLibrary)] = {};
  const auto result = readWholeFile(path, image, sizeof image);
  if (result != FILE_RESULT_OK && result != FILE_RESULT_NOTHING_READ) return refuse();
  if (!libraryFileAccepted(image, sizeof image)) return refuse();

  resetLibrary();
  std::memcpy(chordLibrary.groupName, image + 4, GROUP_NAME_SIZE);
  const uint8_t count = image[CRD_HEADER_SIZE - 1];
  chordLibrary.chordCount = count;
  std::memcpy(chordLibrary.chords, image + CRD_HEADER_SIZE, count * CHORD_RECORD_SIZE);

  terminateWithin(chordLibrary.groupName, GROUP_NAME_SIZE);
  for (int i = 0; i < count; ++i) {
    Chord& chord = chordLibrary.chords[i];
    terminateWithin(chord.symbol, CHORD_SYMBOL_SIZE);
    // Every player of a chord loops over noteCount offsets; more than the record holds is cut.
    if (chord.noteCount > CHORD_NOTE_SLOTS) chord.noteCount = CHORD_NOTE_SLOTS;
  }
  return true;
}
