// SPDX-License-Identifier: GPL-2.0-or-later
#include "training/journal.h"

#include <cstdio>
#include <cstring>

#include "files/file_io.h"
#include "files/paths.h"
#include "pc/pc.h"
#include "shell/startup.h"
#include "training/note_names.h"
#include "training/practice_exercise.h"

const char* const JOURNAL_HEADER =
    "date\ttime\tsession\tseed\texercise\tkind\tdevice\tmode\tnotes\tasked\tanswered\tverdicts\tright\twrong";

// Short device names for a spreadsheet column, by device number.
const char* const JOURNAL_DEVICE_NAMES[6] = {"speaker", "mpu401", "sb-midi", "gus-midi", "fm", "gus-wave"};

namespace {

constexpr size_t FIELD_BYTES = 400;
constexpr size_t LINE_BYTES = 2400;
constexpr size_t SESSION_BYTES = 24;
constexpr size_t NOTE_NAME_BYTES = 5;


struct JournalSession {
  uint16_t seed;
  char id[SESSION_BYTES]; // the calendar time the training was armed, YYYYMMDD-HHMMSS
  uint16_t exercises;     // lines written for it so far
};

// The answers of the exercise under way, each field a list of blank-separated items.
struct JournalExercise {
  uint8_t questions;
  uint8_t chordModes;    // bit 1 << AnswerMode for each way a chord of the exercise was chosen
  uint8_t intervalModes; // the same for the intervals
  char chordNotes[FIELD_BYTES];
  char asked[FIELD_BYTES];
  char answered[FIELD_BYTES];
  char verdicts[FIELD_BYTES];
};

JournalSession session = {0, "-", 0};
JournalExercise exercise;
char line[LINE_BYTES];

// Adds `text` after a blank (unless the list is empty), never past the buffer.
void appendItem(char* list, size_t size, const char* text, const char* separator = " ") {
  size_t used = std::strlen(list);
  if (used + 1 < size) std::snprintf(list + used, size - used, "%s%s", used ? separator : "", text);
}

// The symbol as one item: characters that would split a field or an item become "_".
void symbolItem(const Chord& chord, char* out) {
  size_t n = 0;
  for (; n < CHORD_SYMBOL_SIZE - 1 && chord.symbol[n]; ++n) {
    auto c = static_cast<unsigned char>(chord.symbol[n]);
    out[n] = c <= ' ' || c == ',' || c == '"' || c >= 0x7F ? '_' : static_cast<char>(c);
  }
  if (n == 0) out[n++] = '_';
  out[n] = 0;
}

void notesOfIntervals(const TrainingSettings& t, char* notes) {
  notes[0] = 0;
  unsigned n = t.sequenceLength[TRAINING_INTERVALS];
  for (unsigned i = 0; i <= n && i < DRAWN_NOTES_SIZE; ++i) {
    char name[NOTE_NAME_BYTES];
    noteName(t.drawnNotes[i], name);
    appendItem(notes, FIELD_BYTES, name);
  }
}

// A chord exercise's mode is how its chords were chosen; the answer mode setting only rules the
// intervals between their roots.
const char* modeOfLine(const TrainingSettings& t) {
  constexpr uint8_t BY_KEYBOARD = 1u << ANSWER_KEYBOARD, BY_MOUSE = 1u << ANSWER_MOUSE;
  uint8_t modes = t.trainingKind == TRAINING_CHORDS ? exercise.chordModes : exercise.intervalModes;
  if (modes == 0) modes = t.answerMode == ANSWER_KEYBOARD ? BY_KEYBOARD : BY_MOUSE;
  if (modes & (modes - 1)) return "mixed";
  return modes == BY_KEYBOARD ? "keyboard" : modes == BY_MOUSE ? "mouse" : "midi";
}

} // namespace

void journalSymbol(const Chord& chord, char* out) { symbolItem(chord, out); }

// The proleptic Gregorian calendar from the day count, era by era of 400 years.
CivilTime civilTime(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int year = static_cast<int>(yoe + era * 400 + (month <= 2));
  return CivilTime{year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60)};
}

uint16_t trainingSeed() {
  int64_t now = calendarTime();
  session.seed = optionFlags.seed ? replaySeed : static_cast<uint16_t>(now & 0xFFFF);
  CivilTime c = civilTime(now);
  std::snprintf(session.id, sizeof session.id, "%04d%02d%02d-%02d%02d%02d", c.year % 10000, c.month, c.day,
                c.hour, c.minute, c.second);
  session.exercises = 0;
  return session.seed;
}

void journalExerciseStarted() { exercise = JournalExercise{}; }

void journalInterval(int semitones, bool given, int answer, bool right, AnswerMode answeredBy) {
  exercise.intervalModes |= static_cast<uint8_t>(1u << answeredBy);
  char item[12];
  std::snprintf(item, sizeof item, "%+d", semitones);
  appendItem(exercise.asked, FIELD_BYTES, item);
  if (given) std::snprintf(item, sizeof item, "%d", answer);
  else std::snprintf(item, sizeof item, "esc");
  appendItem(exercise.answered, FIELD_BYTES, item);
  appendItem(exercise.verdicts, FIELD_BYTES, right ? "R" : "W");
  ++exercise.questions;
}

namespace {

// A chord question with its answer as one item of the answered field.
void chordQuestion(uint8_t root, const Chord& played, const char* answered, AnswerMode chosenBy, bool right) {
  exercise.chordModes |= static_cast<uint8_t>(1u << chosenBy);
  char notes[FIELD_BYTES] = "";
  uint8_t count = played.noteCount < CHORD_NOTE_SLOTS ? played.noteCount : CHORD_NOTE_SLOTS;
  for (uint8_t i = 0; i < count; ++i) {
    int note = root + played.notes[i];
    // Notes beyond the MIDI range were not sounded.
    if (note > 127) continue;
    char name[NOTE_NAME_BYTES];
    noteName(static_cast<uint8_t>(note), name);
    appendItem(notes, sizeof notes, name, "+");
  }
  appendItem(exercise.chordNotes, FIELD_BYTES, notes[0] ? notes : "-");

  char rootName[NOTE_NAME_BYTES], symbol[CHORD_SYMBOL_SIZE + 1], item[NOTE_NAME_BYTES + CHORD_SYMBOL_SIZE + 2];
  noteName(root, rootName);
  symbolItem(played, symbol);
  std::snprintf(item, sizeof item, "%s:%s", rootName, symbol);
  appendItem(exercise.asked, FIELD_BYTES, item);
  appendItem(exercise.answered, FIELD_BYTES, answered);
  appendItem(exercise.verdicts, FIELD_BYTES, right ? "R" : "W");
  ++exercise.questions;
}

} // namespace

void journalChord(uint8_t root, const Chord& played, const Chord& chosen, AnswerMode chosenBy, bool right) {
  char symbol[CHORD_SYMBOL_SIZE + 1];
  symbolItem(chosen, symbol);
  chordQuestion(root, played, symbol, chosenBy, right);
}

void journalChordPlayed(uint8_t root, const Chord& played, const char* notes) {
  chordQuestion(root, played, notes[0] ? notes : "-", ANSWER_MIDI, false);
}

const char* journalLine(const TrainingSettings& t) {
  CivilTime c = civilTime(calendarTime());
  char intervalNotes[FIELD_BYTES];
  bool chords = t.trainingKind == TRAINING_CHORDS;
  if (!chords) notesOfIntervals(t, intervalNotes);
  std::snprintf(line, sizeof line, "%04d-%02d-%02d\t%02d:%02d:%02d\t%s\t%u\t%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%u\t%u",
                c.year % 10000, c.month, c.day, c.hour, c.minute, c.second, session.id, unsigned{session.seed},
                session.exercises + 1u, chords ? "chords" : "intervals",
                t.outputDevice < 6 ? JOURNAL_DEVICE_NAMES[t.outputDevice] : "other",
                modeOfLine(t), chords ? exercise.chordNotes : intervalNotes,
                exercise.asked, exercise.answered, exercise.verdicts, unsigned{t.rightCount}, unsigned{t.wrongCount});
  // Practice mode adds a last field: how often each question was played again.
  if (practiceMode()) {
    char repeats[FIELD_BYTES] = "";
    for (uint8_t q = 0; q < practiceExercise.questions; ++q) {
      char item[4];
      std::snprintf(item, sizeof item, "%u", unsigned{practiceExercise.repeats[q]});
      appendItem(repeats, sizeof repeats, item);
    }
    size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, "\t%s", repeats);
  }
  return line;
}

void journalExerciseEnded(const TrainingSettings& t) {
  if (!optionFlags.journal || exercise.questions == 0) return;
  char path[PATH_BUFFER];
  char name[PATH_BUFFER] = "JOURNAL.TXT";
  if (!buildPath(path, startupPaths.programDirectory, name, "", false)) return;
  // A new journal starts with its header.
  bool fresh = fileLength(path) <= 0;
  static char record[LINE_BYTES + 200];
  std::snprintf(record, sizeof record, "%s%s%s%s\r\n", fresh ? JOURNAL_HEADER : "",
                fresh && practiceMode() ? "\trepeats" : "", fresh ? "\r\n" : "", journalLine(t));
  // A failed write loses this line only; the training goes on as it would without a journal.
  int result = appendLines(path, record, static_cast<uint32_t>(std::strlen(record)));
  // Another instance may have started the journal in the same moment: then the line goes after its header.
  if (result != FILE_RESULT_OK && fresh && fileLength(path) > 0) {
    std::snprintf(record, sizeof record, "%s\r\n", journalLine(t));
    (void)appendLines(path, record, static_cast<uint32_t>(std::strlen(record)));
  }
  ++session.exercises;
}
