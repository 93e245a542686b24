// SPDX-License-Identifier: GPL-2.0-or-later
// The ear of the real-time sound test, on sounds made here: what it calls a dropout, a note and a
// pitch is what decides whether that test passes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/heard_sound.h"

namespace testing_host {
namespace {

constexpr uint32_t RATE = 48000;

struct Tone {
  double hz, amplitude, phase;
};

// Stereo frames of silence, `rest_ms` long.
std::vector<int16_t> silence(double rest_ms) { return std::vector<int16_t>(2 * static_cast<size_t>(rest_ms * RATE / 1000), 0); }

// Appends a note of `tones`, `ms` long, that dies away over its last `fade_ms` to `tail`'s level
// (a full-scale fraction) and stays there for `tail_ms` before the silence after it.
void addNote(std::vector<int16_t>& to, const std::vector<Tone>& tones, double ms, double cents = 0, double fade_ms = 0,
             double tail = 0, double tail_ms = 0) {
  size_t end = static_cast<size_t>(ms * RATE / 1000), frames = static_cast<size_t>((ms + tail_ms) * RATE / 1000),
         fadeFrom = static_cast<size_t>((ms - fade_ms) * RATE / 1000);
  double ratio = std::pow(2.0, cents / 1200);
  const double pi = std::acos(-1.0);
  for (size_t f = 0; f < frames; ++f) {
    double t = static_cast<double>(f) / RATE;
    double gain = f >= end ? tail : f >= fadeFrom ? 1.0 - (1.0 - tail) * static_cast<double>(f - fadeFrom) / static_cast<double>(end - fadeFrom) : 1.0;
    double v = 0;
    for (const Tone& tone : tones) v += tone.amplitude * std::sin(2 * pi * tone.hz * ratio * t + tone.phase);
    int16_t s = static_cast<int16_t>(std::lround(32767 * gain * v));
    to.push_back(s);
    to.push_back(s);
  }
}

void zero(std::vector<int16_t>& stereo, double at_ms, double ms) {
  size_t from = static_cast<size_t>(at_ms * RATE / 1000), to = static_cast<size_t>((at_ms + ms) * RATE / 1000);
  std::fill(stereo.begin() + 2 * from, stereo.begin() + 2 * to, 0);
}

const std::vector<Tone> CHORD = {{329.63, 0.2, 0.0}, {415.30, 0.2, 0.0}, {493.88, 0.2, 0.0}};
// The same chord with its tones in other phases, as a real-time run starts them.
const std::vector<Tone> CHORD_SHIFTED = {{329.63, 0.2, 1.3}, {415.30, 0.2, 2.9}, {493.88, 0.2, 0.4}};

TEST(HeardSoundAnalysis, NamesDropoutsNotesAndPitchAsAListenerWould) {
  struct Case {
    const char* what;
    double heardCents;      // how much higher the heard notes sound
    double zeroAt_ms, zero_ms; // exact silence put into the heard second note, from its start
    bool fragment;          // the recording has a 2 ms swell after the second note, the heard does not
    double late_ms;         // how much later the heard second note comes after the first
    size_t dropouts;
  } cases[] = {
      {"a chord in other phases is in tune", 0, 0, 0, false, 0, 0},
      {"a chord 10 cents sharp", 10, 0, 0, false, 0, 0},
      {"5 ms of silence inside a note", 0, 300, 5, false, 0, 1},
      {"silence in place of a tail at -66 dBFS goes unheard", 0, 515, 10, false, 0, 0},
      {"a chord's last swell is not a note", 0, 0, 0, true, 0, 0},
      // Before the heard note, the recording has the first note's tail, not the second's start.
      {"a note 40 ms late after 9 ms of silence", 0, -9, 9, false, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> recorded = silence(200), heard = silence(260);
    // The first note's tail rings on quietly until the second begins.
    addNote(recorded, CHORD, 400, 0, 50, 0.0008, 300);
    addNote(heard, CHORD_SHIFTED, 400, c.heardCents, 50, 0.0008, 300 + c.late_ms);
    size_t secondOn = heard.size() / 2;
    addNote(recorded, CHORD, 500, 0, 50, 0.0008, 60);
    addNote(heard, CHORD_SHIFTED, 500, c.heardCents, 50, 0.0008, 60);
    if (c.fragment) {
      std::vector<int16_t> rest = silence(20);
      recorded.insert(recorded.end(), rest.begin(), rest.end());
      addNote(recorded, CHORD, 2);
    }
    if (c.zero_ms > 0) zero(heard, secondOn * 1000.0 / RATE + c.zeroAt_ms, c.zero_ms);
    for (std::vector<int16_t>* s : {&recorded, &heard}) {
      std::vector<int16_t> rest = silence(500);
      s->insert(s->end(), rest.begin(), rest.end());
    }

    Hearing h = compareHeard(recorded, heard, RATE);
    EXPECT_EQ(h.missing, 0u);
    ASSERT_EQ(h.notes.size(), 2u);
    EXPECT_EQ(h.dropouts.size(), c.dropouts);
    for (const HeardNote& n : h.notes) {
      if (c.dropouts > 0) break; // a note with a dropout in it is off by the dropout
      EXPECT_TRUE(n.pitched);
      EXPECT_NEAR(n.pitch_cents, c.heardCents, 0.5);
    }
  }
}

} // namespace
} // namespace testing_host
