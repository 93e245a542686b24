// SPDX-License-Identifier: GPL-2.0-or-later
// The chord editor's widgets against the library: the note check boxes set the note count, the
// spin boxes keep the limits of the opening while "( )" switches names and numbers, the symbol
// field is cut to its record, and Play holds and releases exactly the notes it started.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chords/chord_editor.h"
#include "chords/chord_library.h"
#include "training/training_fixture.h"

namespace {

using training_test::NoteEvent;
using training_test::TrainingTest;

// The note fields' places (VRAM rows): note k's field, its up and down arrows and its check box.
int noteX(int k) { return 248 + 68 * (k % 4); }
int noteRow(int k) { return k < 4 ? 263 : 296; }
constexpr int NAMES_BOX_X = 491, NAMES_BOX_ROW = 240;

class ChordEditorTest : public TrainingTest {
protected:
  void SetUp() override {
    TrainingTest::SetUp();
    chordEditor = {0, 1, 0, 0};
    setNoteDefaults(DEVICE_MPU401, 2, 90);
  }

  void clickCheck(double ms, int k) { clickLater(ms, noteX(k) + 55, noteRow(k) + 7); }
  void clickUp(double ms, int k, int button = pc::MOUSE_LEFT) { clickLater(ms, noteX(k) + 39, noteRow(k) + 4, button); }
  void clickDown(double ms, int k, int button = pc::MOUSE_LEFT) {
    clickLater(ms, noteX(k) + 39, noteRow(k) + 17, button);
  }

  // Runs the editor on `device`; the actions scheduled before run while it waits, and `look`
  // at `lookMs`, before Esc closes it.
  void run(OutputDevice device, double lookMs, std::function<void()> look = [] {}) {
    later(lookMs, std::move(look));
    keysLater(lookMs + 100, {"Esc"});
    openChordEditor(device);
  }

  // Note k's field shows `text`, light blue on black.
  static ::testing::AssertionResult fieldShows(int k, const char* text) {
    return textAt(text, noteX(k) + 3, noteRow(k) + 3, 1, 0);
  }
  static ::testing::AssertionResult boxShows(int k, bool marked) {
    return glyphAt(marked ? 3 : 2, noteX(k) + 51, noteRow(k) + 3, 0, 7);
  }
};

TEST_F(ChordEditorTest, TheNoteBoxesSetTheCountWhateverTheOtherBoxesShowed) {
  setLibrary({{"", {}}});
  clickCheck(200, 7);
  run(DEVICE_MPU401, 600, [] {
    const Chord& c = chordLibrary.chords[0];
    EXPECT_EQ(c.noteCount, 8);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(c.notes[k], 0);
      EXPECT_TRUE(fieldShows(k, "c0")) << k;
      EXPECT_TRUE(boxShows(k, true)) << k;
    }
  });

  struct Case {
    int box;
    uint8_t count;
    std::vector<uint8_t> notes;
  };
  // Clearing the marked box of note 6 leaves five notes; marking the clear box of note 8 then
  // gives eight again, the three left out coming back as 0.
  const Case cases[] = {{5, 5, {1, 2, 3, 4, 5, 0, 0, 0}},
                        {7, 8, {1, 2, 3, 4, 5, 0, 0, 0}},
                        {2, 2, {1, 2, 0, 0, 0, 0, 0, 0}},
                        {0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
                        {7, 8, {0, 0, 0, 0, 0, 0, 0, 0}}};
  setLibrary({{"x", {1, 2, 3, 4, 5, 6, 7, 8}}});
  for (const Case& c : cases) {
    clickCheck(200, c.box);
    run(DEVICE_MPU401, 400, [&] {
      const Chord& chord = chordLibrary.chords[0];
      EXPECT_EQ(chord.noteCount, c.count) << "box " << c.box;
      for (int k = 0; k < 8; ++k) EXPECT_TRUE(boxShows(k, k < c.count)) << "box " << c.box << " shows " << k;
      EXPECT_EQ(std::vector<uint8_t>(chord.notes, chord.notes + 8), c.notes) << "box " << c.box;
    });
  }
}

TEST_F(ChordEditorTest, SpinBoxesKeepTheLimitsOfTheOpeningWhileTheNamesBoxSwitchesTheirTexts) {
  struct Case {
    const char* what;
    uint8_t namesAtOpening;
    int upRightClicks;
    bool toggle;
    uint8_t value;
    const char* shown;
  };
  const Case cases[] = {
      {"names: two octaves at most", 1, 3, false, 24, "c2"},
      {"names, then numbers: still 24", 1, 3, true, 24, "24"},
      {"numbers: up to 67", 0, 6, false, 67, "67"},
      {"numbers, then names: 67 is g5", 0, 6, true, 67, "g5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setLibrary({{"x", {0, 4, 7}}});
    chordEditor.showNoteNames = c.namesAtOpening;
    double at = 200;
    for (int i = 0; i < c.upRightClicks; ++i, at += 100) clickUp(at, 1, pc::MOUSE_RIGHT);
    if (c.toggle) clickLater(at, NAMES_BOX_X, NAMES_BOX_ROW), at += 100;
    clickUp(at, 1, pc::MOUSE_RIGHT);
    run(DEVICE_MPU401, at + 300, [&] {
      EXPECT_EQ(chordLibrary.chords[0].notes[1], c.value);
      EXPECT_TRUE(fieldShows(1, c.shown));
      // The other fields follow the names box too.
      EXPECT_TRUE(fieldShows(2, (c.namesAtOpening != 0) != c.toggle ? "g0" : "7"));
    });
    EXPECT_EQ(chordEditor.showNoteNames, c.toggle ? 1 - c.namesAtOpening : c.namesAtOpening) << "kept for the next opening";
  }

  // The left button steps by one and stops at 0; a note the chord does not use stays 0.
  setLibrary({{"x", {0, 4, 7}}});
  chordEditor.showNoteNames = 1;
  clickDown(200, 1);
  clickDown(300, 0);
  clickUp(400, 3);
  clickUp(500, 3, pc::MOUSE_RIGHT);
  run(DEVICE_MPU401, 800, [] {
    const Chord& c = chordLibrary.chords[0];
    EXPECT_EQ(c.notes[1], 3);
    EXPECT_EQ(c.notes[0], 0);
    EXPECT_EQ(c.notes[3], 0);
    EXPECT_EQ(c.noteCount, 3);
    EXPECT_TRUE(fieldShows(1, "d#0"));
    EXPECT_TRUE(fieldShows(3, "c0"));
  });
}

TEST_F(ChordEditorTest, AChordSymbolKeepsItsFirstNineCharactersAndTheListShowsIt) {
  setLibrary({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}});
  keysLater(200, {"Down", "c"});
  later(300, [] { typeText("abcdefghij"); });
  keysLater(400, {"Enter"});
  run(DEVICE_MPU401, 800, [] {
    // The list's second row, selected: black on the light blue bar.
    EXPECT_TRUE(textAt("abcdefghi", 136, 203 + 16, 0, 1));
    EXPECT_TRUE(textAt("maj", 136, 203, 1, 0));
  });
  EXPECT_STREQ(chordLibrary.chords[1].symbol, "abcdefghi");
  EXPECT_EQ(chordEditor.selectedChord, 1);
}

TEST_F(ChordEditorTest, PlayHoldsTheChordAndStopAndExitReleaseTheNotesItStarted) {
  setLibrary({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}});
  keysLater(200, {"p"});
  // Stop after the selection moved releases maj, not m; then m is held when the editor closes.
  keysLater(400, {"Down"});
  keysLater(500, {"p"});
  keysLater(600, {"p"});
  run(DEVICE_MPU401, 800, [] { EXPECT_EQ(chordEditor.chordSounding, 1); });
  EXPECT_EQ(chordEditor.chordSounding, 0);

  struct Expected {
    bool on;
    uint8_t note;
  };
  const Expected expected[] = {{true, 60},  {true, 64},  {true, 67},  {false, 60}, {false, 64}, {false, 67},
                               {true, 60},  {true, 63},  {true, 67},  {false, 60}, {false, 63}, {false, 67}};
  ASSERT_EQ(training_test::g_notes.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const NoteEvent& e = training_test::g_notes[i];
    EXPECT_EQ(e.on, expected[i].on) << i;
    EXPECT_EQ(e.note, expected[i].note) << i;
    EXPECT_EQ(e.channel, 2) << i;
    EXPECT_EQ(e.velocity, e.on ? 90 : 127) << i;
  }
  // The three notes of a chord start together.
  EXPECT_EQ(training_test::g_notes[2].at - training_test::g_notes[0].at < pc::NS_PER_MS, true);
}

TEST_F(ChordEditorTest, ANewLibraryHoldsOneEmptyChordThatPlaysNothingAndSurvivesDel) {
  setLibrary({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}});
  std::strcpy(libraryPath, "c:\\vantor\\standard.crd");
  keysLater(200, {"n"});
  keysLater(300, {"d"});
  keysLater(400, {"p"});
  keysLater(500, {"p"});
  // One entry, selected and empty: the light blue bar alone.
  run(DEVICE_MPU401, 800, [] { EXPECT_TRUE(areaIs(136, 203, 215, 218, 1)); });
  EXPECT_EQ(chordLibrary.chordCount, 1);
  EXPECT_EQ(chordLibrary.chords[0].symbol[0], 0);
  EXPECT_EQ(chordLibrary.groupName[0], 0);
  EXPECT_EQ(libraryPath[0], 0);
  EXPECT_TRUE(training_test::g_notes.empty());
}

} // namespace
