// SPDX-License-Identifier: GPL-2.0-or-later
// What the end-to-end tests of the training read off the screen and type into it: the training
// lines, note names, and the script steps that arm a training and answer it.
#pragma once
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "e2e/screen_text.h"

namespace e2e {

// Screen lines of the training lines (their display rows less 40).
constexpr int STATUS_LINE = 210;
constexpr int SEQUENCE_LINE = 340;
constexpr int RESULT_LINE = 420;

// --- Names --------------------------------------------------------------------------

inline int noteNumber(const std::string& name) {
  static const char* const NAMES[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
  for (int pc = 11; pc >= 0; --pc) {
    size_t n = std::strlen(NAMES[pc]);
    if (name.compare(0, n, NAMES[pc]) == 0 && name.size() > n && std::isdigit(static_cast<unsigned char>(name[n])))
      return pc + 12 * std::stoi(name.substr(n));
  }
  return -1;
}

// The notes named on a sequence line, "Sequence was:  c5 e5 ".
inline std::vector<int> sequenceNotes(const std::string& line) {
  std::vector<int> notes;
  const std::string head = "Sequence was:  ";
  if (line.compare(0, head.size(), head) != 0) return notes;
  std::istringstream words(line.substr(head.size()));
  for (std::string w; words >> w;) notes.push_back(noteNumber(w));
  return notes;
}

// The input-mode dialog: the "Keyboard" check box, then Enter.
const std::string KEYBOARD_MODE = "key n\nwait 300ms\nclick 283 207\nwait 300ms\nkey Enter\nwait 300ms\n";

// Interval training with three intervals armed with Ok, then Enter: four tones of 17 ticks.
const std::string ARM_THREE_INTERVALS =
    "key i\nwait 300ms\nkey n\ntype 3\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 4500ms\n";

// The middle of the mouse window's button for `semitones`, as screen coordinates.
inline std::string clickInterval(int semitones) {
  static const bool RIGHT[13] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0};
  static const int Y[13] = {35, 47, 61, 73, 87, 113, 125, 139, 151, 165, 177, 191, 217};
  int x = RIGHT[semitones] ? 480 - 180 + 40 : 160 + 10 + 40;
  int line = 135 + Y[semitones] + 12 - 40;
  return "click " + std::to_string(x) + " " + std::to_string(line) + "\n";
}

inline int folded(int from, int to) {
  int d = to - from;
  return std::abs(d > 12 ? d % 12 : d);
}

// The roots named on a sequence line of maj7 chords in the range c5 to f5, "Sequence was:  Cmaj7
// Emaj7 "; empty when the line is not of that form.
inline std::vector<int> maj7Roots(const std::string& line) {
  const std::string head = "Sequence was:  ";
  if (line.compare(0, head.size(), head) != 0) return {};
  std::istringstream words(line.substr(head.size()));
  std::vector<int> roots;
  static const char* const PITCHES[6] = {"C", "C#", "D", "D#", "E", "F"};
  for (std::string w; words >> w;) {
    if (w.size() <= 4 || w.substr(w.size() - 4) != "maj7") return {};
    std::string pitch = w.substr(0, w.size() - 4);
    int root = -1;
    for (int p = 0; p < 6; ++p)
      if (pitch == PITCHES[p]) root = 60 + p;
    if (root < 0) return {};
    roots.push_back(root);
  }
  return roots;
}

} // namespace e2e
