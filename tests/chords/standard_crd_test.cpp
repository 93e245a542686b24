// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;

// The library a first run trains with must load, and every chord must be one the editor can show.
TEST(StandardCrd, IsAFullLibraryOfPlayableCommonChords) {
  const fs::path file = fs::path(VANTOR_BUILD_DATA_DIR) / "STANDARD.CRD";
  ASSERT_TRUE(fs::exists(file)) << "built by make_standard_crd";
  pc::MachineConfig config = testing_pc::virtualConfig();
  config.drives['C'] = VANTOR_BUILD_DATA_DIR;
  pc::buildMachine(config);
  const bool accepted = readLibraryFile("c:\\standard.crd");
  pc::shutdownMachine();
  ASSERT_TRUE(accepted);

  const int count = chordLibrary.chordCount;
  EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(CRD_HEADER_SIZE + CHORD_RECORD_SIZE * count));
  EXPECT_GE(count, 20);
  EXPECT_GT(std::strlen(chordLibrary.groupName), 0u);

  std::set<std::string> symbols;
  for (int i = 0; i < count; ++i) {
    const Chord& c = chordLibrary.chords[i];
    SCOPED_TRACE(c.symbol);
    EXPECT_TRUE(symbols.insert(c.symbol).second) << "a second chord of this symbol";
    EXPECT_GE(c.noteCount, 3);
    EXPECT_LE(c.noteCount, 8);
    EXPECT_EQ(c.notes[0], 0) << "played from the root";
    for (int k = 1; k < c.noteCount; ++k) {
      EXPECT_GT(c.notes[k], c.notes[k - 1]) << "played upwards";
      EXPECT_LE(c.notes[k], 24) << "beyond the editor's note names";
    }
    for (int k = c.noteCount; k < CHORD_NOTE_SLOTS; ++k) EXPECT_EQ(c.notes[k], 0);
  }
  for (const char* common : {"maj", "m", "dim", "aug", "sus4", "6", "7", "maj7", "m7", "9"})
    EXPECT_TRUE(symbols.count(common)) << common;

  // Spot checks that the symbols carry the right notes.
  auto notesOf = [&](const char* symbol) {
    std::string s;
    for (int i = 0; i < count; ++i)
      if (std::strcmp(chordLibrary.chords[i].symbol, symbol) == 0)
        for (int k = 0; k < chordLibrary.chords[i].noteCount; ++k)
          s += std::to_string(chordLibrary.chords[i].notes[k]) + " ";
    return s;
  };
  EXPECT_EQ(notesOf("maj"), "0 4 7 ");
  EXPECT_EQ(notesOf("m"), "0 3 7 ");
  EXPECT_EQ(notesOf("7"), "0 4 7 10 ");
  EXPECT_EQ(notesOf("m7b5"), "0 3 6 10 ");
  EXPECT_EQ(notesOf("dim7"), "0 3 6 9 ");
}

} // namespace
