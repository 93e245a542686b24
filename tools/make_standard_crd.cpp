// SPDX-License-Identifier: GPL-2.0-or-later
// Builds STANDARD.CRD from the readable chord list in assets/chords/standard.txt.
//   make_standard_crd LIST OUTPUT
// The list holds one "group NAME" line and one line per chord: its symbol, then its offsets.
// Blank lines and lines starting with # are skipped. Any line the chord editor could not show
// stops the build with the line's number.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "chords/chord_library.h"

namespace {

// The chord editor shows at most eight notes, and note names up to the second octave.
constexpr int EDITOR_NOTES = 8;
constexpr int EDITOR_HIGHEST_OFFSET = 24;

int fail(const std::string& list, int line, const std::string& why) {
  std::fprintf(stderr, "%s:%d: %s\n", list.c_str(), line, why.c_str());
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_standard_crd LIST OUTPUT\n");
    return 2;
  }
  const std::string listPath = argv[1];
  std::ifstream list(listPath);
  if (!list) return fail(listPath, 0, "cannot be read");

  ChordLibrary library{};
  std::memcpy(library.signature, CRD_SIGNATURE, sizeof CRD_SIGNATURE);
  bool named = false;
  std::string text;
  for (int lineNumber = 1; std::getline(list, text); ++lineNumber) {
    std::istringstream line(text);
    std::string first;
    if (!(line >> first) || first[0] == '#') continue;

    if (first == "group") {
      std::string name;
      std::getline(line >> std::ws, name);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
      if (named) return fail(listPath, lineNumber, "a second group name");
      if (name.empty() || name.size() >= GROUP_NAME_SIZE)
        return fail(listPath, lineNumber, "the group name needs 1 to 19 characters");
      std::memcpy(library.groupName, name.data(), name.size());
      named = true;
      continue;
    }

    if (library.chordCount == MAX_CHORDS) return fail(listPath, lineNumber, "more than 30 chords");
    if (first.size() >= CHORD_SYMBOL_SIZE)
      return fail(listPath, lineNumber, "the symbol " + first + " is longer than 9 characters");
    Chord& chord = library.chords[library.chordCount];
    std::memcpy(chord.symbol, first.data(), first.size());
    std::string word;
    while (line >> word) {
      if (word[0] == '#') break;
      char* end = nullptr;
      const long offset = std::strtol(word.c_str(), &end, 10);
      if (*end != 0 || offset < 0 || offset > EDITOR_HIGHEST_OFFSET)
        return fail(listPath, lineNumber, "the offset " + word + " is no number 0..24");
      if (chord.noteCount == EDITOR_NOTES) return fail(listPath, lineNumber, "more than 8 notes");
      chord.notes[chord.noteCount++] = static_cast<uint8_t>(offset);
    }
    if (chord.noteCount == 0) return fail(listPath, lineNumber, "a chord without notes");
    ++library.chordCount;
  }
  if (!named) return fail(listPath, 0, "no group line");
  if (library.chordCount == 0) return fail(listPath, 0, "no chords");

  const std::string outPath = argv[2];
  const std::string partial = outPath + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&library),
              CRD_HEADER_SIZE + library.chordCount * CHORD_RECORD_SIZE);
    if (!out.flush()) return fail(outPath, 0, "cannot be written");
  }
  if (std::rename(partial.c_str(), outPath.c_str()) != 0) return fail(outPath, 0, "cannot be written");
  return 0;
}
