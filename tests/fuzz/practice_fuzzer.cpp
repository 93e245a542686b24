// SPDX-License-Identifier: GPL-2.0-or-later
// PRACTICE.CFG from outside: whatever the bytes, the settings come out within their ranges, and
// the text written from them reads back as the same settings without a complaint.
#include <cstdlib>
#include <cstring>

#include "training/practice_settings.h"

namespace {

bool g_complained;
void complaint(const char* text) {
  // A complaint is one line of printable text.
  for (const char* c = text; *c; ++c)
    if (static_cast<unsigned char>(*c) < ' ') std::abort();
  g_complained = true;
}

void checkRanges(const PracticeSettings& s) {
  if (s.intervals > ALL_INTERVALS || s.direction > DIRECTION_DOWN || s.sound > SOUND_HARMONIC) std::abort();
  if (s.focus > FOCUS_WEAK || s.thru > 1) std::abort();
  if (s.chordCount > MAX_CHORDS || (s.allChords && s.chordCount != 0)) std::abort();
  for (int i = 0; i < s.chordCount; ++i)
    if (std::memchr(s.chords[i], 0, CHORD_SYMBOL_SIZE) == nullptr || s.chords[i][0] == 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PracticeSettings read{};
  readPracticeText(read, reinterpret_cast<const char*>(data), size, complaint);
  checkRanges(read);
  static char text[4096], again[4096];
  size_t n = writePracticeText(read, text, sizeof text);
  if (n == 0) std::abort();
  PracticeSettings back{};
  g_complained = false;
  readPracticeText(back, text, n, complaint);
  if (g_complained) std::abort();
  if (writePracticeText(back, again, sizeof again) != n || std::memcmp(text, again, n) != 0) std::abort();
  return 0;
}
