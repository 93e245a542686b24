// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/file_io.h"
#include "files/paths.h"
#include "shell/console.h"
#include "shell/startup.h"

PracticeSettings practiceSettings = defaultPracticeSettings();

namespace {

constexpr uint32_t PRACTICE_FILE_BYTES = 2048;
constexpr size_t COMPLAINT_BYTES = 120;
const char* const DIRECTION_WORDS[3] = {"both", "up", "down"};
const char* const SOUND_WORDS[2] = {"melodic", "harmonic"};
const char* const FOCUS_WORDS[2] = {"even", "weak"};
const char* const THRU_WORDS[2] = {"off", "on"};

struct Span {
  const char* text;
  size_t length;
};

Span trimmed(const char* text, size_t length) {
  while (length > 0 && (*text == ' ' || *text == '\t')) ++text, --length;
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t' || text[length - 1] == '\r')) --length;
  return Span{text, length};
}

bool sameWord(Span s, const char* word) {
  size_t n = std::strlen(word);
  if (s.length != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s.text[i])) != word[i]) return false;
  return true;
}

// The comma-separated items of a value, trimmed; false as soon as `take` refuses one or an item is
// empty.
template <typename Take>
bool eachItem(Span value, Take take) {
  if (value.length == 0) return false;
  size_t start = 0;
  for (size_t i = 0; i <= value.length; ++i) {
    if (i < value.length && value.text[i] != ',') continue;
    Span item = trimmed(value.text + start, i - start);
    if (item.length == 0 || !take(item)) return false;
    start = i + 1;
  }
  return true;
}

bool readIntervals(Span value, uint16_t& out) {
  uint16_t mask = 0;
  bool good = eachItem(value, [&mask](Span item) {
    if (item.length > 2) return false;
    unsigned n = 0;
    for (size_t i = 0; i < item.length; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(item.text[i]))) return false;
      n = n * 10 + static_cast<unsigned>(item.text[i] - '0');
    }
    if (n >= PRACTICE_INTERVALS) return false;
    mask = static_cast<uint16_t>(mask | 1u << n);
    return true;
  });
  if (!good) return false;
  out = mask;
  return true;
}

bool readChords(Span value, PracticeSettings& s) {
  if (value.length == 1 && value.text[0] == '*') {
    s.allChords = true;
    s.chordCount = 0;
    return true;
  }
  PracticeSettings chosen = s;
  chosen.allChords = false;
  chosen.chordCount = 0;
  bool good = eachItem(value, [&chosen](Span item) {
    if (item.length >= CHORD_SYMBOL_SIZE || chosen.chordCount >= MAX_CHORDS) return false;
    // A control character cannot be part of a line, and `*` alone means every chord.
    for (size_t i = 0; i < item.length; ++i)
      if (static_cast<unsigned char>(item.text[i]) < ' ' || item.text[i] == 0x7F) return false;
    if (item.length == 1 && item.text[0] == '*') return false;
    char* slot = chosen.chords[chosen.chordCount++];
    std::memcpy(slot, item.text, item.length);
    slot[item.length] = 0;
    return true;
  });
  if (!good) return false;
  s = chosen;
  return true;
}

template <size_t N>
bool readWord(Span value, const char* const (&words)[N], uint8_t& out) {
  for (size_t i = 0; i < N; ++i)
    if (sameWord(value, words[i])) {
      out = static_cast<uint8_t>(i);
      return true;
    }
  return false;
}

void sayOnStderr(const char* complaint) { consoleError("%s\n", complaint); }

bool practicePath(char* path) {
  char name[PATH_BUFFER] = "PRACTICE.CFG";
  return buildPath(path, startupPaths.programDirectory, name, "", false);
}

} // namespace

PracticeSettings defaultPracticeSettings() {
  PracticeSettings s{};
  s.intervals = ALL_INTERVALS;
  s.direction = DIRECTION_BOTH;
  s.sound = SOUND_MELODIC;
  s.allChords = true;
  s.focus = FOCUS_EVEN;
  s.thru = 1;
  return s;
}

PracticeLineResult readPracticeLine(PracticeSettings& s, const char* line, size_t length) {
  Span whole = trimmed(line, length);
  if (whole.length == 0 || whole.text[0] == '#') return PRACTICE_LINE_EMPTY;
  const char* equals = static_cast<const char*>(std::memchr(whole.text, '=', whole.length));
  if (!equals) return PRACTICE_LINE_UNKNOWN_KEY;
  Span key = trimmed(whole.text, static_cast<size_t>(equals - whole.text));
  Span value = trimmed(equals + 1, whole.length - static_cast<size_t>(equals - whole.text) - 1);
  bool good;
  if (sameWord(key, "intervals")) good = readIntervals(value, s.intervals);
  else if (sameWord(key, "direction")) good = readWord(value, DIRECTION_WORDS, s.direction);
  else if (sameWord(key, "sound")) good = readWord(value, SOUND_WORDS, s.sound);
  else if (sameWord(key, "chords")) good = readChords(value, s);
  else if (sameWord(key, "focus")) good = readWord(value, FOCUS_WORDS, s.focus);
  else if (sameWord(key, "thru")) good = readWord(value, THRU_WORDS, s.thru);
  else return PRACTICE_LINE_UNKNOWN_KEY;
  return good ? PRACTICE_LINE_TAKEN : PRACTICE_LINE_BAD_VALUE;
}

void readPracticeText(PracticeSettings& s, const char* text, size_t length, void (*say)(const char*)) {
  s = defaultPracticeSettings();
  size_t start = 0;
  unsigned number = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != '\n') continue;
    ++number;
    size_t n = i - start;
    PracticeLineResult result = readPracticeLine(s, text + start, n);
    if (result == PRACTICE_LINE_UNKNOWN_KEY || result == PRACTICE_LINE_BAD_VALUE) {
      char complaint[COMPLAINT_BYTES];
      Span shown = trimmed(text + start, n);
      int width = shown.length > 40 ? 40 : static_cast<int>(shown.length);
      std::snprintf(complaint, sizeof complaint, "PRACTICE.CFG line %u ignored (%s): %.*s", number,
                    result == PRACTICE_LINE_UNKNOWN_KEY ? "unknown key" : "bad value, default kept", width,
                    shown.text);
      // A control character would garble the terminal that shows the complaint.
      for (char* c = complaint; *c; ++c)
        if (static_cast<unsigned char>(*c) < ' ') *c = '?';
      say(complaint);
    }
    start = i + 1;
  }
}

size_t writePracticeText(const PracticeSettings& s, char* out, size_t size) {
  char intervals[64] = "";
  for (int d = 0; d < PRACTICE_INTERVALS; ++d) {
    if (!(s.intervals >> d & 1)) continue;
    size_t used = std::strlen(intervals);
    std::snprintf(intervals + used, sizeof intervals - used, "%s%d", used ? "," : "", d);
  }
  char chords[MAX_CHORDS * CHORD_SYMBOL_SIZE + 1] = "";
  if (s.allChords) std::strcpy(chords, "*");
  for (int i = 0; !s.allChords && i < s.chordCount; ++i) {
    size_t used = std::strlen(chords);
    std::snprintf(chords + used, sizeof chords - used, "%s%s", i ? "," : "", s.chords[i]);
  }
  int n = std::snprintf(out, size, "intervals=%s\r\ndirection=%s\r\nsound=%s\r\nchords=%s\r\n", intervals,
                        DIRECTION_WORDS[s.direction % 3], SOUND_WORDS[s.sound % 2], chords);
  if (n <= 0 || static_cast<size_t>(n) >= size) return 0;
  // The later keys are written only when they differ from their defaults, so that a file that
  // never named them stays as it was.
  size_t used = static_cast<size_t>(n);
  if (s.focus != FOCUS_EVEN) n = std::snprintf(out + used, size - used, "focus=%s\r\n", FOCUS_WORDS[s.focus % 2]);
  else n = 0;
  if (n < 0 || used + static_cast<size_t>(n) >= size) return 0;
  used += static_cast<size_t>(n);
  if (!s.thru) n = std::snprintf(out + used, size - used, "thru=%s\r\n", THRU_WORDS[s.thru % 2]);
  else n = 0;
  if (n < 0 || used + static_cast<size_t>(n) >= size) return 0;
  return used + static_cast<size_t>(n);
}

void loadPracticeSettings() {
  practiceSettings = defaultPracticeSettings();
  char path[PATH_BUFFER];
  if (!practicePath(path)) return;
  int32_t length = fileLength(path);
  if (length <= 0) return;
  static char text[PRACTICE_FILE_BYTES];
  uint32_t n = static_cast<uint32_t>(length) < PRACTICE_FILE_BYTES ? static_cast<uint32_t>(length) : PRACTICE_FILE_BYTES;
  if (readWholeFile(path, text, n) != FILE_RESULT_OK) return;
  readPracticeText(practiceSettings, text, n, sayOnStderr);
}

int savePracticeSettings() {
  char path[PATH_BUFFER];
  if (!practicePath(path)) return FILE_RESULT_NO_DRIVE;
  char text[PRACTICE_FILE_BYTES];
  size_t n = writePracticeText(practiceSettings, text, sizeof text);
  return writeWholeFile(path, text, static_cast<uint32_t>(n));
}

bool practiceChordChosen(const PracticeSettings& s, const Chord& chord) {
  if (s.allChords) return true;
  for (int i = 0; i < s.chordCount; ++i)
    if (std::strncmp(s.chords[i], chord.symbol, CHORD_SYMBOL_SIZE - 1) == 0) return true;
  return false;
}
