// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/practice_focus.h"

#include <cstring>

#include "files/file_io.h"
#include "files/paths.h"
#include "shell/startup.h"
#include "training/exercise.h"
#include "training/journal.h"

// Builds a record of recent right and wrong answers from the journal text and turns it into
// weights for drawing. Text may arrive in pieces cut anywhere: addFocusText collects them in
// `pending` until a line is complete, addLine checks the line, and addVerdict stores each result.
// startFocusText has to come first and finishFocusText last, since the latter takes in a final
// line without a newline. As `pending` is shared, only one text can be read at a time.
FocusRecord focusRecord;

namespace {

// A line longer than this is no line the journal writes; it is passed over.
constexpr size_t LINE_BYTES = 2400;
// Fields are numbered from 0, so a line needs at least twelve to be considered.
constexpr int KIND_FIELD = 5, ASKED_FIELD = 9, VERDICTS_FIELD = 11;

struct LineBuffer {
  char text[LINE_BYTES];
  size_t length;
  bool tooLong;
};

LineBuffer pending;

void addVerdict(FocusItem& item, bool wrong) {
  // The newest verdict enters at bit 0 and the mask drops those older than FOCUS_RECENT. A right
  // answer after the bits 101 gives 1010.
  item.wrongBits = (item.wrongBits << 1 | (wrong ? 1u : 0u)) & ((1u << FOCUS_RECENT) - 1);
  if (item.seen < FOCUS_RECENT) ++item.seen;
}

// Finds the symbol's entry or adds one. The result is null for an empty or overlong symbol, and
// for a new symbol once the table is full; symbols already listed are still found then.
FocusItem* chordItem(FocusRecord& r, const char* symbol, size_t length) {
  if (length == 0 || length > CHORD_SYMBOL_SIZE) return nullptr;
  for (uint8_t i = 0; i < r.chordCount; ++i)
    if (std::strlen(r.chordSymbols[i]) == length && std::memcmp(r.chordSymbols[i], symbol, length) == 0)
      return &r.chords[i];
  if (r.chordCount == MAX_CHORDS) return nullptr;
  std::memcpy(r.chordSymbols[r.chordCount], symbol, length);
  r.chordSymbols[r.chordCount][length] = 0;
  return &r.chords[r.chordCount++];
}

// The start and length of field `n` of a tab-separated line.
bool field(const char* line, size_t length, int n, const char*& start, size_t& size) {
  // Each round moves past one tab, and a missing tab means the line has too few fields. An empty
  // field succeeds with size 0, and the last field runs to the end of the line.
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    const void* tab = std::memchr(line + at, '\t', length - at);
    if (!tab) return false;
    at = static_cast<size_t>(static_cast<const char*>(tab) - line) + 1;
  }
  const void* tab = std::memchr(line + at, '\t', length - at);
  size = (tab ? static_cast<size_t>(static_cast<const char*>(tab) - line) : length) - at;
  start = line + at;
  return true;
}

// The next blank-separated item from `at`, false at the end.
bool nextItem(const char*& at, const char* end, const char*& item, size_t& length) {
  while (at < end && *at == ' ') ++at;
  if (at == end) return false;
  item = at;
  while (at < end && *at != ' ') ++at;
  length = static_cast<size_t>(at - item);
  return true;
}

void addLine(FocusRecord& r, const char* line, size_t length) {
  if (length > 0 && line[length - 1] == '\r') --length;
  const char *kind, *asked, *verdicts;
  size_t kindLength, askedLength, verdictsLength;
  if (!field(line, length, KIND_FIELD, kind, kindLength) || !field(line, length, ASKED_FIELD, asked, askedLength) ||
      !field(line, length, VERDICTS_FIELD, verdicts, verdictsLength))
    return;
  bool intervals = kindLength == 9 && std::memcmp(kind, "intervals", 9) == 0;
  bool chords = kindLength == 6 && std::memcmp(kind, "chords", 6) == 0;
  if (!intervals && !chords) return;
  const char *askedEnd = asked + askedLength, *verdictsEnd = verdicts + verdictsLength;
  const char *item, *verdict;
  size_t itemLength, verdictLength;
  // A line counts only whole: one verdict R or W for each question asked.
  int questions = 0;
  // Both lists are checked before anything is stored, so a malformed line changes nothing. The
  // first loop counts up and the second down: three questions with the verdicts "R W" leave 1, and
  // the line is dropped.
  for (const char* a = asked; nextItem(a, askedEnd, item, itemLength);) ++questions;
  for (const char* v = verdicts; nextItem(v, verdictsEnd, verdict, verdictLength); --questions)
    if (verdictLength != 1 || (*verdict != 'R' && *verdict != 'W')) return;
  if (questions != 0) return;
  const char *a = asked, *v = verdicts;
  while (nextItem(a, askedEnd, item, itemLength) && nextItem(v, verdictsEnd, verdict, verdictLength)) {
    bool wrong = *verdict == 'W';
    const char* colon = static_cast<const char*>(std::memchr(item, ':', itemLength));
    // In a chord line the symbol is what follows the colon; items without a colon are skipped.
    if (chords && colon) {
      FocusItem* c = chordItem(r, colon + 1, itemLength - static_cast<size_t>(colon + 1 - item));
      if (c) addVerdict(*c, wrong);
    } else if (intervals && !colon) {
      // "+7", "-12": the distance; the roots' intervals of chord exercises are drawn otherwise.
      size_t i = item[0] == '+' || item[0] == '-' ? 1 : 0;
      int distance = 0;
      // "+7" gives 7 and "-12" gives 12, while "+19" lies beyond the octave and is ignored.
      // Stopping at 100 prevents overflow, and an item with characters left unread fails the
      // length test below.
      for (; i < itemLength && item[i] >= '0' && item[i] <= '9' && distance < 100; ++i) distance = distance * 10 + item[i] - '0';
      if (i == itemLength && distance < PRACTICE_INTERVALS) addVerdict(r.intervals[distance], wrong);
    }
  }
}

void takePiece(void* data, const char* bytes, uint16_t count) { addFocusText(*static_cast<FocusRecord*>(data), bytes, count); }

} // namespace

uint8_t focusWrong(const FocusItem& item) {
  uint8_t n = 0;
  for (uint8_t i = 0; i < item.seen; ++i) n = static_cast<uint8_t>(n + (item.wrongBits >> i & 1));
  return n;
}

uint16_t focusWeight(const FocusItem& item) {
  if (item.seen == 0) return FOCUS_WEIGHT_UNSEEN;
  // The share of wrong answers adds 0 to 400 to a base of 100, and half of `seen` makes the
  // division round. One wrong in three gives 100 + 401 / 3 = 233. Even an item answered right
  // every time keeps a chance of being drawn.
  return static_cast<uint16_t>(100 + (400u * focusWrong(item) + item.seen / 2) / item.seen);
}

void startFocusText(FocusRecord& r) {
  r = FocusRecord{};
  pending = LineBuffer{};
}

void addFocusText(FocusRecord& r, const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      // A line that overflowed is dropped whole, and the newline clears the flag so the next line
      // starts afresh.
      if (!pending.tooLong) addLine(r, pending.text, pending.length);
      pending.length = 0;
      pending.tooLong = false;
    } else if (pending.length < LINE_BYTES) {
      pending.text[pending.length++] = text[i];
    } else {
      pending.tooLong = true;
    }
  }
}

void finishFocusText(FocusRecord& r) {
  if (pending.length > 0 && !pending.tooLong) addLine(r, pending.text, pending.length);
  pending = LineBuffer{};
}

void loadFocusRecord() {
  // The record is emptied before anything can fail, so a path that cannot be built or an absent
  // journal leaves every item unseen.
  startFocusText(focusRecord);
  char path[PATH_BUFFER];
  char name[PATH_BUFFER] = "JOURNAL.TXT";
  if (!buildPath(path, startupPaths.programDirectory, name, "", false)) return;
  if (fileExists(path)) readFilePieces(path, takePiece, &focusRecord);
  finishFocusText(focusRecord);
}

uint16_t focusChordWeight(const FocusRecord& r, const Chord& chord) {
  char symbol[CHORD_SYMBOL_SIZE + 1];
  // The chord is spelled by the journal's own function, because the entries are keyed by the text
  // read from there.
  journalSymbol(chord, symbol);
  for (uint8_t i = 0; i < r.chordCount; ++i)
    if (std::strcmp(r.chordSymbols[i], symbol) == 0) return focusWeight(r.chords[i]);
  return FOCUS_WEIGHT_UNSEEN;
}

int drawWeighted(const uint16_t* weights, int count) {
  uint32_t total = 0;
  for (int i = 0; i < count; ++i) total += weights[i];
  // randomBelow takes a 16-bit bound, so a larger total cannot be drawn from; that case and a
  // total of zero give the first index.
  if (total == 0 || total > 0xFFFF) return 0;
  // Each weight is subtracted until the rest falls inside one. With weights 100, 300, 200 and a
  // draw of 250, 150 remains after the first, which is below 300, so index 1 is returned.
  uint16_t at = randomBelow(static_cast<uint16_t>(total));
  for (int i = 0; i < count; ++i) {
    if (at < weights[i]) return i;
    at = static_cast<uint16_t>(at - weights[i]);
  }
  return count - 1;
}
