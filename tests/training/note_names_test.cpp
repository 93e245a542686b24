// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "training/note_names.h"

namespace {

TEST(NoteNames, NotesAreNamedWithLowerCaseLetterAndOctave) {
  struct Case {
    int note;
    const char* name;
  };
  const Case cases[] = {
      {0, "c0"},    {60, "c5"},  {61, "c#5"}, {119, "b9"}, {120, "c10"},
      {121, "c#10"}, {127, "g10"}, {128, "c0"}, {255, "g10"},
  };
  for (const Case& c : cases) {
    // The longest name, "c#10", must fit the 5 bytes callers give it.
    char text[6];
    std::memset(text, 'X', sizeof text);
    noteName(static_cast<uint8_t>(c.note), text);
    EXPECT_STREQ(text, c.name) << "note " << c.note;
    EXPECT_EQ(text[5], 'X') << "note " << c.note << " wrote past its buffer";
  }
}

TEST(NoteNames, PitchClassKeepsItsCapitalAndShowsNoOctave) {
  struct Case {
    int note;
    const char* name;
  };
  const Case cases[] = {{49, "C#"}, {61, "C#"}, {0, "C"}, {71, "B"}, {189, "C#"}};
  for (const Case& c : cases) {
    char text[3];
    pitchClassName(static_cast<uint8_t>(c.note), text);
    EXPECT_STREQ(text, c.name) << "note " << c.note;
  }
}

TEST(NoteNames, IntervalsAreNamedByMagnitudeUpToOneOctave) {
  struct Case {
    int semitones;
    const char* name;
  };
  const Case cases[] = {
      {0, "Unison"},        {1, "a Semitone/Minor 2nd"}, {-7, "a Perfect 5th"},
      {7, "a Perfect 5th"}, {12, "One Octave"},          {-12, "One Octave"},
      {13, "Out Of Range"}, {14, "Out Of Range"},        {-40, "Out Of Range"},
      {INT_MAX, "Out Of Range"}, {INT_MIN, "Out Of Range"},
  };
  for (const Case& c : cases) {
    char text[21];
    intervalName(c.semitones, text);
    EXPECT_STREQ(text, c.name) << c.semitones << " semitones";
  }
}

TEST(NoteNames, EveryIntervalTextFitsTwentyOneBytes) {
  for (int i = 0; i < INTERVAL_NAMES_COUNT; ++i)
    EXPECT_LE(std::strlen(INTERVAL_NAMES[i]), 20u) << INTERVAL_NAMES[i];
}

} // namespace
