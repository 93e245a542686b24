// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/journal/journal_reader.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "chords/chord_library.h"
#include "chords/crd_file.h"
#include "shell/configuration.h"
#include "training/journal.h"

namespace host {

namespace {

constexpr size_t FIELD_COUNT = 14;
constexpr const char* const PITCH_CLASSES[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};

// Days since 1970 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  auto yoe = static_cast<unsigned>(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool digits(std::string_view s, size_t from, size_t count, int& value) {
  value = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// A decimal number with an optional sign and no other characters.
bool integer(std::string_view s, long& value) {
  if (s.empty() || s.size() > 11) return false;
  size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  long v = 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    v = v * 10 + (s[k] - '0');
  }
  value = s[0] == '-' ? -v : v;
  return true;
}

bool dateAndTime(std::string_view date, std::string_view time, int64_t& seconds) {
  int y, mo, d, h, mi, se;
  if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !digits(date, 0, 4, y) || !digits(date, 5, 2, mo) ||
      !digits(date, 8, 2, d))
    return false;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':' || !digits(time, 0, 2, h) || !digits(time, 3, 2, mi) ||
      !digits(time, 6, 2, se))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
  seconds = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + se;
  return true;
}

// "c5", "c#10": the note number, or -1.
int noteNumber(std::string_view name) {
  for (int pc = 11; pc >= 0; --pc) {
    std::string_view p = PITCH_CLASSES[pc];
    if (name.size() <= p.size() || name.substr(0, p.size()) != p) continue;
    int octave;
    size_t rest = name.size() - p.size();
    if (rest > 2 || !digits(name, p.size(), rest, octave)) return -1;
    int note = pc + 12 * octave;
    return note <= 127 ? note : -1;
  }
  return -1;
}

// Splits on `separator`; an empty text gives no items.
void split(std::string_view text, char separator, std::vector<std::string_view>& out) {
  out.clear();
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

bool unsignedField(std::string_view s, unsigned long max, unsigned long& value) {
  long v;
  if (!integer(s, v) || s[0] == '+' || s[0] == '-' || v < 0 || static_cast<unsigned long>(v) > max) return false;
  value = static_cast<unsigned long>(v);
  return true;
}

// Fields 0-7: when, which session, seed and exercise, what was trained, on which device, how.
bool parseHeading(const std::vector<std::string_view>& f, JournalRecord& r) {
  if (!dateAndTime(f[0], f[1], r.time_s)) return false;
  r.session = std::string(f[2]);
  unsigned long n;
  if (r.session.empty() || !unsignedField(f[3], 0xFFFF, n)) return false;
  r.seed = static_cast<uint16_t>(n);
  if (!unsignedField(f[4], 1000000000, n) || n == 0) return false;
  r.exercise = static_cast<unsigned>(n);
  if (f[5] != "intervals" && f[5] != "chords") return false;
  r.chords = f[5] == "chords";
  if (f[6].empty()) return false;
  r.device = std::string(f[6]);
  r.deviceNumber = -1;
  for (int d = 0; d < static_cast<int>(std::size(JOURNAL_DEVICE_NAMES)); ++d)
    if (f[6] == JOURNAL_DEVICE_NAMES[d]) r.deviceNumber = d;
  if (f[7] != "keyboard" && f[7] != "mouse" && f[7] != "midi" && f[7] != "mixed") return false;
  r.mode = std::string(f[7]);
  return true;
}

// Fields 8-14: the lists of one item per question (the notes one more), and the two counts.
struct AnswerFields {
  std::vector<std::string_view> notes, asked, answered, verdicts;
  unsigned long right, wrong;
};

bool parseAnswerFields(const std::vector<std::string_view>& f, AnswerFields& a) {
  split(f[8], ' ', a.notes);
  split(f[9], ' ', a.asked);
  split(f[10], ' ', a.answered);
  split(f[11], ' ', a.verdicts);
  if (a.asked.empty() || a.answered.size() != a.asked.size() || a.verdicts.size() != a.asked.size()) return false;
  if (!unsignedField(f[12], 255, a.right) || !unsignedField(f[13], 255, a.wrong)) return false;
  if (f.size() == FIELD_COUNT + 1) {
    std::vector<std::string_view> repeats;
    split(f[14], ' ', repeats);
    if (repeats.size() != a.asked.size()) return false;
    unsigned long n;
    for (std::string_view item : repeats)
      if (!unsignedField(item, 255, n)) return false;
  }
  return true;
}

// A chord asked as "c5:maj7", answered by the symbol chosen; its root joins `roots`.
bool parseChordQuestion(std::string_view asked, size_t colon, std::string_view answered, JournalQuestion& q,
                        std::vector<int>& roots) {
  int root = noteNumber(asked.substr(0, colon));
  if (root < 0 || colon + 1 == asked.size() || answered.empty()) return false;
  q.chord = true;
  q.chordAsked = std::string(asked.substr(colon + 1));
  q.chordAnswered = std::string(answered);
  if (q.right && q.chordAsked != q.chordAnswered) return false;
  q.lowNote = root;
  roots.push_back(root);
  return true;
}

// An interval in semitones, answered by one or "esc"; the verdict must be the one it earns.
bool parseIntervalQuestion(std::string_view asked, std::string_view answered, JournalQuestion& q) {
  long semitones, answer = 0;
  if (!integer(asked, semitones) || semitones < -127 || semitones > 127) return false;
  q.semitones = static_cast<int>(semitones);
  q.answerGiven = answered != "esc";
  if (q.answerGiven && (!integer(answered, answer) || answer < -32768 || answer > 32767)) return false;
  q.answerSemitones = static_cast<int>(answer);
  bool judgedRight = q.answerGiven && std::labs(answer) == std::labs(semitones);
  return judgedRight == q.right;
}

// Interval training's notes: one more than the questions.
bool parsePlayedNotes(const AnswerFields& a, std::vector<int>& played) {
  for (std::string_view name : a.notes) {
    int note = noteNumber(name);
    if (note < 0) return false;
    played.push_back(note);
  }
  return played.size() == a.asked.size() + 1;
}

bool parseQuestions(const AnswerFields& a, JournalRecord& r) {
  r.questions.clear();
  r.questions.reserve(a.asked.size());
  std::vector<int> played; // interval training: the notes; chord training: the roots so far
  if (!r.chords && !parsePlayedNotes(a, played)) return false;
  size_t chordsSeen = 0;
  unsigned countedRight = 0;
  for (size_t i = 0; i < a.asked.size(); ++i) {
    JournalQuestion q;
    if (a.verdicts[i] != "R" && a.verdicts[i] != "W") return false;
    q.right = a.verdicts[i] == "R";
    countedRight += q.right;
    size_t colon = a.asked[i].find(':');
    if (colon != std::string_view::npos) {
      if (!r.chords || !parseChordQuestion(a.asked[i], colon, a.answered[i], q, played)) return false;
      ++chordsSeen;
    } else {
      if (!parseIntervalQuestion(a.asked[i], a.answered[i], q)) return false;
      // Chord training: between the roots of the last two chords.
      if (r.chords && chordsSeen < 2) return false;
      size_t at = r.chords ? chordsSeen - 2 : i;
      q.lowNote = std::min(played[at], played[at + 1]);
    }
    r.questions.push_back(std::move(q));
  }
  if (r.chords && a.notes.size() != chordsSeen) return false;
  return a.right == countedRight && a.wrong == a.asked.size() - countedRight;
}

} // namespace

bool parseJournalLine(std::string_view line, JournalRecord& r) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> f;
  split(line, '\t', f);
  // Practice mode's lines carry one field more, the repeats, which the figures do not use.
  if (f.size() != FIELD_COUNT && f.size() != FIELD_COUNT + 1) return false;
  AnswerFields answers;
  return parseHeading(f, r) && parseAnswerFields(f, answers) && parseQuestions(answers, r);
}

Journal readJournal(std::string_view text) {
  Journal journal;
  JournalRecord record;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (line.empty() || line == "\r") continue;
    if (parseJournalLine(line, record)) journal.records.push_back(record);
    else if (line.rfind("date\t", 0) != 0) ++journal.skippedLines;
  }
  return journal;
}

namespace {

// The entry of `dir` named `name` as DOS matches names; empty when there is none.
std::string entryOf(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d))
    if (name.size() == std::strlen(e->d_name) && strncasecmp(e->d_name, name.data(), name.size()) == 0)
      found = dir + "/" + e->d_name;
  closedir(d);
  return found;
}

bool readBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

} // namespace

std::string findJournalFile(const std::string& driveC) { return findOnDriveC(driveC, "C:\\VANTOR\\JOURNAL.TXT"); }

std::string findOnDriveC(const std::string& driveC, const std::string& dosPath) {
  if (dosPath.size() < 4 || (dosPath[0] != 'C' && dosPath[0] != 'c') || dosPath.compare(1, 2, ":\\") != 0) return "";
  std::vector<std::string_view> names;
  split(std::string_view(dosPath).substr(3), '\\', names);
  std::string path = driveC;
  for (std::string_view name : names) {
    if (name.empty() || name == "." || name == "..") return "";
    path = entryOf(path, name);
    if (path.empty()) return "";
  }
  return path;
}

std::vector<std::string> trainingLibrarySymbols(const std::string& driveC) {
  std::vector<std::string> candidates;
  std::string config;
  if (readBytes(findOnDriveC(driveC, "C:\\VANTOR\\VANTOR.CFG"), config) && config.size() == CONFIG_SIZE) {
    const char* named = config.data() + offsetof(Configuration, chordLibraryPath);
    candidates.emplace_back(named, strnlen(named, PATH_BUFFER));
  }
  candidates.emplace_back("C:\\VANTOR\\STANDARD.CRD");
  for (const std::string& dosPath : candidates) {
    std::string bytes, path = findOnDriveC(driveC, dosPath);
    if (path.empty() || !readBytes(path, bytes)) continue;
    const auto* image = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!libraryFileAccepted(image, bytes.size())) continue;
    // A file shorter than its count promises reads as empty chords from the cut on, as the program reads it.
    bytes.resize(sizeof(ChordLibrary));
    std::vector<std::string> symbols;
    for (int i = 0; i < static_cast<uint8_t>(bytes[CRD_HEADER_SIZE - 1]); ++i) {
      const char* symbol = bytes.data() + CRD_HEADER_SIZE + i * CHORD_RECORD_SIZE;
      symbols.emplace_back(symbol, strnlen(symbol, CHORD_SYMBOL_SIZE - 1));
    }
    return symbols;
  }
  return {};
}

std::string journalSymbol(std::string_view symbol) {
  // The program's own rule, on a chord of the library's size, as the journal's lines were written.
  Chord chord{};
  symbol.copy(chord.symbol, std::min(symbol.size(), sizeof chord.symbol - 1));
  char written[CHORD_SYMBOL_SIZE + 1];
  ::journalSymbol(chord, written);
  return written;
}

std::string dateText(int64_t day) {
  CivilTime c = civilTime(day * 86400);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  return text;
}

} // namespace host
