// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh PC with the screen, the mouse and the timer service as start-up leaves them, the main
// screen's two meters, the MPU-401 port recorded note by note with its machine time, and helpers
// that act as the user while an exercise or the setup dialog waits: keys and clicks at given
// machine times, and a player that answers each question window as it opens.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chords/chord_library.h"
#include "machine/timer.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/cpu/clock.h"
#include "pc/dos/mouse_driver.h"
#include "shell/main_screen.h"
#include "sound/note_interface.h"
#include "training/exercise.h"
#include "training/training_settings.h"
#include "ui/meter.h"
#include "ui/ui_fixture.h"

namespace training_test {

// One tick of the system timer: 65,536 / 1,193,182 s.
constexpr double TICK_NS = 65536.0 * 1e9 / 1193182.0;

struct NoteEvent {
  bool on;
  uint8_t channel, note, velocity;
  pc::TimeNs at;
};

// Note messages as they leave the MPU-401 port, with the machine time of their last byte.
inline std::vector<NoteEvent> g_notes;
inline std::vector<uint8_t> g_pending;

inline void recordMidi(uint8_t byte) {
  if (byte & 0x80) g_pending.clear();
  g_pending.push_back(byte);
  if (g_pending.size() == 3 && (g_pending[0] & 0xE0) == 0x80) {
    g_notes.push_back(NoteEvent{(g_pending[0] & 0xF0) == 0x90, static_cast<uint8_t>(g_pending[0] & 15),
                                g_pending[1], g_pending[2], pc::machineTime()});
    g_pending.clear();
  }
}

inline std::vector<uint8_t> notesOn() {
  std::vector<uint8_t> out;
  for (const NoteEvent& e : g_notes)
    if (e.on) out.push_back(e.note);
  return out;
}

// Ticks between two machine times.
inline double ticksBetween(pc::TimeNs from, pc::TimeNs to) { return static_cast<double>(to - from) / TICK_NS; }

class TrainingTest : public ui_test::UiTest {
protected:
  void SetUp() override {
    UiTest::SetUp();
    timerTable = TimerTable{};
    installTimerService();
    g_notes.clear();
    g_pending.clear();
    noteDrivers = NoteDrivers{};
    noteDrivers.midiPortWrite[DEVICE_MPU401] = recordMidi;
    for (int d = 0; d < DEVICE_COUNT; ++d) deviceAvailable[d] = 1;
    trainingSettings = defaultSettings();
    initMeter(wrongMeter, 27, 153, 44, 378, 2, METER_VERTICAL);
    initMeter(rightMeter, 596, 153, 612, 378, 2, METER_VERTICAL);
    setLibrary({{"maj", {0, 4, 7}}});
  }

  void TearDown() override {
    actions.clear();
    noteDrivers = NoteDrivers{};
    UiTest::TearDown();
  }

  // The settings of a first run, on the MPU-401 and channel 3 so the recorder sees every note.
  static TrainingSettings defaultSettings() {
    TrainingSettings t{};
    t.answerMode = ANSWER_KEYBOARD;
    t.outputDevice = DEVICE_MPU401;
    t.midiChannel = 2;
    t.velocity = 100;
    t.delaySeconds[0] = t.delaySeconds[1] = 1.0f;
    t.onTimePercent[0] = t.onTimePercent[1] = 80;
    t.sequenceLength[0] = t.sequenceLength[1] = 1;
    t.rangeLow[0] = t.rangeLow[1] = 60;
    t.rangeHigh[0] = 72;
    t.rangeHigh[1] = 65;
    return t;
  }

  struct ChordEntry {
    const char* symbol;
    std::vector<uint8_t> notes;
  };
  static void setLibrary(const std::vector<ChordEntry>& chords) {
    resetLibrary();
    std::memcpy(chordLibrary.signature, CRD_SIGNATURE, 4);
    std::strcpy(chordLibrary.groupName, "Test group");
    chordLibrary.chordCount = static_cast<uint8_t>(chords.size());
    for (size_t i = 0; i < chords.size(); ++i) {
      Chord& c = chordLibrary.chords[i];
      std::strncpy(c.symbol, chords[i].symbol, CHORD_SYMBOL_SIZE - 1);
      c.noteCount = static_cast<uint8_t>(chords[i].notes.size());
      for (size_t j = 0; j < chords[i].notes.size(); ++j) c.notes[j] = chords[i].notes[j];
    }
  }

  // --- The user, acting at machine times while the program waits -------------------------------

  std::vector<std::unique_ptr<std::function<void()>>> actions;

  static void runAction(void* data) { (*static_cast<std::function<void()>*>(data))(); }

  // Runs `action` as an event `ms` milliseconds of machine time from now.
  void later(double ms, std::function<void()> action) {
    actions.push_back(std::make_unique<std::function<void()>>(std::move(action)));
    pc::scheduleEvent(pc::machineTime() + static_cast<pc::TimeNs>(ms * pc::NS_PER_MS), runAction,
                      actions.back().get());
  }

  static void pressKey(const std::string& name) {
    pc::KeyCode code;
    ASSERT_TRUE(pc::keyCodeForName(name, code)) << name;
    pc::pushKey(code);
  }

  // A press at (x, VRAM row) `ms` from now and its release 50 ms later; then the pointer goes back
  // to its resting place, so its image covers nothing a test looks at.
  void clickLater(double ms, int x, int row, int button = pc::MOUSE_LEFT) {
    later(ms, [=, this] {
      pc::mouseHostMoveTo(x, rowToScreen(static_cast<uint16_t>(row)));
      pc::mouseHostButton(button, true);
      later(50, [button] {
        pc::mouseHostButton(button, false);
        pc::mouseHostMoveTo(ui_test::PARK_X, ui_test::PARK_LINE);
      });
    });
  }

  void keysLater(double ms, std::vector<std::string> names) {
    later(ms, [names] {
      for (const std::string& n : names) pressKey(n);
    });
  }

  // --- A player that answers every question window once it has opened -------------------------

  enum class Window { KeyboardInterval, MouseInterval, Chord };

  // Called once for each window: the kind, how many windows came before it, and the window.
  using Answerer = std::function<void(Window, int, const PopupWindow&)>;

  struct Player {
    Answerer answer;
    int windows = 0;
    // One window follows another at once, so a window is new when the counts moved since the last
    // answer, or when no window was open in between. Its block is taken before its face is drawn,
    // which costs machine time, so a new window is answered only when the next poll finds it
    // still the same: by then the program is waiting on it.
    int answeredTotal = -1;
    bool seenClosed = true;
    bool sighted = false;
    int sightedTotal = -1;
    uint16_t sightedSegment = 0;
    bool running = false;
    // The one pending poll: a player started again must not leave its earlier chain polling too.
    int event = pc::NO_EVENT;
  };
  Player player;

  static void playerPoll(void* data) {
    auto* p = static_cast<Player*>(data);
    p->event = pc::NO_EVENT;
    if (!p->running) return;
    const PopupWindow& w = trainingSettings.answerWindow;
    int total = trainingSettings.rightCount + trainingSettings.wrongCount;
    if (w.buffer.isNull()) {
      p->seenClosed = true;
      p->sighted = false;
    } else if (p->seenClosed || total != p->answeredTotal) {
      if (p->sighted && p->sightedTotal == total && p->sightedSegment == w.buffer.segment) {
        p->sighted = false;
        p->seenClosed = false;
        p->answeredTotal = total;
        Window kind = w.x1 == 245 ? Window::Chord : w.y1 == 190 ? Window::KeyboardInterval : Window::MouseInterval;
        p->answer(kind, p->windows++, w);
      } else {
        p->sighted = true;
        p->sightedTotal = total;
        p->sightedSegment = w.buffer.segment;
      }
    }
    // An answered window is watched closely until it closes, since the verdict comes at once and
    // the next exercise may open its window a few milliseconds later; a window just sighted is
    // given the usual time to draw its face before it is answered.
    bool closing = !p->seenClosed && p->answeredTotal >= 0 && !p->sighted;
    p->event = pc::scheduleEvent(pc::machineTime() + (closing ? 1 : 100) * pc::NS_PER_MS, playerPoll, p);
  }

  void startPlayer(Answerer answer) {
    player.answer = std::move(answer);
    player.windows = 0;
    player.answeredTotal = -1;
    player.seenClosed = true;
    player.sighted = false;
    player.running = true;
    if (player.event != pc::NO_EVENT) pc::cancelEvent(player.event);
    player.event = pc::scheduleEvent(pc::machineTime() + 100 * pc::NS_PER_MS, playerPoll, &player);
  }

  // Typed answers in the keyboard window, clicks on the interval buttons in the mouse window.
  void answerInterval(Window kind, const PopupWindow& w, int semitones) {
    if (kind == Window::KeyboardInterval) {
      for (char c : std::to_string(semitones)) pressKey(std::string(1, c));
      pressKey("Enter");
      return;
    }
    ASSERT_GE(semitones, 0);
    ASSERT_LE(semitones, 12);
    clickLater(0, intervalButtonX(w, semitones), intervalButtonRow(w, semitones));
  }

  // The middle of the button for `semitones` in the mouse window.
  static int intervalButtonX(const PopupWindow& w, int semitones) {
    static const bool RIGHT[13] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0};
    return RIGHT[semitones] ? w.x2 - 180 + 40 : w.x1 + 10 + 40;
  }
  static int intervalButtonRow(const PopupWindow& w, int semitones) {
    static const int Y[13] = {35, 47, 61, 73, 87, 113, 125, 139, 151, 165, 177, 191, 217};
    return w.y1 + Y[semitones] + 12;
  }

  // Moves the chord list's selection from the first entry to `entry` and chooses it.
  static void chooseChord(int entry) {
    for (int i = 0; i < entry; ++i) pressKey("Down");
    pressKey("Enter");
  }

  // --- Reading the screen -------------------------------------------------------------------

  // The text centred over the whole width at `row`, white on black, as the training lines show it.
  static ::testing::AssertionResult lineShows(uint16_t row, const std::string& text) {
    int x = (639 - 8 * static_cast<int>(text.size())) / 2;
    return textAt(text.c_str(), x, row, 15, 0);
  }

  // The training line's strip holds nothing but black.
  static ::testing::AssertionResult lineEmpty(uint16_t row) {
    return areaIs(TRAINING_LINE_LEFT, row, TRAINING_LINE_RIGHT, row + 15, 0);
  }

  // The draw an exercise will make from the generator's present state, which is left as it was.
  static std::vector<uint8_t> predictNotes(int count, uint8_t low, uint8_t high) {
    RandomGenerator saved = randomGenerator;
    std::vector<uint8_t> notes;
    for (int i = 0; i < count; ++i) notes.push_back(drawNote(low, high));
    randomGenerator = saved;
    return notes;
  }

  static int meterSteps(const LevelMeter& m) {
    return static_cast<int>(m.level * m.rect.innerHeight + 0.5);
  }
};

} // namespace training_test
