// SPDX-License-Identifier: GPL-2.0-or-later
// Chord exercises: the chords and roots drawn, block and broken playing with their tick counts
// (the speaker always broken), the list question judged by slot, the root intervals between
// chords, the summary, and a library with nothing to play.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pc/cpu/ports.h"
#include "training/chord_exercise.h"
#include "training/exercise.h"
#include "training/note_names.h"
#include "training/training_fixture.h"

namespace {

using training_test::g_notes;
using training_test::NoteEvent;
using training_test::ticksBetween;
using training_test::TrainingTest;

// Port 61h in place of the system control port: a latch whose speaker bits are logged with their
// machine time, so the speaker's notes can be timed like MIDI ones.
struct SpeakerGate {
  uint8_t latch = 0;
  std::vector<std::pair<bool, pc::TimeNs>> changes;
  static uint8_t read(void* d, uint16_t) { return static_cast<SpeakerGate*>(d)->latch; }
  static void write(void* d, uint16_t, uint8_t v) {
    auto* g = static_cast<SpeakerGate*>(d);
    bool wasOn = (g->latch & 3) == 3, on = (v & 3) == 3;
    g->latch = v;
    if (on != wasOn) g->changes.push_back({on, pc::machineTime()});
  }
};

class ChordExerciseTest : public TrainingTest {
protected:
  // The roots and slots an exercise of n chords will draw from the generator's present state.
  struct Draw {
    std::vector<uint8_t> roots;
    std::vector<int> slots;
  };
  static Draw predictDraw(int n, uint8_t low, uint8_t high, uint16_t count) {
    RandomGenerator saved = randomGenerator;
    Draw d;
    for (int i = 0; i < n; ++i) d.roots.push_back(drawNote(low, high));
    for (int i = 0; i < n; ++i) d.slots.push_back(randomBelow(count));
    randomGenerator = saved;
    return d;
  }

  ::testing::AssertionResult titleShows(const PopupWindow& w, int dy, const std::string& title) {
    int x = w.x1 + (w.x2 - w.x1 - 8 * static_cast<int>(title.size())) / 2;
    return shotTextAt(planes(), title.c_str(), x, w.y1 + dy, 0, COLOUR_LIGHT_GREY);
  }

  static std::string chordName(uint8_t root, int slot) {
    char pitch[3];
    pitchClassName(root, pitch);
    return std::string(pitch) + chordLibrary.chords[slot].symbol;
  }
};

TEST_F(ChordExerciseTest, OneChordLibraryAnswersAreAlwaysRightAndNamedWithTheRoot) {
  setLibrary({{"m7", {0, 3, 7, 10}}});
  randomGenerator.state = 77;
  Draw d = predictDraw(1, 60, 65, 1);
  std::vector<::testing::AssertionResult> titles;
  std::vector<uint16_t> listCounts;
  startPlayer([&](Window kind, int, const PopupWindow& w) {
    EXPECT_EQ(kind, Window::Chord);
    titles.push_back(titleShows(w, 25, "Chord was:"));
    chooseChord(0);
  });
  EXPECT_EQ(playChordExercise(trainingSettings), 1);
  EXPECT_EQ(titles.size(), 1u);
  for (const auto& t : titles) EXPECT_TRUE(t);
  EXPECT_EQ(training_test::notesOn(), (std::vector<uint8_t>{uint8_t(d.roots[0]), uint8_t(d.roots[0] + 3),
                                                            uint8_t(d.roots[0] + 7), uint8_t(d.roots[0] + 10)}));
  EXPECT_TRUE(lineShows(RESULT_LINE_ROW, "Right! ...It was " + chordName(d.roots[0], 0) + "."));
  EXPECT_TRUE(lineEmpty(SEQUENCE_LINE_ROW)) << "one chord has no summary";
}

TEST_F(ChordExerciseTest, BlockAndBrokenPlayingKeepTheirTicks) {
  setLibrary({{"maj", {0, 4, 7}}});
  struct Case {
    const char* what;
    uint8_t arpeggio;
    uint8_t percent;
    bool broken;
    double on, off, after; // block: chord on and off; broken: each note on and off, then after the chord
  };
  const Case cases[] = {
      {"block", 0, 80, false, 14, 3, 0},
      {"arpeggio", 1, 80, true, 7, 1, 18},
      {"arpeggio at 100 %", 1, 100, true, 9, 0, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trainingSettings.arpeggio = c.arpeggio;
    trainingSettings.onTimePercent[1] = c.percent;
    g_notes.clear();
    startPlayer([](Window, int, const PopupWindow&) { chooseChord(0); });
    playChordExercise(trainingSettings);
    player.running = false;
    ASSERT_EQ(g_notes.size(), 6u);
    auto within = [](double ticks, double set) {
      return set == 0 ? ticks < 0.01 : ticks > set && ticks <= set + 1.01;
    };
    if (!c.broken) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g_notes[i].on);
        EXPECT_FALSE(g_notes[3 + i].on);
        EXPECT_LT(ticksBetween(g_notes[0].at, g_notes[i].at), 0.01) << "every note of a block chord starts at once";
        EXPECT_EQ(g_notes[3 + i].velocity, 100) << "chord note-offs pass the velocity";
      }
      EXPECT_TRUE(within(ticksBetween(g_notes[0].at, g_notes[3].at), c.on));
    } else {
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(g_notes[2 * i].on);
        EXPECT_FALSE(g_notes[2 * i + 1].on);
        EXPECT_EQ(g_notes[2 * i + 1].velocity, 100);
        EXPECT_TRUE(within(ticksBetween(g_notes[2 * i].at, g_notes[2 * i + 1].at), c.on)) << "note " << i;
        if (i < 2) {
          EXPECT_TRUE(within(ticksBetween(g_notes[2 * i + 1].at, g_notes[2 * i + 2].at), c.off));
        }
      }
    }
  }
}

TEST_F(ChordExerciseTest, SpeakerPlaysChordsBrokenAndWaitsTheDelayAfterThem) {
  SpeakerGate gate;
  pc::claimPort(0x61, SpeakerGate::read, SpeakerGate::write, &gate);
  setLibrary({{"maj", {0, 4, 7}}});
  trainingSettings.outputDevice = DEVICE_SPEAKER;
  trainingSettings.arpeggio = 0;
  pc::TimeNs questionAt = 0;
  startPlayer([&](Window, int, const PopupWindow&) {
    questionAt = pc::machineTime();
    chooseChord(0);
  });
  playChordExercise(trainingSettings);
  player.running = false;
  ASSERT_EQ(gate.changes.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(gate.changes[2 * i].first);
    double on = ticksBetween(gate.changes[2 * i].second, gate.changes[2 * i + 1].second);
    EXPECT_GT(on, 7);
    EXPECT_LE(on, 8.01);
  }
  // The 18 ticks after the chord pass before the question: the player looks every 100 ms and
  // answers at its second look, up to 3.7 ticks late.
  double pause = ticksBetween(gate.changes[5].second, questionAt);
  EXPECT_GT(pause, 1 + 18);
  EXPECT_LE(pause, 1 + 1.01 + 19 + 4.0);
}

TEST_F(ChordExerciseTest, ThreeChordsAskThreeChordsAndTwoRootIntervals) {
  setLibrary({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}, {"dim", {0, 3, 6}}});
  trainingSettings.sequenceLength[1] = 3;
  randomGenerator.state = 2024;
  Draw d = predictDraw(3, 60, 65, 3);
  struct Asked {
    Window kind;
    ::testing::AssertionResult title;
  };
  std::vector<Asked> asked;
  int chordsAsked = 0;
  startPlayer([&](Window kind, int, const PopupWindow& w) {
    if (kind == Window::Chord) {
      int i = chordsAsked++;
      asked.push_back({kind, titleShows(w, 25, std::to_string(i + 1) + ". chord was:")});
      chooseChord(i == 1 ? (d.slots[1] + 1) % 3 : d.slots[i]); // the second one wrong
    } else {
      int i = chordsAsked - 1;
      asked.push_back({kind, titleShows(w, 25, "Interval between " + std::to_string(i) + ". and " +
                                                   std::to_string(i + 1) + ". chord was:")});
      answerInterval(kind, w, std::abs(d.roots[i] - d.roots[i - 1]));
    }
  });
  uint16_t result = playChordExercise(trainingSettings);
  player.running = false;
  EXPECT_EQ(result & 0xFF, 4);
  EXPECT_EQ(result >> 8, 1);
  const Window order[] = {Window::Chord, Window::Chord, Window::KeyboardInterval, Window::Chord,
                          Window::KeyboardInterval};
  ASSERT_EQ(asked.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(asked[i].kind, order[i]) << "question " << i;
    EXPECT_TRUE(asked[i].title) << "question " << i;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(trainingSettings.drawnNotes[i], d.roots[i]);
  std::string summary = "Sequence was:  ";
  for (int i = 0; i < 3; ++i) summary += chordName(d.roots[i], d.slots[i]) + " ";
  EXPECT_TRUE(lineShows(SEQUENCE_LINE_ROW, summary));
}

TEST_F(ChordExerciseTest, VerdictsWithSeveralChordsCarryNoName) {
  setLibrary({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}});
  trainingSettings.sequenceLength[1] = 2;
  randomGenerator.state = 99;
  Draw d = predictDraw(2, 60, 65, 2);
  std::vector<::testing::AssertionResult> verdicts;
  int chords = 0;
  startPlayer([&](Window kind, int, const PopupWindow& w) {
    if (kind == Window::Chord) {
      // The verdict on the first chord stands while the second is asked.
      if (chords == 1) verdicts.push_back(shotTextAt(planes(), "Wrong!", (639 - 48) / 2, RESULT_LINE_ROW, 15, 0));
      chooseChord(chords == 0 ? 1 - d.slots[0] : d.slots[1]);
      ++chords;
    } else {
      verdicts.push_back(shotTextAt(planes(), "Right!", (639 - 48) / 2, RESULT_LINE_ROW, 15, 0));
      answerInterval(kind, w, std::abs(d.roots[1] - d.roots[0]));
    }
  });
  playChordExercise(trainingSettings);
  player.running = false;
  ASSERT_EQ(verdicts.size(), 2u);
  for (const auto& v : verdicts) EXPECT_TRUE(v);
}

TEST_F(ChordExerciseTest, TwoSlotsWithOneSymbolAreDifferentAnswers) {
  setLibrary({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}, {"sus", {0, 5, 7}}, {"sus", {0, 2, 7}}, {"7", {0, 4, 7, 10}}});
  for (int drawnSlot : {2, 3}) {
    // A generator state whose chord is the slot wanted.
    Draw d;
    for (uint32_t s = 1;; ++s) {
      randomGenerator.state = s;
      d = predictDraw(1, 60, 65, 5);
      if (d.slots[0] == drawnSlot) break;
    }
    int other = drawnSlot == 2 ? 3 : 2;
    startPlayer([&](Window, int, const PopupWindow&) { chooseChord(other); });
    EXPECT_EQ(playChordExercise(trainingSettings), 0x100) << "slot " << drawnSlot;
    player.running = false;
    EXPECT_TRUE(lineShows(RESULT_LINE_ROW, "Wrong! ...It was " + chordName(d.roots[0], drawnSlot) + "."));
  }
}

TEST_F(ChordExerciseTest, EscTakesTheSelectedEntryAndAPressOnItChoosesIt) {
  setLibrary({{"maj", {0, 4, 7}}, {"m", {0, 3, 7}}, {"dim", {0, 3, 6}}});
  for (int way = 0; way < 2; ++way) {
    randomGenerator.state = 5;
    Draw d = predictDraw(1, 60, 65, 3);
    startPlayer([&](Window, int, const PopupWindow& w) {
      for (int i = 0; i < d.slots[0]; ++i) pressKey("Down");
      if (way == 0) {
        pressKey("Esc");
        return;
      }
      // The list's rows start at the next text column; row i answers rows box top + 2 + 16 i on.
      int boxTop = w.y1 + 55;
      clickLater(300, w.x1 + 60, boxTop + 2 + 16 * d.slots[0] + 8);
    });
    EXPECT_EQ(playChordExercise(trainingSettings), 1) << (way == 0 ? "Esc" : "press");
    player.running = false;
  }
}

TEST_F(ChordExerciseTest, ALibraryWithoutChordsShowsNoChords) {
  struct Case {
    const char* what;
    uint8_t count;
  };
  for (Case c : {Case{"one empty chord", 1}, Case{"no chord at all", 0}}) {
    SCOPED_TRACE(c.what);
    resetLibrary();
    chordLibrary.chordCount = c.count;
    g_notes.clear();
    bool shown = false;
    later(200, [&] { shown = shotTextAt(planes(), "No chords!", (639 - 80) / 2, STATUS_LINE_ROW, 15, 0); });
    pc::TimeNs start = pc::machineTime();
    EXPECT_EQ(playChordExercise(trainingSettings), 0);
    double ticks = ticksBetween(start, pc::machineTime());
    EXPECT_GT(ticks, 10);
    EXPECT_LE(ticks, 11.01);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(g_notes.empty());
    EXPECT_TRUE(trainingSettings.answerWindow.buffer.isNull());
  }
}

TEST_F(ChordExerciseTest, NotesAboveTheMidiRangeAreLeftOut) {
  setLibrary({{"wide", {0, 12, 40}}});
  trainingSettings.rangeLow[1] = 100;
  trainingSettings.rangeHigh[1] = 100;
  startPlayer([](Window, int, const PopupWindow&) { chooseChord(0); });
  EXPECT_EQ(playChordExercise(trainingSettings), 1);
  player.running = false;
  EXPECT_EQ(training_test::notesOn(), (std::vector<uint8_t>{100, 112}));
}

} // namespace
