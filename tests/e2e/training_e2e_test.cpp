// SPDX-License-Identifier: GPL-2.0-or-later
// Ear training as a user meets it: the setup dialog armed with Ok, exercises started with Enter,
// answers typed or clicked, and what comes back — the tones in the recording, the training lines
// and meters in screenshots, and the settings file.
//
// With --clock fixed and virtual time a run repeats itself exactly, so a first run learns the
// notes drawn (from its sequence line) and a second run with the same script answers them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "e2e/midi_log_reader.h"
#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "e2e/training_screen.h"
#include "host/sine_soundfont.h"
#include "shell/configuration.h"
#include "sound/wave_synth.h"
#include "sound/audio_measure.h"

namespace {

using namespace e2e;
using e2e::crdFile;
using e2e::readLine;
using e2e::Recording;
using e2e::Segment;
using e2e::Session;
using e2e::Shot;
using e2e::noteHz;
using e2e::pitchIn;
using e2e::soundingSegments;
using e2e::TempDrive;

constexpr double TICK_MS = 65536.0 * 1000.0 / 1193182.0;
// The speaker's 2 ms attack and 5 ms release blur where a tone is heard to start and stop, and
// sound is looked at in 1 ms frames.
constexpr double EDGE_MS = 7;


// Rows of the meter's inner column `x` in `colour`.
int meterRows(const Shot& shot, int x, uint32_t colour) {
  int n = 0;
  for (int line = 115; line <= 336; ++line) n += shot.at(x, line) == colour;
  return n;
}
constexpr uint32_t GREEN = 0x00FF00, RED = 0xFF0000;
constexpr int RIGHT_METER_X = 604, WRONG_METER_X = 35;

const char* const INTERVAL_NAMES[13] = {
    "Unison",        "a Semitone/Minor 2nd", "a Major 2nd",          "an Aug.2nd/Minor 3rd", "a Major 3rd",
    "a Perfect 4th", "an Aug.4th/Dim.5th",   "a Perfect 5th",        "an Aug.5th/Minor 6th", "a Major 6th",
    "an Aug.6th/Minor 7th", "a Major 7th",   "One Octave",
};

// The speaker alone: its square wave starts and stops where the notes do.
const std::vector<std::string> SPEAKER_ONLY = {"--opl", "none", "nosb", "nompu", "--gus", "none"};

const std::string KEYBOARD_MODE = "key n\nwait 300ms\nclick 283 207\nwait 300ms\nkey Enter\nwait 300ms\n";

TEST(TrainingE2e, IntervalTonesAreTheNotesOfTheSequenceLineAndKeepTheirTicks) {
  Session s;
  s.run("wait 2s\n" + ARM_THREE_INTERVALS + "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\nshot end\nquit\n",
        SPEAKER_ONLY);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  std::string sequence = readLine(s.shots["end"], SEQUENCE_LINE);
  std::vector<int> notes = sequenceNotes(sequence);
  ASSERT_EQ(notes.size(), 4u) << sequence;
  for (int n : notes) {
    EXPECT_GE(n, 60) << sequence;
    EXPECT_LE(n, 72) << sequence;
  }

  std::vector<Segment> tones = soundingSegments(s.wav);
  // A repeated note sounds as two tones with a rest between them, so every note is one segment.
  ASSERT_EQ(tones.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(testing::Message() << "tone " << i << " " << notes[i]);
    // 14 ticks on and 3 off; each wait ends on the tick after its count, and a frame is 1 ms.
    EXPECT_GE(tones[i].length(), 14 * TICK_MS - EDGE_MS);
    EXPECT_LE(tones[i].length(), 15 * TICK_MS + EDGE_MS);
    if (i < 3) {
      double rest = tones[i + 1].from_ms - tones[i].to_ms;
      EXPECT_GE(rest, 3 * TICK_MS - EDGE_MS);
      EXPECT_LE(rest, 4 * TICK_MS + EDGE_MS);
    }
    double hz = pitchIn(s.wav, tones[i], noteHz(notes[i]));
    EXPECT_NEAR(hz / noteHz(notes[i]), 1.0, 0.003) << hz << " Hz";
  }
  // Esc in the "Mouse" window is a wrong answer.
  EXPECT_EQ(readLine(s.shots["end"], RESULT_LINE),
            std::string("Wrong! It was ") + INTERVAL_NAMES[folded(notes[2], notes[3])] + ".");
  EXPECT_EQ(meterRows(s.shots["end"], RIGHT_METER_X, GREEN), 0);
  EXPECT_GE(meterRows(s.shots["end"], WRONG_METER_X, RED), 3);
  EXPECT_EQ(readLine(s.shots["end"], STATUS_LINE), "Press Enter or click right mouse button to play...");
}

TEST(TrainingE2e, AnswersInBothModesGetTheirVerdictsAndMoveTheMeters) {
  for (bool keyboard : {true, false}) {
    SCOPED_TRACE(keyboard ? "Keyboard" : "Mouse");
    const std::string prefix = "wait 2s\n" + (keyboard ? KEYBOARD_MODE : std::string()) + ARM_THREE_INTERVALS;
    Session learn;
    learn.run(prefix + "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\nshot end\nquit\n");
    std::string sequence = readLine(learn.shots["end"], SEQUENCE_LINE);
    std::vector<int> notes = sequenceNotes(sequence);
    ASSERT_EQ(notes.size(), 4u) << sequence;
    int d[3];
    for (int i = 0; i < 3; ++i) d[i] = folded(notes[i], notes[i + 1]);
    if (keyboard) {
      // Esc on the empty field answers 0: wrong unless the notes repeated.
      std::string last = readLine(learn.shots["end"], RESULT_LINE);
      if (d[2] == 0) EXPECT_EQ(last, "Right! ...Unison.");
      else EXPECT_EQ(last, "Wrong! It was " + std::to_string(d[2]) + " ..." + INTERVAL_NAMES[d[2]] + ".");
    }

    // The same run, answered right, wrong, right; a shot after every verdict.
    std::string answers;
    for (int i = 0; i < 3; ++i) {
      int answer = i == 1 ? (d[i] + 1) % 13 : d[i];
      if (keyboard) answers += "type " + std::to_string(i == 2 ? -answer : answer) + "\nkey Enter\n";
      else answers += clickInterval(answer);
      answers += "wait 1s\nshot after" + std::to_string(i) + "\n";
    }
    Session play;
    play.run(prefix + answers + "quit\n");
    EXPECT_EQ(readLine(play.shots["after2"], SEQUENCE_LINE), sequence) << "the same run draws the same notes";
    for (int i = 0; i < 3; ++i) {
      std::string name = INTERVAL_NAMES[d[i]];
      std::string expected = i != 1               ? "Right! ..." + name + "."
                             : keyboard            ? "Wrong! It was " + std::to_string(d[i]) + " ..." + name + "."
                                                   : "Wrong! It was " + name + ".";
      EXPECT_EQ(readLine(play.shots["after" + std::to_string(i)], RESULT_LINE), expected) << "answer " << i;
    }
    // Two right answers and one wrong: the boundary rows are drawn too.
    const Shot& end = play.shots["after2"];
    EXPECT_GE(meterRows(end, RIGHT_METER_X, GREEN), 3);
    EXPECT_LE(meterRows(end, RIGHT_METER_X, GREEN), 4);
    EXPECT_GE(meterRows(end, WRONG_METER_X, RED), 2);
    EXPECT_LE(meterRows(end, WRONG_METER_X, RED), 3);
  }
}

TEST(TrainingE2e, AKeyTheMouseWindowIgnoredIsNoCommandForTheMainScreen) {
  Session s;
  // x is Exit's hotkey; typed in the "Mouse" window it is read and ignored there.
  s.run("wait 2s\nkey i\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 2s\nkey x\nwait 200ms\n" +
        clickInterval(0) + "move 600 470\nwait 1s\nshot after\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  ASSERT_EQ(s.shots["after"].width, 640) << "the program was still running";
  EXPECT_EQ(readLine(s.shots["after"], STATUS_LINE), "Press Enter or click right mouse button to play...");
}

TEST(TrainingE2e, EscInTheDialogKeepsTheDelayButEnterThenPlaysNothing) {
  Session s;
  s.run("wait 2s\nkey i\nwait 300ms\nkey d\ntype 2.5\nkey Enter\nwait 200ms\nshot dialog\nkey Esc\nwait 300ms\n"
        "key Enter\nwait 3s\nclick 320 200 right\nmove 600 470\nwait 3s\nshot end\nkey Esc\nwait 2s\n",
        SPEAKER_ONLY);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_TRUE(soundingSegments(s.wav).empty());
  EXPECT_EQ(readLine(s.shots["end"], STATUS_LINE), "");
  std::string cfg = e2e::readFile(s.drive.vantorDir() + "/VANTOR.CFG");
  ASSERT_EQ(cfg.size(), 103u);
  float delay;
  std::memcpy(&delay, cfg.data() + 4, 4);
  EXPECT_EQ(delay, 2.5f);
}

// Chord training with three chords armed with Ok, then started with a right click.
const std::string ARM_THREE_CHORDS = "key c\nwait 300ms\nkey n\ntype 3\nkey Enter\nwait 300ms\nkey Enter\n"
                                     "wait 500ms\nclick 320 200 right\nmove 600 470\n";
// After the chords: the first chord named from the list, the rest of the answers Enter or Esc.
const std::string ANSWER_THREE_CHORDS =
    "wait 10s\nshot chord1\nkey Enter\nwait 300ms\nkey Enter\nwait 300ms\nshot interval1\nkey Esc\n"
    "wait 300ms\nkey Enter\nwait 300ms\nkey Esc\nwait 1s\nshot end\nquit\n";

TEST(TrainingE2e, SpeakerPlaysThreeChordsOfAOneChordLibraryBrokenAndEveryChordAnswerIsRight) {
  Session s;
  e2e::writeFile(s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj7", {0, 4, 7, 11}}}));
  // Three chords of four notes, (7 + 1) ticks each and 18 after every chord: about 8.3 s.
  s.run("wait 2s\n" + ARM_THREE_CHORDS + ANSWER_THREE_CHORDS, SPEAKER_ONLY);
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  // The titles, black on the windows' faces: the chord list's window, then the "Mouse" window.
  EXPECT_EQ(readLine(s.shots["chord1"], 148 + 25 - 40, 0x000000, 250, 390), "1. chord was:");
  EXPECT_EQ(readLine(s.shots["interval1"], 135 + 10 - 40, 0x000000, 165, 475),
            "Interval between 1. and 2. chord was:");

  std::string sequence = readLine(s.shots["end"], SEQUENCE_LINE);
  std::vector<int> roots = maj7Roots(sequence);
  ASSERT_EQ(roots.size(), 3u) << sequence;

  std::vector<Segment> tones = soundingSegments(s.wav);
  ASSERT_EQ(tones.size(), 12u) << "every note of every chord on its own";
  const int offsets[4] = {0, 4, 7, 11};
  for (int c = 0; c < 3; ++c) {
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE(testing::Message() << "chord " << c << " note " << n);
      const Segment& t = tones[4 * c + n];
      EXPECT_GE(t.length(), 7 * TICK_MS - EDGE_MS);
      EXPECT_LE(t.length(), 8 * TICK_MS + EDGE_MS);
      int note = roots[c] + offsets[n];
      EXPECT_NEAR(pitchIn(s.wav, t, noteHz(note)) / noteHz(note), 1.0, 0.003);
      if (4 * c + n + 1 < 12) {
        double gap = tones[4 * c + n + 1].from_ms - t.to_ms;
        // One silent tick between notes; after the chord's last note another 18.
        double ticks = n < 3 ? 1 : 1 + 18;
        double waits = n < 3 ? 1 : 2; // each wait may run into the tick after its count
        EXPECT_GE(gap, ticks * TICK_MS - EDGE_MS);
        EXPECT_LE(gap, (ticks + waits) * TICK_MS + EDGE_MS);
      }
    }
  }
  // Three right chord answers (the list has one entry) and two wrong interval answers (Esc).
  const Shot& end = s.shots["end"];
  EXPECT_GE(meterRows(end, RIGHT_METER_X, GREEN), 4);
  EXPECT_LE(meterRows(end, RIGHT_METER_X, GREEN), 5);
  EXPECT_GE(meterRows(end, WRONG_METER_X, RED), 3);
  EXPECT_LE(meterRows(end, WRONG_METER_X, RED), 4);
  EXPECT_EQ(readLine(end, RESULT_LINE), std::string("Wrong! It was ") +
                                            INTERVAL_NAMES[std::abs(roots[2] - roots[1])] + ".");
}

TEST(TrainingE2e, ALibraryOfOneEmptyChordShowsNoChords) {
  Session s;
  e2e::writeFile(s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"", {}}}));
  s.run("wait 2s\nkey c\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 250ms\nshot message\nwait 2s\n"
        "shot after\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  EXPECT_EQ(readLine(s.shots["message"], STATUS_LINE), "No chords!");
  EXPECT_EQ(readLine(s.shots["after"], STATUS_LINE), "Press Enter or click right mouse button to play...");
  EXPECT_TRUE(soundingSegments(s.wav).empty());
  EXPECT_EQ(meterRows(s.shots["after"], RIGHT_METER_X, GREEN), 0);
  EXPECT_EQ(meterRows(s.shots["after"], WRONG_METER_X, RED), 0);
}

// --- On the MIDI ports -----------------------------------------------------------------------------

struct MidiNote {
  bool on;
  int channel, note, velocity;
  double tick; // the machine time of its first byte, in timer ticks
};

// The note-ons and note-offs of one port in the log, each from its three bytes.
std::vector<MidiNote> notesOn(const std::vector<e2e::LoggedByte>& log, const std::string& port) {
  std::vector<e2e::LoggedByte> bytes;
  for (const auto& b : log)
    if (b.port == port) bytes.push_back(b);
  std::vector<MidiNote> notes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    int kind = bytes[i].byte & 0xF0;
    if (kind == 0xB0) i += 2;
    else if (kind == 0xC0) i += 1;
    else if ((kind == 0x80 || kind == 0x90) && i + 2 < bytes.size()) {
      notes.push_back({kind == 0x90, bytes[i].byte & 15, bytes[i + 1].byte, bytes[i + 2].byte,
                       static_cast<double>(bytes[i].time_us) / 1000.0 / TICK_MS});
      i += 2;
    }
  }
  return notes;
}

// How far past the last tick `tick` lies, in ticks.
double pastTick(double tick) { return tick - std::floor(tick); }

// The default timing of a tone or a block chord: 14 ticks on and 3 off, each wait ending on the
// tick after its count (within a tenth of a tick); `nextOn` is the next sounding's start, if any.
void expectDefaultTiming(double on, double off, const double* nextOn) {
  EXPECT_GE(off - on, 14 - 0.1);
  EXPECT_LE(off - on, 15 + 0.1);
  EXPECT_LT(pastTick(off), 0.1);
  if (!nextOn) return;
  EXPECT_GE(*nextOn - off, 3 - 0.1);
  EXPECT_LE(*nextOn - off, 4 + 0.1);
  EXPECT_LT(pastTick(*nextOn), 0.1);
}

// Channel 4 (stored 3) and velocity 90 typed in, then the device's box in the output-device
// dialog (device i at screen line 160 + 20 i).
std::string chooseMidiDevice(int device) {
  return "key m\ntype 4\nkey Enter\nwait 300ms\nkey v\ntype 90\nkey Enter\nwait 300ms\nkey o\nwait 500ms\n"
         "click 229 " + std::to_string(164 + 20 * device) + "\nwait 300ms\nkey Esc\nwait 500ms\n";
}

struct MidiDeviceCase {
  int device;
  const char* port;
  const char* otherPort;
};
const MidiDeviceCase MIDI_DEVICES[] = {{1, "mpu", "sb"}, {2, "sb", "mpu"}, {3, "gus", "mpu"}};

TEST(TrainingE2e, IntervalNotesLeaveTheChosenMidiPortOnTheirTicks) {
  for (const MidiDeviceCase& c : MIDI_DEVICES) {
    SCOPED_TRACE(c.port);
    Session s;
    std::string log = s.drive.root + "/midi.log";
    s.run("wait 2s\n" + chooseMidiDevice(c.device) + ARM_THREE_INTERVALS +
              "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\nshot end\nquit\n",
          {"--midi-log", log});
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    std::string sequence = readLine(s.shots["end"], SEQUENCE_LINE);
    std::vector<int> drawn = sequenceNotes(sequence);
    ASSERT_EQ(drawn.size(), 4u) << sequence;
    auto bytes = e2e::readMidiLog(log);
    EXPECT_TRUE(notesOn(bytes, c.otherPort).empty());
    std::vector<MidiNote> notes = notesOn(bytes, c.port);
    ASSERT_EQ(notes.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const MidiNote &on = notes[2 * i], &off = notes[2 * i + 1];
      EXPECT_TRUE(on.on);
      EXPECT_FALSE(off.on);
      EXPECT_EQ(on.channel, 3);
      EXPECT_EQ(off.channel, 3);
      EXPECT_EQ(on.note, drawn[i]);
      EXPECT_EQ(off.note, drawn[i]);
      EXPECT_EQ(on.velocity, 90);
      EXPECT_EQ(off.velocity, 0);
      expectDefaultTiming(on.tick, off.tick, i < 3 ? &notes[2 * i + 2].tick : nullptr);
    }
  }
}

TEST(TrainingE2e, ChordsSoundAsBlocksOnTheChosenMidiPort) {
  for (const MidiDeviceCase& c : MIDI_DEVICES) {
    SCOPED_TRACE(c.port);
    Session s;
    e2e::writeFile(s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj7", {0, 4, 7, 11}}}));
    std::string log = s.drive.root + "/midi.log";
    s.run("wait 2s\n" + chooseMidiDevice(c.device) + ARM_THREE_CHORDS + ANSWER_THREE_CHORDS, {"--midi-log", log});
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    std::string sequence = readLine(s.shots["end"], SEQUENCE_LINE);
    std::vector<int> roots = maj7Roots(sequence);
    ASSERT_EQ(roots.size(), 3u) << sequence;
    auto bytes = e2e::readMidiLog(log);
    EXPECT_TRUE(notesOn(bytes, c.otherPort).empty());
    std::vector<MidiNote> notes = notesOn(bytes, c.port);
    ASSERT_EQ(notes.size(), 24u);
    const int offsets[4] = {0, 4, 7, 11};
    for (int chord = 0; chord < 3; ++chord) {
      SCOPED_TRACE(chord);
      const MidiNote* block = &notes[8 * chord];
      // All four note-ons at once, then after the on ticks all four note-offs, which pass the
      // training velocity too.
      for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(block[n].on, n < 4) << n;
        EXPECT_EQ(block[n].channel, 3) << n;
        EXPECT_EQ(block[n].note, roots[chord] + offsets[n % 4]) << n;
        EXPECT_EQ(block[n].velocity, 90) << n;
      }
      EXPECT_LT(block[3].tick - block[0].tick, 0.1);
      expectDefaultTiming(block[0].tick, block[4].tick, chord < 2 ? &block[8].tick : nullptr);
    }
  }
}

// Through the built-in synthesizer an exercise on the MPU-401 is heard at the notes of its sequence
// line, with the instrument of the chosen program: the test soundfont's program 1 sounds an octave up.
TEST(TrainingE2e, TheBuiltInSynthesizerPlaysTheIntervalsOfTheMpuPortWithTheChosenProgram) {
  struct Case {
    bool sineSoundfont;
    const char* program;
    double pitchFactor;
  };
  const Case cases[] = {{false, "0", 1.0}, {true, "0", 1.0}, {true, "1", 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sineSoundfont ? "sine" : "default") << " program " << c.program);
    Session s;
    std::vector<std::string> extra;
    if (c.sineSoundfont) {
      std::string sf2 = s.drive.root + "/sine.sf2";
      testing_host::writeSineSoundfont(sf2);
      extra = {"--midi", "synth=" + sf2};
    }
    s.run("wait 2s\n" + chooseMidiDevice(1) + "key g\ntype " + c.program + "\nkey Enter\nwait 500ms\n" +
              ARM_THREE_INTERVALS + "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\nshot end\nquit\n",
          extra);
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    std::vector<int> drawn = sequenceNotes(readLine(s.shots["end"], SEQUENCE_LINE));
    ASSERT_EQ(drawn.size(), 4u);
    // A struck piano decays below the sounding threshold before its note-off, so each note is
    // measured over the stretch of its ticks after the training's start, found from the first tone.
    std::vector<Segment> tones = soundingSegments(s.wav, 0.002);
    ASSERT_FALSE(tones.empty());
    const double start_ms = tones.front().from_ms;
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      Segment note{start_ms + 17 * TICK_MS * i + 20, start_ms + 17 * TICK_MS * i + 12 * TICK_MS};
      double expected = noteHz(drawn[i]) * c.pitchFactor;
      EXPECT_NEAR(pitchIn(s.wav, note, expected) / expected, 1.0, 0.004);
    }
  }
}

// --- The UltraSound's wave-table synthesizer -------------------------------------------------------

// A settings file that plays on device 5 with this program.
void writeWaveConfiguration(const TempDrive& drive, uint8_t program, uint8_t velocity = 100) {
  Configuration c = DEFAULT_CONFIGURATION;
  c.outputDevice = 5;
  c.midiProgram = program;
  c.velocity = velocity;
  std::memset(c.chordLibraryPath, 0, sizeof c.chordLibraryPath);
  e2e::writeFile(drive.vantorDir() + "/VANTOR.CFG", std::string(reinterpret_cast<const char*>(&c), sizeof c));
}

// When the first sound of the recording starts, in seconds.
double firstSound_s(const Recording& rec) {
  std::vector<double> env = testing_sound::envelope(rec.mono, rec.rate, 0.001);
  for (size_t i = 0; i < env.size(); ++i)
    if (env[i] > 0.01) return i / 1000.0;
  return -1;
}

// Tone `i` of a run whose tones start every 17 ticks or a little more (each wait may run into the
// tick after its count) from `start_s`: 0.45 s from a quarter second after its onset, found as
// the steepest rise of the level where it may start.
std::vector<double> toneMiddle(const Recording& rec, double start_s, int i) {
  std::vector<double> env = testing_sound::envelope(rec.mono, rec.rate, 0.005);
  size_t from = static_cast<size_t>((start_s + i * 17 * TICK_MS / 1000 - 0.02) / 0.005);
  size_t to = static_cast<size_t>((start_s + i * 19 * TICK_MS / 1000 + 0.06) / 0.005);
  size_t onset = from;
  double steepest = 0;
  for (size_t k = from; k + 4 < env.size() && k <= to; ++k) {
    double rise = env[k + 4] / (env[k] + 1e-4);
    if (rise > steepest) steepest = rise, onset = k;
  }
  double at = onset * 0.005;
  return testing_sound::slice(rec.mono, rec.rate, at + 0.25, at + 0.7);
}

// Piano on even programs, strings on odd: the piano dies away under a held key, the strings hold.
TEST(TrainingE2e, WaveSynthIntervalTonesAreTheSequenceLinesNotesOnPianoAndStrings) {
  for (uint8_t program : {2, 5}) {
    SCOPED_TRACE(testing::Message() << "program " << int(program));
    Session s;
    writeWaveConfiguration(s.drive, program);
    s.run("wait 2s\n" + ARM_THREE_INTERVALS + "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\n"
          "shot end\nquit\n");
    ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
    std::vector<int> notes = sequenceNotes(readLine(s.shots["end"], SEQUENCE_LINE));
    ASSERT_EQ(notes.size(), 4u);
    double start = firstSound_s(s.wav);
    ASSERT_GT(start, 2.0);
    for (int i = 0; i < 4; ++i) {
      auto middle = toneMiddle(s.wav, start, i);
      double hz = testing_sound::strongestNear(middle, s.wav.rate, noteHz(notes[i]), 0.02).frequency;
      EXPECT_NEAR(hz / noteHz(notes[i]), 1.0, 0.003) << "tone " << i << ": " << hz << " Hz";
      double early = testing_sound::rms(testing_sound::slice(middle, s.wav.rate, 0.0, 0.1));
      double late = testing_sound::rms(testing_sound::slice(middle, s.wav.rate, 0.35, 0.45));
      if (program % 2 == 0) EXPECT_LT(late, 0.6 * early) << "tone " << i;
      else EXPECT_GT(late, 0.7 * early) << "tone " << i;
    }
  }
}

TEST(TrainingE2e, WaveSynthChordsSoundAllTheirNotesTogether) {
  Session s;
  writeWaveConfiguration(s.drive, 1);
  e2e::writeFile(s.drive.vantorDir() + "/STANDARD.CRD", crdFile({{"maj7", {0, 4, 7, 11}}}));
  s.run("wait 2s\n" + ARM_THREE_CHORDS +
        "wait 10s\nkey Enter\nwait 300ms\nkey Enter\nwait 300ms\nkey Esc\nwait 300ms\nkey Enter\nwait 300ms\n"
        "key Esc\nwait 1s\nshot end\nquit\n");
  ASSERT_EQ(s.result.exitCode, 0) << s.result.err;
  std::string sequence = readLine(s.shots["end"], SEQUENCE_LINE);
  const std::string head = "Sequence was:  ";
  ASSERT_EQ(sequence.compare(0, head.size(), head), 0) << sequence;
  std::istringstream words(sequence.substr(head.size()));
  static const char* const PITCHES[6] = {"C", "C#", "D", "D#", "E", "F"};
  std::vector<int> roots;
  for (std::string w; words >> w;)
    for (int p = 0; p < 6; ++p)
      if (w == std::string(PITCHES[p]) + "maj7") roots.push_back(60 + p);
  ASSERT_EQ(roots.size(), 3u) << sequence;
  double start = firstSound_s(s.wav);
  for (int c = 0; c < 3; ++c) {
    auto middle = toneMiddle(s.wav, start, c);
    for (int offset : {0, 4, 7, 11}) {
      int note = roots[c] + offset;
      auto tone = testing_sound::strongestNear(middle, s.wav.rate, noteHz(note), 0.02);
      // Four notes and their partials share the window: a semitone is 6 %, the tolerance 0.5 %.
      EXPECT_NEAR(tone.frequency / noteHz(note), 1.0, 0.005) << "chord " << c << " note " << note;
      EXPECT_GT(tone.amplitude, 0.1 * testing_sound::rms(middle)) << "chord " << c << " note " << note;
    }
  }
}

// The same run (the same notes) at three velocities: the strings' level follows the velocity curve
// on the card's logarithmic volume scale, 256 steps of 12 bits a factor of two.
TEST(TrainingE2e, WaveSynthLoudnessFollowsTheVelocityCurve) {
  auto recording = [](uint8_t velocity) {
    Session s;
    writeWaveConfiguration(s.drive, 1, velocity);
    s.run("wait 2s\n" + ARM_THREE_INTERVALS + "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\nquit\n");
    EXPECT_EQ(s.result.exitCode, 0) << s.result.err;
    return s.wav;
  };
  auto curve_db = [](uint8_t velocity) {
    int rampEnd = (VELOCITY_VOLUMES[velocity] * 3800 / 32768) >> 4;
    return 20 * std::log10(2.0) * (rampEnd << 4) / 256.0;
  };
  // Every run plays at the same times; the loudest shows where the first tone starts.
  const Recording loudest = recording(127);
  const double start = firstSound_s(loudest);
  ASSERT_GT(start, 2.0);
  auto level_db = [&](const Recording& rec) {
    return 20 * std::log10(testing_sound::rms(toneMiddle(rec, start, 0)));
  };
  for (uint8_t velocity : {90, 50, 20})
    EXPECT_NEAR(level_db(recording(velocity)) - level_db(loudest), curve_db(velocity) - curve_db(127), 1.5)
        << "velocity " << int(velocity);
}

} // namespace
