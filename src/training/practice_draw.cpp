// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_draw.h"

#include "training/practice_focus.h"

#include "training/exercise.h"

namespace {

// Draws random notes or chords that keep to the practice choice. For notes, a table tells from
// which notes a given number of further steps can be walked inside the range; practiceIntervalsFit
// uses it to refuse impossible requests. drawPracticeNotes passes that check first, then tries
// random shapes as a whole, and walks the table step by step only if none of them fits. For
// chords, practiceChordSlots lists the chosen slots and drawPracticeChord picks from that list.
constexpr unsigned MAX_STEPS = 8;
// Draws of a whole sequence tried before the step-by-step draw, which always succeeds where
// anything fits but favours the steps that leave most room.
constexpr int WHOLE_DRAW_TRIES = 200;

struct Range {
  int bottom, top;
};

Range rangeOf(uint8_t low, uint8_t high) { return low < high ? Range{low, high} : Range{high, low}; }

// The signed steps the choice allows, each distance once per allowed direction.
int allowedSteps(const PracticeSettings& s, int* steps) {
  int n = 0;
  for (int d = 0; d < PRACTICE_INTERVALS; ++d) {
    if (!(s.intervals >> d & 1)) continue;
    // Unison has no direction and is added once. P1 and P5 with both directions give 0, 7, -7, and
    // all thirteen intervals give 25 steps, within the callers' arrays of 26.
    if (d == 0) {
      steps[n++] = 0;
      continue;
    }
    if (s.direction != DIRECTION_DOWN) steps[n++] = d;
    if (s.direction != DIRECTION_UP) steps[n++] = -d;
  }
  return n;
}

// reach[k][note - bottom]: a chain of k more steps can start at note.
struct Reach {
  // The second index counts from the bottom of the range, so a range may span at most 128 notes.
  bool can[MAX_STEPS + 1][128];
};

void computeReach(Reach& r, const int* steps, int stepCount, Range range, unsigned depth) {
  int width = range.top - range.bottom + 1;
  for (int i = 0; i < width; ++i) r.can[0][i] = true;
  // Row k needs row k - 1 complete. In the range 60..64 with +4 as the only step, row 1 is true
  // for 60 alone, and row 2 is false everywhere because 64 has no further step.
  for (unsigned k = 1; k <= depth; ++k)
    for (int i = 0; i < width; ++i) {
      r.can[k][i] = false;
      for (int j = 0; j < stepCount && !r.can[k][i]; ++j) {
        int next = i + steps[j];
        r.can[k][i] = next >= 0 && next < width && r.can[k - 1][next];
      }
    }
}

// One step of the choice: a chosen distance drawn evenly (or by its weight with focus=weak), then
// one of its allowed directions.
int drawStep(const PracticeSettings& s) {
  // At least one interval must be chosen, or there is nothing to draw from. `weights` and
  // `distances` fill in step, so one index serves both.
  int distances[PRACTICE_INTERVALS];
  uint16_t weights[PRACTICE_INTERVALS];
  int n = 0;
  for (int d = 0; d < PRACTICE_INTERVALS; ++d)
    if (s.intervals >> d & 1) {
      weights[n] = focusWeight(focusRecord.intervals[d]);
      distances[n++] = d;
    }
  // The distance is drawn before its direction; drawing from the signed steps would make unison
  // half as likely as the others, as it is listed once and they twice.
  int d = s.focus == FOCUS_WEAK ? distances[drawWeighted(weights, n)] : distances[randomBelow(static_cast<uint16_t>(n))];
  if (d == 0 || s.direction == DIRECTION_UP) return d;
  if (s.direction == DIRECTION_DOWN) return -d;
  return randomBelow(2) ? -d : d;
}

// The steps first, then the first note among the places where the whole shape fits.
bool drawWhole(const PracticeSettings& s, Range range, unsigned count, uint8_t* notes) {
  int steps[MAX_STEPS];
  int at = 0, lowest = 0, highest = 0;
  for (unsigned i = 0; i < count; ++i) {
    steps[i] = drawStep(s);
    at += steps[i];
    if (at < lowest) lowest = at;
    if (at > highest) highest = at;
  }
  // Steps +4, +3, -12 pass through 4, 7 and -5, a span of 12. In the range 60..79 that leaves 19 -
  // 12 + 1 = 8 first notes, 65 to 72, which keep every note inside.
  int places = (range.top - range.bottom) - (highest - lowest) + 1;
  if (places <= 0) return false;
  int note = range.bottom - lowest + randomBelow(static_cast<uint16_t>(places));
  notes[0] = static_cast<uint8_t>(note);
  for (unsigned i = 0; i < count; ++i) notes[i + 1] = static_cast<uint8_t>(note += steps[i]);
  return true;
}

void drawByReach(const Reach& r, const int* steps, int stepCount, Range range, unsigned count, uint8_t* notes) {
  int width = range.top - range.bottom + 1;
  // The caller must have checked that the choice fits, otherwise no start exists. These draws are
  // even and ignore the focus weights.
  int starts[128];
  int n = 0;
  for (int i = 0; i < width; ++i)
    if (r.can[count][i]) starts[n++] = i;
  int at = starts[randomBelow(static_cast<uint16_t>(n))];
  notes[0] = static_cast<uint8_t>(range.bottom + at);
  // k is the number of steps still to take. A step qualifies only if k - 1 more can follow it, and
  // since `at` is always a note of row k, at least one does.
  for (unsigned k = count; k >= 1; --k) {
    int choices[2 * PRACTICE_INTERVALS];
    int m = 0;
    for (int j = 0; j < stepCount; ++j) {
      int next = at + steps[j];
      if (next >= 0 && next < width && r.can[k - 1][next]) choices[m++] = steps[j];
    }
    at += choices[randomBelow(static_cast<uint16_t>(m))];
    notes[count - k + 1] = static_cast<uint8_t>(range.bottom + at);
  }
}

} // namespace

bool practiceIntervalsFit(const PracticeSettings& s, uint8_t low, uint8_t high, unsigned count) {
  int steps[2 * PRACTICE_INTERVALS];
  int stepCount = allowedSteps(s, steps);
  // More than MAX_STEPS steps would overrun the table here and the step array in drawWhole.
  if (stepCount == 0 || count > MAX_STEPS) return false;
  Range range = rangeOf(low, high);
  static Reach reach;
  computeReach(reach, steps, stepCount, range, count);
  for (int i = 0; i <= range.top - range.bottom; ++i)
    if (reach.can[count][i]) return true;
  return false;
}

bool drawPracticeNotes(const PracticeSettings& s, uint8_t low, uint8_t high, unsigned count, uint8_t* notes) {
  // Everything below relies on this check: drawWhole needs a chosen interval and drawByReach a
  // possible start.
  if (!practiceIntervalsFit(s, low, high, count)) return false;
  Range range = rangeOf(low, high);
  for (int i = 0; i < WHOLE_DRAW_TRIES; ++i)
    if (drawWhole(s, range, count, notes)) return true;
  int steps[2 * PRACTICE_INTERVALS];
  int stepCount = allowedSteps(s, steps);
  static Reach reach;
  computeReach(reach, steps, stepCount, range, count);
  drawByReach(reach, steps, stepCount, range, count, notes);
  return true;
}

uint8_t drawPracticeChord(const PracticeSettings& s, const ChordLibrary& library, const uint8_t* slots, uint8_t count) {
  if (s.focus != FOCUS_WEAK) return slots[randomBelow(count)];
  uint16_t weights[MAX_CHORDS];
  // Weights follow the order of `slots`, so the index drawn must be mapped back through `slots`.
  // The count must not be zero.
  for (uint8_t i = 0; i < count; ++i) weights[i] = focusChordWeight(focusRecord, library.chords[slots[i]]);
  return slots[drawWeighted(weights, count)];
}

uint8_t practiceChordSlots(const PracticeSettings& s, const ChordLibrary& library, uint8_t* slots) {
  uint8_t count = library.chordCount < MAX_CHORDS ? library.chordCount : MAX_CHORDS;
  uint8_t n = 0;
  for (uint8_t i = 0; i < count; ++i)
    if (practiceChordChosen(s, library.chords[i])) slots[n++] = i;
  return n;
}
