// SPDX-License-Identifier: GPL-2.0-or-later
// The report over a long journal: 100,000 exercises (two thirds intervals, a third chords, over a
// year on three devices) read, counted and written out as the summary and the HTML page. Target:
// under a second for the whole.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "host/journal_reader.h"
#include "host/stats_report.h"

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

} // namespace
