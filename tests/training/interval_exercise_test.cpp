// SPDX-License-Identifier: GPL-2.0-or-later
// Interval exercises: the notes played and their timing, the questions and their titles, the
// verdicts in both answer modes, and the summary line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "training/exercise.h"
#include "training/interval_exercise.h"
#include "training/note_names.h"
#include "training/training_fixture.h"

namespace {

using training_test::g_notes;
using training_test::NoteEvent;
using training_test::ticksBetween;
using training_test::TrainingTest;

class IntervalExerciseTest : public TrainingTest {
protected:
  // The title drawn black on the window's face, centred between its edges.
  ::testing::AssertionResult titleShows(const PopupWindow& w, int dy, const std::string& title) {
    int x = w.x1 + (w.x2 - w.x1 - 8 * static_cast<int>(title.size())) / 2;
    return shotTextAt(planes(), title.c_str(), x, w.y1 + dy, 0, COLOUR_LIGHT_GREY);
  }

  // A generator state from which the next `count` notes of the range hold no repeated neighbour.
  static void seedWithoutUnison(int count, uint8_t low, uint8_t high) {
    for (uint32_t s = 1;; ++s) {
      randomGenerator.state = s;
      std::vector<uint8_t> n = predictNotes(count, low, high);
      bool repeats = false;
      for (int i = 0; i + 1 < count; ++i) repeats |= n[i] == n[i + 1];
      if (!repeats) return;
    }
  }
};

TEST_F(IntervalExerciseTest, PlaysLengthPlusOneDrawnNotesWithTheirTiming) {
  struct Case {
    uint8_t length;
    float delay;
    uint8_t percent;
    double on, off; // ticks as set; the waits end on the tick after
  };
  const Case cases[] = {
      {1, 1.0f, 80, 14, 3}, {5, 1.0f, 80, 14, 3}, {2, 1.0f, 100, 18, 0},
      {2, 1.0f, 0, 0, 18},  {3, 0.0f, 80, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.length) << " intervals, " << c.delay << " s, " << int(c.percent) << " %");
    trainingSettings.sequenceLength[0] = c.length;
    trainingSettings.delaySeconds[0] = c.delay;
    trainingSettings.onTimePercent[0] = c.percent;
    randomGenerator.state = 1000 + c.length;
    std::vector<uint8_t> expected = predictNotes(c.length + 1, 60, 72);
    g_notes.clear();
    startPlayer([this](Window kind, int index, const PopupWindow& w) {
      answerInterval(kind, w, std::abs(trainingSettings.drawnNotes[index + 1] - trainingSettings.drawnNotes[index]));
    });
    uint16_t result = playIntervalExercise(trainingSettings);
    player.running = false;

    EXPECT_EQ(result, c.length) << "every answer right, none wrong";
    EXPECT_EQ(player.windows, c.length);
    ASSERT_EQ(g_notes.size(), 2u * (c.length + 1));
    for (int i = 0; i <= c.length; ++i) {
      const NoteEvent& on = g_notes[2 * i];
      const NoteEvent& off = g_notes[2 * i + 1];
      EXPECT_TRUE(on.on);
      EXPECT_FALSE(off.on);
      EXPECT_EQ(on.note, expected[i]);
      EXPECT_EQ(trainingSettings.drawnNotes[i], expected[i]);
      EXPECT_EQ(off.note, expected[i]);
      EXPECT_EQ(on.channel, 2);
      EXPECT_EQ(on.velocity, 100);
      EXPECT_EQ(off.velocity, 0);
      double sounding = ticksBetween(on.at, off.at);
      if (c.on == 0) EXPECT_LT(sounding, 0.01) << "note " << i;
      else {
        EXPECT_GT(sounding, c.on) << "note " << i;
        EXPECT_LE(sounding, c.on + 1.01) << "note " << i;
      }
      if (i < c.length) {
        double rest = ticksBetween(off.at, g_notes[2 * i + 2].at);
        if (c.off == 0) EXPECT_LT(rest, 0.01) << "rest " << i;
        else {
          EXPECT_GT(rest, c.off) << "rest " << i;
          EXPECT_LE(rest, c.off + 1.01) << "rest " << i;
        }
      }
    }
    std::string summary = "Sequence was:  ";
    for (uint8_t n : expected) {
      char name[5];
      noteName(n, name);
      summary += std::string(name) + " ";
    }
    EXPECT_TRUE(lineShows(SEQUENCE_LINE_ROW, summary));
    EXPECT_TRUE(lineEmpty(STATUS_LINE_ROW));
  }
}

TEST_F(IntervalExerciseTest, QuestionsAreTitledAndNumbered) {
  struct Case {
    uint8_t mode;
    uint8_t length;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {ANSWER_KEYBOARD, 1, {"Interval was:"}},
      {ANSWER_MOUSE, 1, {"Interval was:"}},
      {ANSWER_KEYBOARD, 5,
       {"1. interval was:", "2. interval was:", "3. interval was:", "4. interval was:", "5. interval was:"}},
      {ANSWER_MOUSE, 2, {"1. interval was:", "2. interval was:"}},
  };
  for (const Case& c : cases) {
    trainingSettings.answerMode = c.mode;
    trainingSettings.sequenceLength[0] = c.length;
    std::vector<::testing::AssertionResult> seen;
    startPlayer([&](Window kind, int index, const PopupWindow& w) {
      seen.push_back(titleShows(w, kind == Window::KeyboardInterval ? 25 : 10, c.titles[index]));
      if (kind == Window::KeyboardInterval) {
        EXPECT_TRUE(shotTextAt(planes(), "semitones", w.x1 + 50 + 46 + 5, w.y2 - 45 + 3, 0, COLOUR_LIGHT_GREY));
      }
      answerInterval(kind, w, 0);
    });
    playIntervalExercise(trainingSettings);
    player.running = false;
    ASSERT_EQ(seen.size(), c.titles.size());
    for (const auto& r : seen) EXPECT_TRUE(r) << "mode " << int(c.mode) << ", " << int(c.length) << " intervals";
  }
}

TEST_F(IntervalExerciseTest, VerdictsJudgeTheMagnitudeWithinAnOctave) {
  struct Case {
    uint8_t from, to;
    uint8_t mode;
    std::vector<std::string> keys; // typed in the keyboard window, or Esc in the mouse window
    int button;                    // mouse window: the button clicked, -1 for none
    bool right;
    const char* verdict;
  };
  const Case cases[] = {
      {60, 75, ANSWER_KEYBOARD, {"3", "Enter"}, -1, true, "Right! ...an Aug.2nd/Minor 3rd."},
      {60, 75, ANSWER_KEYBOARD, {"-", "3", "Enter"}, -1, true, "Right! ...an Aug.2nd/Minor 3rd."},
      {60, 75, ANSWER_KEYBOARD, {"1", "5", "Enter"}, -1, false, "Wrong! It was 3 ...an Aug.2nd/Minor 3rd."},
      {75, 60, ANSWER_KEYBOARD, {"-", "1", "5", "Enter"}, -1, true, "Right! ...Out Of Range."},
      {75, 60, ANSWER_KEYBOARD, {"1", "5", "Tab"}, -1, true, "Right! ...Out Of Range."},
      {75, 60, ANSWER_KEYBOARD, {"3", "Enter"}, -1, false, "Wrong! It was 15 ...Out Of Range."},
      {75, 60, ANSWER_MOUSE, {}, 12, false, "Wrong! It was Out Of Range."},
      {60, 72, ANSWER_MOUSE, {}, 12, true, "Right! ...One Octave."},
      {72, 60, ANSWER_KEYBOARD, {"1", "2", "Enter"}, -1, true, "Right! ...One Octave."},
      {60, 84, ANSWER_KEYBOARD, {"Enter"}, -1, true, "Right! ...Unison."},
      {60, 73, ANSWER_KEYBOARD, {"1", "Enter"}, -1, true, "Right! ...a Semitone/Minor 2nd."},
      {73, 60, ANSWER_KEYBOARD, {"1", "Enter"}, -1, false, "Wrong! It was 13 ...Out Of Range."},
      {64, 60, ANSWER_MOUSE, {}, 4, true, "Right! ...a Major 3rd."},
      {60, 67, ANSWER_MOUSE, {"Esc"}, -1, false, "Wrong! It was a Perfect 5th."},
      {60, 60, ANSWER_KEYBOARD, {"a", "b", "c", "Enter"}, -1, true, "Right! ...Unison."},
      {60, 61, ANSWER_KEYBOARD, {"Esc"}, -1, false, "Wrong! It was 1 ...a Semitone/Minor 2nd."},
      {60, 61, ANSWER_KEYBOARD, {"7", "Esc", "Esc"}, -1, false, "Wrong! It was 1 ...a Semitone/Minor 2nd."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " to " << int(c.to) << ": " << c.verdict);
    trainingSettings.answerMode = c.mode;
    trainingSettings.drawnNotes[0] = c.from;
    trainingSettings.drawnNotes[1] = c.to;
    trainingSettings.rightCount = 2;
    trainingSettings.wrongCount = 1;
    startPlayer([&](Window, int, const PopupWindow& w) {
      for (const std::string& k : c.keys) pressKey(k);
      if (c.button >= 0) clickLater(0, intervalButtonX(w, c.button), intervalButtonRow(w, c.button));
    });
    askInterval(trainingSettings, ASK_NOTES, 0);
    player.running = false;
    EXPECT_EQ(trainingSettings.rightCount, c.right ? 3 : 2);
    EXPECT_EQ(trainingSettings.wrongCount, c.right ? 1 : 2);
    EXPECT_TRUE(trainingSettings.answerWindow.buffer.isNull()) << "the window is closed";
    EXPECT_TRUE(lineShows(RESULT_LINE_ROW, c.verdict));
  }
}

TEST_F(IntervalExerciseTest, MouseWindowIgnoresOtherKeysAndPressesBesideTheButtons) {
  trainingSettings.answerMode = ANSWER_MOUSE;
  trainingSettings.drawnNotes[0] = 60;
  trainingSettings.drawnNotes[1] = 62;
  startPlayer([&](Window, int, const PopupWindow& w) {
    pressKey("Enter");
    pressKey("2");
    clickLater(0, w.x1 + 150, w.y1 + 100); // between the two columns
    clickLater(300, intervalButtonX(w, 2), intervalButtonRow(w, 2));
  });
  askInterval(trainingSettings, ASK_NOTES, 0);
  EXPECT_EQ(trainingSettings.rightCount, 1);
  EXPECT_EQ(trainingSettings.wrongCount, 0);
}

TEST_F(IntervalExerciseTest, ChordRootQuestionAsksFromThePreviousRoot) {
  trainingSettings.drawnNotes[1] = 62;
  trainingSettings.drawnNotes[2] = 55;
  bool titled = false;
  startPlayer([&](Window, int, const PopupWindow& w) {
    titled = titleShows(w, 25, "Interval between 2. and 3. chord was:");
    for (const char* k : {"7", "Enter"}) pressKey(k);
  });
  askInterval(trainingSettings, ASK_CHORD_ROOTS, 2);
  EXPECT_TRUE(titled);
  EXPECT_EQ(trainingSettings.rightCount, 1);
  EXPECT_TRUE(lineShows(RESULT_LINE_ROW, "Right! ...a Perfect 5th."));
}

TEST_F(IntervalExerciseTest, KeysAndClicksDuringPlaybackDoNotCount) {
  for (uint8_t mode : {ANSWER_KEYBOARD, ANSWER_MOUSE}) {
    trainingSettings.answerMode = mode;
    trainingSettings.sequenceLength[0] = 1;
    seedWithoutUnison(2, 60, 72);
    later(300, [this] {
      pressKey("7");
      // Where the mouse window's "Unison" button will stand.
      PopupWindow w{};
      w.x1 = 160;
      w.y1 = 135;
      w.x2 = 480;
      clickLater(0, intervalButtonX(w, 0), intervalButtonRow(w, 0));
    });
    startPlayer([this](Window kind, int, const PopupWindow& w) {
      answerInterval(kind, w, std::abs(trainingSettings.drawnNotes[1] - trainingSettings.drawnNotes[0]));
    });
    EXPECT_EQ(playIntervalExercise(trainingSettings), 1) << "mode " << int(mode);
    player.running = false;
  }
}

} // namespace
