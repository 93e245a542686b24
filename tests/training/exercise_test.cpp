// SPDX-License-Identifier: GPL-2.0-or-later
// The exercise driver: the random draw, the timing of tones, the meters, the two tunes and the end
// of a training.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "machine/mouse.h"
#include "training/exercise.h"
#include "training/interval_exercise.h"
#include "training/training_fixture.h"

namespace {

using training_test::g_notes;
using training_test::NoteEvent;
using training_test::ticksBetween;
using training_test::TrainingTest;

using ExerciseTest = TrainingTest;

TEST_F(ExerciseTest, GeneratorGivesTheKnownSequenceAndRandomBelowScalesIt) {
  randomGenerator.state = 1;
  const uint16_t expected[] = {346, 130, 10982, 1090, 11656};
  for (uint16_t value : expected) EXPECT_EQ(nextRandom(), value);

  // (r x n) / 32768 with the product in 32 bits: the largest value maps to n - 1.
  struct Case {
    uint32_t state;
    uint16_t n;
    uint16_t expected;
  };
  // States whose next value is 0, 32767 and 16384.
  auto stateGiving = [](uint16_t value) {
    for (uint32_t s = 0;; ++s) {
      randomGenerator.state = s;
      if (nextRandom() == value) return s;
    }
  };
  const uint32_t zero = stateGiving(0), top = stateGiving(32767), half = stateGiving(16384);
  const Case cases[] = {
      {top, 13, 12}, {top, 128, 127}, {top, 1, 0}, {top, 0, 0}, {zero, 13, 0}, {half, 13, 6}, {half, 2, 1},
      {top, 65535, 65533},
  };
  for (const Case& c : cases) {
    randomGenerator.state = c.state;
    EXPECT_EQ(randomBelow(c.n), c.expected) << "state " << c.state << " n " << c.n;
  }
}

TEST_F(ExerciseTest, SeedIsTheLowSixteenBitsOfTheCalendar) {
  seedRandom();
  uint32_t seed = static_cast<uint32_t>(calendarTime()) & 0xFFFF;
  EXPECT_EQ(randomGenerator.state, seed);
  EXPECT_EQ(randomGenerator.state, 1700000000u & 0xFFFF);
}

TEST_F(ExerciseTest, DrawReachesBothBoundsAndABackwardsRangeDrawsTheSameNotes) {
  randomGenerator.state = 4321;
  std::vector<uint8_t> forward = predictNotes(400, 60, 72);
  std::vector<uint8_t> backward = predictNotes(400, 72, 60);
  EXPECT_EQ(forward, backward);
  std::set<uint8_t> seen(forward.begin(), forward.end());
  EXPECT_EQ(seen.size(), 13u);
  EXPECT_EQ(*seen.begin(), 60);
  EXPECT_EQ(*seen.rbegin(), 72);

  std::vector<uint8_t> single = predictNotes(20, 64, 64);
  EXPECT_EQ(std::set<uint8_t>(single.begin(), single.end()), std::set<uint8_t>{64});
  std::vector<uint8_t> whole = predictNotes(4000, 0, 127);
  EXPECT_EQ(*std::min_element(whole.begin(), whole.end()), 0);
  EXPECT_EQ(*std::max_element(whole.begin(), whole.end()), 127);
}

TEST_F(ExerciseTest, ToneTicksTruncateDelayAndOnTime) {
  struct Case {
    float delay;
    uint8_t percent;
    uint16_t on, off;
  };
  const Case cases[] = {
      {1.0f, 80, 14, 3}, {1.0f, 100, 18, 0}, {1.0f, 0, 0, 18}, {0.0f, 80, 0, 0},
      {10.0f, 80, 145, 36}, {0.5f, 50, 4, 4}, {2.5f, 33, 15, 30},
  };
  for (const Case& c : cases) {
    ToneTicks t = toneTicks(c.delay, c.percent);
    EXPECT_EQ(t.on, c.on) << c.delay << " s " << int(c.percent) << " %";
    EXPECT_EQ(t.off, c.off) << c.delay << " s " << int(c.percent) << " %";
  }
}

TEST_F(ExerciseTest, WaitEndsOnTheTickAfterItsCountAndStopsOnAClose) {
  waitPlaying(0); // in step with the timer
  pc::TimeNs start = pc::machineTime();
  EXPECT_TRUE(waitPlaying(14));
  double ticks = ticksBetween(start, pc::machineTime());
  EXPECT_GT(ticks, 14.0);
  EXPECT_LE(ticks, 15.01);

  start = pc::machineTime();
  EXPECT_TRUE(waitPlaying(0));
  EXPECT_LT(ticksBetween(start, pc::machineTime()), 0.01) << "a wait of no ticks does not wait";

  later(200, [] { pc::requestClose(); });
  start = pc::machineTime();
  EXPECT_FALSE(waitPlaying(182));
  EXPECT_LT(ticksBetween(start, pc::machineTime()), 6.0);
}

TEST_F(ExerciseTest, ClearingTheLinesDisarmsAndAVerdictEndsTheWipeAtOnce) {
  for (uint16_t row : {STATUS_LINE_ROW, SEQUENCE_LINE_ROW, RESULT_LINE_ROW}) showTrainingLine(row, "Some text here");
  trainingSettings.armed = 1;
  clearTrainingLines(trainingSettings);
  EXPECT_FALSE(armed());
  EXPECT_TRUE(lineEmpty(STATUS_LINE_ROW));
  EXPECT_TRUE(lineEmpty(SEQUENCE_LINE_ROW));
  EXPECT_FALSE(lineEmpty(RESULT_LINE_ROW)) << "the result line is wiped by the timer, not at once";
  waitTicks(17);
  EXPECT_TRUE(lineEmpty(RESULT_LINE_ROW));

  // A verdict given while the wipe still runs shows at once and loses no rows to the wipe.
  showTrainingLine(RESULT_LINE_ROW, "Old verdict");
  wipeResultLine();
  waitTicks(3);
  pc::TimeNs asked = pc::machineTime();
  showVerdict("Right! ...Unison.");
  EXPECT_LT(ticksBetween(asked, pc::machineTime()), 1.0) << "the verdict does not wait for the wipe";
  EXPECT_TRUE(lineShows(RESULT_LINE_ROW, "Right! ...Unison."));
  waitTicks(20);
  EXPECT_TRUE(lineShows(RESULT_LINE_ROW, "Right! ...Unison."));
}

TEST_F(ExerciseTest, LongTextStaysBetweenTheMeterPanels) {
  std::string longText(75, 'm');
  showTrainingLine(SEQUENCE_LINE_ROW, longText.c_str());
  EXPECT_TRUE(lineShows(SEQUENCE_LINE_ROW, std::string(TRAINING_LINE_CHARACTERS, 'm')));
  EXPECT_TRUE(areaIs(0, SEQUENCE_LINE_ROW, TRAINING_LINE_LEFT - 1, SEQUENCE_LINE_ROW + 15, 0));
  EXPECT_TRUE(areaIs(TRAINING_LINE_RIGHT + 1, SEQUENCE_LINE_ROW, 639, SEQUENCE_LINE_ROW + 15, 0));
}

TEST_F(ExerciseTest, MetersStepByTheRightAndWrongCounts) {
  trainingSettings.sequenceLength[0] = 5;
  trainingSettings.armed = 1;
  startPlayer([this](Window kind, int index, const PopupWindow& w) {
    int d = trainingSettings.drawnNotes[index + 1] - trainingSettings.drawnNotes[index];
    answerInterval(kind, w, index < 3 ? std::abs(d) : std::abs(d) + 1);
  });
  runExercise();
  EXPECT_EQ(meterSteps(rightMeter), 3);
  EXPECT_EQ(meterSteps(wrongMeter), 2);
  EXPECT_TRUE(armed());
  EXPECT_TRUE(lineShows(STATUS_LINE_ROW, PLAY_PROMPT));
}

TEST_F(ExerciseTest, TheTwoHundredAndTwentyFirstRightAnswerEndsTheTrainingWithTheSuccessTune) {
  trainingSettings.delaySeconds[0] = 0.0f; // nothing to wait for between the questions
  trainingSettings.armed = 1;
  startPlayer([this](Window kind, int index, const PopupWindow& w) {
    (void)index;
    answerInterval(kind, w, std::abs(trainingSettings.drawnNotes[1] - trainingSettings.drawnNotes[0]));
  });
  for (int i = 0; i < 220; ++i) {
    runExercise();
    ASSERT_TRUE(armed()) << "after " << i + 1;
  }
  EXPECT_EQ(meterSteps(rightMeter), 220);
  EXPECT_FALSE(meterFull(rightMeter));
  g_notes.clear();
  runExercise();

  // The exercise's two notes, then the tune: four notes on, 400 ms apart, and after 1000 ms the four
  // note-offs at velocity 0.
  ASSERT_EQ(g_notes.size(), 4u + 8u);
  const uint8_t tune[] = {60, 64, 67, 72};
  for (int i = 0; i < 4; ++i) {
    const NoteEvent& on = g_notes[4 + i];
    EXPECT_TRUE(on.on);
    EXPECT_EQ(on.note, tune[i]);
    EXPECT_EQ(on.channel, 2);
    EXPECT_EQ(on.velocity, 100);
    const NoteEvent& off = g_notes[8 + i];
    EXPECT_FALSE(off.on);
    EXPECT_EQ(off.note, tune[i]);
    EXPECT_EQ(off.velocity, 0);
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((g_notes[5 + i].at - g_notes[4 + i].at) / 1e6, 400.0, 2.0);
  EXPECT_NEAR((g_notes[8].at - g_notes[7].at) / 1e6, 1000.0, 2.0);

  EXPECT_FALSE(armed());
  EXPECT_EQ(rightMeter.level, 0.0f);
  EXPECT_EQ(wrongMeter.level, 0.0f);
  EXPECT_TRUE(areaIs(598, 155, 610, 376, 0)) << "the meter is drawn empty again";
  EXPECT_TRUE(lineEmpty(STATUS_LINE_ROW));
  EXPECT_TRUE(lineEmpty(SEQUENCE_LINE_ROW));
  waitTicks(17);
  EXPECT_TRUE(lineEmpty(RESULT_LINE_ROW));
}

TEST_F(ExerciseTest, FullMetersPlayTheirTunesInOrder) {
  struct Case {
    const char* what;
    int rightBefore, wrongBefore;
    std::vector<uint8_t> tunes;
  };
  const Case cases[] = {
      {"wrong meter full", 10, 220, {55, 54, 53, 52}},
      {"both full", 220, 220, {60, 64, 67, 72, 55, 54, 53, 52}},
  };
  for (const Case& c : cases) {
    initMeter(wrongMeter, 27, 153, 44, 378, 2, METER_VERTICAL);
    initMeter(rightMeter, 596, 153, 612, 378, 2, METER_VERTICAL);
    for (int i = 0; i < c.rightBefore; ++i) stepMeter(rightMeter, RIGHT_METER_COLOUR);
    for (int i = 0; i < c.wrongBefore; ++i) stepMeter(wrongMeter, WRONG_METER_COLOUR);
    trainingSettings.sequenceLength[0] = 2;
    trainingSettings.armed = 1;
    startPlayer([this](Window kind, int index, const PopupWindow& w) {
      int d = std::abs(trainingSettings.drawnNotes[index + 1] - trainingSettings.drawnNotes[index]);
      answerInterval(kind, w, index == 0 ? d : d + 1); // one right, one wrong
    });
    g_notes.clear();
    runExercise();
    player.running = false;
    std::vector<uint8_t> on = training_test::notesOn();
    ASSERT_GE(on.size(), 3u) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(on.begin() + 3, on.end()), c.tunes) << c.what;
    EXPECT_FALSE(armed()) << c.what;
    EXPECT_EQ(rightMeter.level, 0.0f) << c.what;
    EXPECT_EQ(wrongMeter.level, 0.0f) << c.what;
  }
}

TEST_F(ExerciseTest, AnUnknownTrainingKindPlaysNothingAndCountsNothing) {
  trainingSettings.trainingKind = 7;
  trainingSettings.armed = 1;
  runExercise();
  EXPECT_TRUE(g_notes.empty());
  EXPECT_EQ(rightMeter.level, 0.0f);
  EXPECT_EQ(wrongMeter.level, 0.0f);
  EXPECT_TRUE(lineShows(STATUS_LINE_ROW, PLAY_PROMPT));
}

TEST_F(ExerciseTest, ClosingTheProgramDuringPlaybackEndsTheExerciseAtOnce) {
  trainingSettings.sequenceLength[0] = 5;
  trainingSettings.delaySeconds[0] = 10.0f;
  trainingSettings.armed = 1;
  later(3000, [] { pc::requestClose(); });
  pc::TimeNs start = pc::machineTime();
  runExercise();
  EXPECT_LT((pc::machineTime() - start) / 1e9, 3.5);
  ASSERT_EQ(g_notes.size(), 2u) << "the sounding note is switched off";
  EXPECT_TRUE(g_notes[0].on);
  EXPECT_FALSE(g_notes[1].on);
  EXPECT_EQ(rightMeter.level, 0.0f);
  EXPECT_EQ(wrongMeter.level, 0.0f);
  EXPECT_TRUE(trainingSettings.answerWindow.buffer.isNull()) << "no question was asked";
}

} // namespace
