// SPDX-License-Identifier: GPL-2.0-or-later
// The report over a long journal: 100,000 exercises (two thirds intervals, a third chords, over a
// year on three devices) read, counted and written out as the summary and the HTML page. Target:
// under a second for the whole. And an exercise's line added to the journal through DOS, from an
// empty journal and from one of 100 MB. Target: the long journal within twice the empty one's
// cost, since a line costs itself alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_machine.h"
#include "host/journal/journal_reader.h"
#include "host/journal/stats_report.h"
#include "shell/startup.h"
#include "training/journal.h"
#include "training/training_settings.h"

namespace {

constexpr int EXERCISES = 100000;

const std::string& longJournal() {
  static const std::string text = [] {
    static const char* const NOTES[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    static const char* const CHORDS[6] = {"maj", "m", "dim", "aug", "maj7", "m7"};
    static const char* const DEVICES[3] = {"fm", "mpu401", "speaker"};
    std::mt19937 random(7);
    auto name = [](int note) { return std::string(NOTES[note % 12]) + std::to_string(note / 12); };
    std::string out = "date\ttime\tsession\tseed\texercise\tkind\tdevice\tmode\tnotes\tasked\tanswered\tverdicts\tright\twrong\r\n";
    char head[96];
    for (int e = 0; e < EXERCISES; ++e) {
      int day = 1 + e * 365 / EXERCISES;
      std::snprintf(head, sizeof head, "2026-%02d-%02d\t%02d:%02d:%02d\t2026%02d%02d-190000\t%d\t%d\t", 1 + (day - 1) / 31 % 12,
                    1 + (day - 1) % 28, 19, e / 60 % 60, e % 60, 1 + (day - 1) / 31 % 12, 1 + (day - 1) % 28, day, 1 + e % 40);
      std::string notes, asked, answered, verdicts;
      int right = 0, n = 3;
      bool chords = e % 3 == 2;
      if (!chords) {
        int note[4];
        for (int i = 0; i < n + 1; ++i) note[i] = 48 + static_cast<int>(random() % 25), notes += (i ? " " : "") + name(note[i]);
        for (int i = 0; i < n; ++i) {
          int d = note[i + 1] - note[i];
          if (d > 12) d %= 12;
          bool ok = random() % 3 != 0;
          int a = ok ? std::abs(d) : std::abs(d) + 1;
          asked += (i ? " " : "") + std::string(d >= 0 ? "+" : "") + std::to_string(d);
          answered += (i ? " " : "") + std::to_string(a);
          verdicts += i ? (ok ? " R" : " W") : (ok ? "R" : "W");
          right += ok;
        }
      } else {
        n = 3; // two chords and the interval between their roots
        int roots[2] = {60 + static_cast<int>(random() % 6), 60 + static_cast<int>(random() % 6)};
        for (int i = 0; i < 2; ++i) {
          const char* chord = CHORDS[random() % 6];
          bool ok = random() % 2 != 0;
          notes += (i ? " " : "") + name(roots[i]) + "+" + name(roots[i] + 4) + "+" + name(roots[i] + 7);
          asked += (i ? " " : "") + name(roots[i]) + ":" + chord;
          answered += (i ? " " : "") + std::string(ok ? chord : "sus4");
          verdicts += i ? (ok ? " R" : " W") : (ok ? "R" : "W");
          right += ok;
        }
        int d = roots[1] - roots[0];
        asked += " " + std::string(d >= 0 ? "+" : "") + std::to_string(d);
        answered += " " + std::to_string(std::abs(d));
        verdicts += " R";
        ++right;
      }
      out += head + std::string(chords ? "chords\t" : "intervals\t") + DEVICES[e % 3] + "\tmouse\t" + notes + "\t" +
             asked + "\t" + answered + "\t" + verdicts + "\t" + std::to_string(right) + "\t" + std::to_string(n - right) +
             "\r\n";
    }
    return out;
  }();
  return text;
}

void BM_ReportOf100000Exercises(benchmark::State& state) {
  const std::string& text = longJournal();
  size_t bytes = 0;
  for (auto _ : state) {
    host::Journal journal = host::readJournal(text);
    if (journal.records.size() != EXERCISES) state.SkipWithError("the generated journal did not read back whole");
    host::JournalStats stats = host::computeStats(journal, 1798675200);
    std::string summary = host::statsSummary(stats, "JOURNAL.TXT");
    std::string page = host::statsPage(stats, "JOURNAL.TXT");
    bytes = summary.size() + page.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["journal_bytes"] = static_cast<double>(text.size());
  state.counters["report_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportOf100000Exercises)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

// Drive C: of its own with C:\VANTOR\JOURNAL.TXT of about `bytes` (the header alone for 0), and
// the program's journal switched on as start-up would.
struct JournalDrive {
  std::string path;
  StartupPaths savedPaths = startupPaths;
  OptionFlags savedFlags = optionFlags;
  explicit JournalDrive(size_t bytes) {
    std::string pattern = (fs::temp_directory_path() / "vantor-journal-bench-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
    fs::create_directory(fs::path(path) / "VANTOR");
    std::ofstream out(fs::path(path) / "VANTOR" / "JOURNAL.TXT", std::ios::binary);
    out << JOURNAL_HEADER << "\r\n";
    const std::string& lines = longJournal();
    for (size_t written = 0; written < bytes; written += lines.size()) out << lines;
    out.close();
    pc::MachineConfig config = bench::benchConfig();
    config.drives['C'] = path;
    pc::buildMachine(config);
    std::snprintf(startupPaths.programDirectory, PATH_BUFFER, "C:\\VANTOR");
    optionFlags.journal = true;
    trainingSeed();
  }
  ~JournalDrive() {
    pc::shutdownMachine();
    startupPaths = savedPaths;
    optionFlags = savedFlags;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  uintmax_t journalBytes() const { return fs::file_size(fs::path(path) / "VANTOR" / "JOURNAL.TXT"); }
};

// One judged interval exercise ending: its line goes to the journal (with the disk's fsync).
void BM_JournalLineOfAnExercise(benchmark::State& state) {
  JournalDrive drive(static_cast<size_t>(state.range(0)) * 1024 * 1024);
  const uintmax_t start = drive.journalBytes();
  TrainingSettings t{};
  t.trainingKind = TRAINING_INTERVALS;
  for (auto _ : state) {
    journalExerciseStarted();
    journalInterval(4, true, 4, true, ANSWER_KEYBOARD);
    journalExerciseEnded(t);
  }
  if (drive.journalBytes() <= start) state.SkipWithError("no line reached the journal");
  state.counters["journal_MB"] = static_cast<double>(start) / (1024 * 1024);
}
BENCHMARK(BM_JournalLineOfAnExercise)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
