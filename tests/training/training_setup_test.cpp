// SPDX-License-Identifier: GPL-2.0-or-later
// The training setup dialog: its limits, the order of its widgets within a pass, the ways out,
// the range boxes and the arpeggio box, and what it leaves behind.
#include <gtest/gtest.h>

#include <cstring>

#include "training/exercise.h"
#include "training/training_fixture.h"
#include "training/training_setup.h"

namespace {

using training_test::TrainingTest;

// The windows' top-left corners; every widget lies at a fixed offset from them.
constexpr int WINDOW_X = 185;
constexpr int INTERVAL_WINDOW_Y = 152;
constexpr int CHORD_WINDOW_Y = 141;

class TrainingSetupTest : public TrainingTest {
protected:
  static int top(uint8_t kind) { return kind == TRAINING_CHORDS ? CHORD_WINDOW_Y : INTERVAL_WINDOW_Y; }
  static int bottom(uint8_t kind) { return kind == TRAINING_CHORDS ? 381 : 362; }

  // Where a labelled box's text starts: label, 3 pixels, the box's bevel and margin.
  static int boxTextX(const char* label) { return WINDOW_X + 10 + 8 * static_cast<int>(std::strlen(label)) + 3 + 3; }

  // Runs the dialog with keys already typed, and looks at the screen `lookMs` into it.
  std::vector<uint8_t> runWith(uint8_t kind, const std::vector<std::string>& typed, double lookMs = 300,
                               const std::vector<std::string>& closing = {"Esc"}) {
    keys(typed);
    std::vector<uint8_t> shot;
    later(lookMs, [&shot] { shot = planes(); });
    keysLater(lookMs + 100, closing);
    openTrainingSetup(trainingSettings, kind);
    return shot;
  }
};

TEST_F(TrainingSetupTest, FieldsKeepTheirLimits) {
  struct Case {
    uint8_t kind;
    std::vector<std::string> keys;
    const char* label;
    int dy; // the box's row from the window's top
    const char* shown;
  };
  const Case cases[] = {
      {TRAINING_INTERVALS, {"n", "0", "Enter"}, "Number of intervals:", 40, "   1"},
      {TRAINING_INTERVALS, {"n", "9", "Enter"}, "Number of intervals:", 40, "   5"},
      {TRAINING_INTERVALS, {"N", "3", "0", "0", "Enter"}, "Number of intervals:", 40, "   5"},
      {TRAINING_INTERVALS, {"d", "-", "2", ".", "5", "Enter"}, "Delay between tones:", 70, "  2.50"},
      {TRAINING_INTERVALS, {"d", "1", "2", "Enter"}, "Delay between tones:", 70, " 10.00"},
      {TRAINING_INTERVALS, {"d", "1", ".", "2", "3", "9", "Tab"}, "Delay between tones:", 70, "  1.23"},
      {TRAINING_INTERVALS, {"d", "Esc", "Esc"}, "Delay between tones:", 70, "  1.00"},
      {TRAINING_CHORDS, {"d", "0", ".", "2", "9", "Enter"}, "Delay between chords:", 70, "  0.29"},
      {TRAINING_CHORDS, {"n", "3", "Enter"}, "Number of chords:", 40, "   3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.label << " " << c.shown);
    trainingSettings = defaultSettings();
    std::vector<uint8_t> shot = runWith(c.kind, c.keys);
    EXPECT_TRUE(shotTextAt(shot, c.shown, boxTextX(c.label), top(c.kind) + c.dy + 3, 1, 0));
    EXPECT_EQ(trainingSettings.trainingKind, c.kind);
    EXPECT_FALSE(armed());
  }
  // What the cases above stored, checked on fresh runs.
  struct Stored {
    std::vector<std::string> keys;
    uint8_t kind;
    float delay;
    uint8_t length, onTime;
  };
  const Stored stored[] = {
      {{"d", "-", "2", ".", "5", "Enter"}, TRAINING_INTERVALS, 2.5f, 1, 80},
      {{"d", "1", "2", "Enter"}, TRAINING_INTERVALS, 10.0f, 1, 80},
      {{"d", "1", ".", "2", "3", "9", "Enter"}, TRAINING_INTERVALS, 1.23f, 1, 80},
      {{"n", "0", "Enter"}, TRAINING_INTERVALS, 1.0f, 1, 80},
      {{"n", "4", "Enter"}, TRAINING_CHORDS, 1.0f, 4, 80},
  };
  for (const Stored& s : stored) {
    trainingSettings = defaultSettings();
    runWith(s.kind, s.keys);
    EXPECT_EQ(trainingSettings.delaySeconds[s.kind], s.delay);
    EXPECT_EQ(trainingSettings.sequenceLength[s.kind], s.length);
    EXPECT_EQ(trainingSettings.onTimePercent[s.kind], s.onTime);
    // The other kind's member stays as it was.
    EXPECT_EQ(trainingSettings.delaySeconds[1 - s.kind], 1.0f);
    EXPECT_EQ(trainingSettings.sequenceLength[1 - s.kind], 1);
  }
}

TEST_F(TrainingSetupTest, OnTimeIsCappedAndItsLetterAlsoEndsTheDialogAsOk) {
  struct Case {
    std::vector<std::string> keys;
    uint8_t stored;
  };
  const Case cases[] = {{{"o", "1", "5", "0", "Enter"}, 100}, {{"o", "0", "Enter"}, 0}, {{"O", "5", "0", "Tab"}, 50}};
  for (const Case& c : cases) {
    trainingSettings = defaultSettings();
    keys(c.keys);
    // Nothing but the on-time keys is typed: the dialog must end by itself.
    later(2000, [] { pc::requestClose(); });
    openTrainingSetup(trainingSettings, TRAINING_INTERVALS);
    EXPECT_FALSE(closeRequested()) << "the letter O ended the dialog";
    EXPECT_EQ(trainingSettings.onTimePercent[0], c.stored);
    EXPECT_TRUE(armed());
  }
}

TEST_F(TrainingSetupTest, OkArmsSeedsAndPromptsCancelDisarms) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int clickX, clickDy; // a click instead, from the window's top; clickX 0 for none
    bool armed;
  };
  const Case cases[] = {
      {"Enter", {"Enter"}, 0, 0, true},
      {"Ok button", {}, WINDOW_X + 35 + 30, 210 - 45 + 15, true},
      {"Esc", {"Esc"}, 0, 0, false},
      {"letter c", {"c"}, 0, 0, false},
      {"Cancel button", {}, WINDOW_X + 155 + 30, 210 - 45 + 15, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trainingSettings.armed = 1;
    showTrainingLine(SEQUENCE_LINE_ROW, "Sequence was:  c5 e5 ");
    randomGenerator.state = 0xDEADBEEF;
    std::vector<uint8_t> before = planes();
    keys(c.keys);
    if (c.clickX) clickLater(200, c.clickX, INTERVAL_WINDOW_Y + c.clickDy);
    later(3000, [] { pc::requestClose(); });
    openTrainingSetup(trainingSettings, TRAINING_INTERVALS);
    ASSERT_FALSE(closeRequested());
    EXPECT_EQ(armed(), c.armed);
    EXPECT_TRUE(lineEmpty(SEQUENCE_LINE_ROW)) << "opening the dialog clears the lines";
    if (c.armed) {
      EXPECT_TRUE(lineShows(STATUS_LINE_ROW, PLAY_PROMPT));
      EXPECT_EQ(randomGenerator.state, static_cast<uint32_t>(calendarTime()) & 0xFFFF);
    } else {
      EXPECT_TRUE(lineEmpty(STATUS_LINE_ROW));
      EXPECT_EQ(randomGenerator.state, 0xDEADBEEFu);
    }
    // The screen beneath the window is back, apart from the training lines.
    std::vector<uint8_t> after = planes();
    for (int p = 0; p < 4; ++p) {
      for (int row = INTERVAL_WINDOW_Y; row <= 362; ++row) {
        if (row >= STATUS_LINE_ROW && row <= STATUS_LINE_ROW + 16) continue;
        for (int b = 0; b < 80; ++b) {
          size_t at = p * pc::VGA_PLANE_BYTES + row * 80 + b;
          ASSERT_EQ(after[at], before[at]) << "row " << row << " byte " << b;
        }
      }
    }
    clearTrainingLine(STATUS_LINE_ROW);
  }
}

TEST_F(TrainingSetupTest, EscKeepsTheEditsButLeavesTheTrainingDisarmed) {
  keys({"d", "2", "Enter", "Esc"});
  openTrainingSetup(trainingSettings, TRAINING_INTERVALS);
  EXPECT_EQ(trainingSettings.delaySeconds[0], 2.0f);
  EXPECT_FALSE(armed());
}

TEST_F(TrainingSetupTest, RangeBoxesStepBySemitoneAndOctaveAndTakeABackwardsRange) {
  const int y = INTERVAL_WINDOW_Y;
  // Arrows right of each box: the up arrow on the box's top half, the down arrow on its bottom.
  const int lowArrowX = WINDOW_X + 58 + 38 + 4 + 5, highArrowX = WINDOW_X + 142 + 38 + 4 + 5;
  const int upRow = y + 100 + 4, downRow = y + 100 + 17;
  clickLater(100, lowArrowX, upRow);                        // 60 -> 61
  clickLater(300, highArrowX, downRow, pc::MOUSE_RIGHT);    // 72 -> 60
  std::vector<uint8_t> shot;
  later(600, [&shot] { shot = planes(); });
  keysLater(700, {"Enter"});
  openTrainingSetup(trainingSettings, TRAINING_INTERVALS);
  EXPECT_EQ(trainingSettings.rangeLow[0], 61);
  EXPECT_EQ(trainingSettings.rangeHigh[0], 60) << "a range the wrong way about is kept";
  EXPECT_EQ(trainingSettings.rangeLow[1], 60);
  EXPECT_TRUE(shotTextAt(shot, "c#5", WINDOW_X + 58 + 3, y + 103, 1, 0));
  EXPECT_TRUE(shotTextAt(shot, "c5", WINDOW_X + 142 + 3, y + 103, 1, 0));
  EXPECT_TRUE(armed());
}

TEST_F(TrainingSetupTest, ChordDialogShowsItsExtrasAndTogglesArpeggio) {
  const int y = CHORD_WINDOW_Y;
  clickLater(100, WINDOW_X + 136 + 4, y + 133 + 8);
  std::vector<uint8_t> shot;
  later(400, [&shot] { shot = planes(); });
  keysLater(500, {"Esc"});
  openTrainingSetup(trainingSettings, TRAINING_CHORDS);
  EXPECT_EQ(trainingSettings.arpeggio, 1);
  EXPECT_EQ(trainingSettings.trainingKind, TRAINING_CHORDS);
  const std::string title = "Start chord training";
  EXPECT_TRUE(shotTextAt(shot, title.c_str(), WINDOW_X + (270 - 8 * int(title.size())) / 2, y + 10, 0, 7));
  // Labels and captions above the row of their hotkey's underline.
  EXPECT_TRUE(shotTextAt(shot, "Delay between chords:", WINDOW_X + 10, y + 73, 0, 7, 14));
  EXPECT_TRUE(shotTextAt(shot, "sec", WINDOW_X + 236, y + 73, 0, 7));
  EXPECT_TRUE(shotTextAt(shot, "Arpeggio", WINDOW_X + 151, y + 133, 0, 7));
  EXPECT_TRUE(shotTextAt(shot, "Test group", WINDOW_X + 50 + 3, y + 163, 1, 0));
  EXPECT_TRUE(shotTextAt(shot, "   1", boxTextX("Number of chords:"), y + 43, 1, 0));
  EXPECT_TRUE(shotTextAt(shot, "c5", WINDOW_X + 58 + 3, y + 103, 1, 0));
  EXPECT_TRUE(shotTextAt(shot, "f5", WINDOW_X + 142 + 3, y + 103, 1, 0));
  EXPECT_TRUE(shotTextAt(shot, "Load", WINDOW_X + 214 + (50 - 32) / 2, y + 155 + 8, 0, 7, 14));

  // A second click turns it off again.
  clickLater(100, WINDOW_X + 136 + 4, y + 133 + 8);
  keysLater(400, {"Enter"});
  openTrainingSetup(trainingSettings, TRAINING_CHORDS);
  EXPECT_EQ(trainingSettings.arpeggio, 0);
}

TEST_F(TrainingSetupTest, ClosingTheProgramEndsTheDialogDisarmed) {
  trainingSettings.armed = 1;
  later(500, [] { pc::requestClose(); });
  pc::TimeNs start = pc::machineTime();
  openTrainingSetup(trainingSettings, TRAINING_INTERVALS);
  EXPECT_LT((pc::machineTime() - start) / 1e9, 1.0);
  EXPECT_FALSE(armed());
}

} // namespace
