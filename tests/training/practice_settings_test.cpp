// SPDX-License-Identifier: GPL-2.0-or-later
// PRACTICE.CFG: each line's key and value read or refused, the file's text with its complaints,
// and the text written back read as the same settings, also through DOS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/dos_test_drive.h"
#include "shell/startup.h"
#include "training/practice_settings.h"

namespace {

// Follows the practice settings from text to memory and back. readPracticeLine judges a single
// line, readPracticeText runs a whole text and reports refused lines through a callback, and
// writePracticeText produces text that must read back the same. The last test takes the same path
// through a file on the DOS drive with the global practiceSettings. Complaints gather in this list
// by way of remember(), so a test that counts them clears it first.
std::vector<std::string> g_said;
void remember(const char* complaint) { g_said.emplace_back(complaint); }

// Joins the first chordCount symbols with commas, or gives "*" for all chords, the same spelling
// as the file's chords value; one string then compares the flag, the count and the symbols
// together.
std::string chordList(const PracticeSettings& s) {
  if (s.allChords) return "*";
  std::string out;
  for (int i = 0; i < s.chordCount; ++i) out += (i ? "," : "") + std::string(s.chords[i]);
  return out;
}

TEST(PracticeSettings, EachLineIsTakenOrIgnoredForItsDefault) {
  struct Case {
    const char* line;
    PracticeLineResult result;
    uint16_t intervals;
    uint8_t direction, sound;
    const char* chords;
    // These defaults let the rows that don't concern focus or thru leave both out and still have
    // them checked.
    uint8_t focus = FOCUS_EVEN, thru = 1;
  };
  const PracticeLineResult T = PRACTICE_LINE_TAKEN, E = PRACTICE_LINE_EMPTY, K = PRACTICE_LINE_UNKNOWN_KEY,
                           V = PRACTICE_LINE_BAD_VALUE;
  const uint16_t ALL = ALL_INTERVALS;
  // Keys and words match in either case, and blanks around them and a closing CR are dropped. A
  // repeated distance merges into one bit, yet 007 is refused although its value is in range.
  // Without an equals sign, or with nothing before it, a line is an unknown key and not a bad
  // value. The star for all chords has to stand alone.
  const Case cases[] = {
      {"intervals=5,7", T, 1 << 5 | 1 << 7, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"  Intervals = 0 , 12 \r", T, 1 << 0 | 1 << 12, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=0,1,2,3,4,5,6,7,8,9,10,11,12", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=7,7", T, 1 << 7, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"direction=up", T, ALL, DIRECTION_UP, SOUND_MELODIC, "*"},
      {"direction=DOWN", T, ALL, DIRECTION_DOWN, SOUND_MELODIC, "*"},
      {"direction=both", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"sound=harmonic", T, ALL, DIRECTION_BOTH, SOUND_HARMONIC, "*"},
      {"sound=melodic", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"chords=maj,m,dim", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "maj,m,dim"},
      {"chords= m(maj7) , 6/9", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "m(maj7),6/9"},
      {"chords=*", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"", E, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"   \r", E, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"# intervals=5", E, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"tempo=fast", K, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals", K, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"=5", K, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=13", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=5,,7", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=-1", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=5 7", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=P5", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"intervals=007", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"direction=sideways", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"direction=", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"sound=loud", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"chords=", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"chords=maj,,m", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"chords=toolongsymbol", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"chords=maj,*", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"chords=ma\x01j", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"focus=weak", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*", FOCUS_WEAK, 1},
      {" FOCUS = Even ", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*", FOCUS_EVEN, 1},
      {"thru=off", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*", FOCUS_EVEN, 0},
      {"Thru=ON", T, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*", FOCUS_EVEN, 1},
      {"focus=strong", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"focus=", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"thru=1", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
      {"thru=on,off", V, ALL, DIRECTION_BOTH, SOUND_MELODIC, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each row starts from fresh defaults and compares all the settings, so a refused line that
    // changed something before failing would show up.
    PracticeSettings s = defaultPracticeSettings();
    EXPECT_EQ(readPracticeLine(s, c.line, std::strlen(c.line)), c.result);
    EXPECT_EQ(s.intervals, c.intervals);
    EXPECT_EQ(s.direction, c.direction);
    EXPECT_EQ(s.sound, c.sound);
    EXPECT_EQ(chordList(s), c.chords);
    EXPECT_EQ(s.focus, c.focus);
    EXPECT_EQ(s.thru, c.thru);
  }
}

TEST(PracticeSettings, AFileIsReadLineByLineAndEachIgnoredLineIsSaidOnce) {
  const std::string text =
      "intervals=5,7\r\ndirection=up\r\ncolour=red\r\nsound=harmonic\r\nchords=maj,\r\n\r\ndirection=dwon\r\n";
  PracticeSettings s{};
  g_said.clear();
  readPracticeText(s, text.data(), text.size(), remember);
  EXPECT_EQ(s.intervals, 1 << 5 | 1 << 7);
  // A bad value after a good one leaves what the good one set.
  EXPECT_EQ(s.direction, DIRECTION_UP);
  EXPECT_EQ(s.sound, SOUND_HARMONIC);
  // The one chords line was refused for its empty last item, so this value is the default: a good
  // "maj" before the stray comma isn't kept by itself.
  EXPECT_TRUE(s.allChords);
  ASSERT_EQ(g_said.size(), 3u);
  EXPECT_EQ(g_said[0], "PRACTICE.CFG line 3 ignored (unknown key): colour=red");
  EXPECT_EQ(g_said[1], "PRACTICE.CFG line 5 ignored (bad value, default kept): chords=maj,");
  EXPECT_EQ(g_said[2], "PRACTICE.CFG line 7 ignored (bad value, default kept): direction=dwon");

  // Control characters never reach the terminal.
  const std::string noisy = "x\x1b[2J=1";
  g_said.clear();
  readPracticeText(s, noisy.data(), noisy.size(), remember);
  ASSERT_EQ(g_said.size(), 1u);
  // The text is an unknown key, so it is quoted in the complaint; the ESC that would start a
  // terminal sequence must not be in that quote.
  EXPECT_EQ(g_said[0].find('\x1b'), std::string::npos);
}

TEST(PracticeSettings, WrittenTextIsReadBackTheSame) {
  PracticeSettings chosen = defaultPracticeSettings();
  char text[2048];
  size_t n = writePracticeText(chosen, text, sizeof text);
  // The length comes from the return value, so the comparison covers exactly the bytes written.
  EXPECT_EQ(std::string(text, n),
            "intervals=0,1,2,3,4,5,6,7,8,9,10,11,12\r\ndirection=both\r\nsound=melodic\r\nchords=*\r\n");

  chosen.intervals = 1 << 3 | 1 << 4 | 1 << 12;
  chosen.direction = DIRECTION_DOWN;
  chosen.sound = SOUND_HARMONIC;
  chosen.allChords = false;
  chosen.chordCount = MAX_CHORDS;
  // Fills the list to its limit with distinct symbols, to show that the longest chords line still
  // fits the 2048 bytes and is accepted by the reader.
  for (int i = 0; i < MAX_CHORDS; ++i) std::snprintf(chosen.chords[i], CHORD_SYMBOL_SIZE, "m%07d", i);
  n = writePracticeText(chosen, text, sizeof text);
  // Zero is how the writer reports a text that doesn't fit, so going on would read back nothing.
  ASSERT_GT(n, 0u);
  PracticeSettings back{};
  g_said.clear();
  readPracticeText(back, text, n, remember);
  // No complaint means the writer put out no line that the reader refuses; a lost line would
  // otherwise be hidden behind a default.
  EXPECT_TRUE(g_said.empty());
  EXPECT_EQ(back.intervals, chosen.intervals);
  EXPECT_EQ(back.direction, chosen.direction);
  EXPECT_EQ(back.sound, chosen.sound);
  EXPECT_EQ(chordList(back), chordList(chosen));
  // The first two lines take 18 + 16 = 34 bytes and the sound line would pass 40. The answer is 0
  // and not 34, so a caller can't save half the settings by mistake.
  EXPECT_EQ(writePracticeText(chosen, text, 40), 0u) << "a text that does not fit is not cut";
}

TEST(PracticeSettings, FocusAndThruAreWrittenOnlyWhenTheyDifferFromTheirDefaults) {
  PracticeSettings s = defaultPracticeSettings();
  s.focus = FOCUS_WEAK;
  s.thru = 0;
  char text[2048];
  size_t n = writePracticeText(s, text, sizeof text);
  EXPECT_EQ(std::string(text, n), "intervals=0,1,2,3,4,5,6,7,8,9,10,11,12\r\ndirection=both\r\nsound=melodic\r\nchords=*\r\n"
                                  "focus=weak\r\nthru=off\r\n");
  PracticeSettings back{};
  readPracticeText(back, text, n, remember);
  EXPECT_EQ(back.focus, FOCUS_WEAK);
  EXPECT_EQ(back.thru, 0);
  // Even a buffer of exactly the text's length is refused: the writer needs at least one byte more
  // than it reports.
  EXPECT_EQ(writePracticeText(s, text, n), 0u) << "a text that does not fit is not cut";
}

// Gives each test a drive C with an empty VANTOR directory and names it as the program directory,
// which is where PRACTICE.CFG is looked for and saved. The base SetUp runs first, because driveC
// is used right after it.
class PracticeFile : public testing_dos::DosTest {
protected:
  void SetUp() override {
    DosTest::SetUp();
    std::strcpy(startupPaths.programDirectory, "C:\\VANTOR");
    driveC.makeDirectory("VANTOR");
  }
};

TEST_F(PracticeFile, SavedThroughDosAndLoadedAgain) {
  loadPracticeSettings();
  EXPECT_EQ(practiceSettings.intervals, ALL_INTERVALS) << "no file: the defaults";
  practiceSettings.intervals = 1 << 5 | 1 << 7;
  practiceSettings.direction = DIRECTION_UP;
  // Zero means saved; the file is read next, so a failure stops the test here.
  ASSERT_EQ(savePracticeSettings(), 0);
  EXPECT_EQ(driveC.read("VANTOR/PRACTICE.CFG"),
            "intervals=5,7\r\ndirection=up\r\nsound=melodic\r\nchords=*\r\n");
  // Memory goes back to the defaults before loading, so the values checked afterwards can only
  // have come from the file.
  practiceSettings = defaultPracticeSettings();
  loadPracticeSettings();
  EXPECT_EQ(practiceSettings.intervals, 1 << 5 | 1 << 7);
  EXPECT_EQ(practiceSettings.direction, DIRECTION_UP);
}

} // namespace
