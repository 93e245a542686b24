// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/journal/journal_commands.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/files/file_sync.h"
#include "host/journal/journal_reader.h"
#include "host/journal/stats_report.h"

namespace host {

namespace {

constexpr int EXIT_NO_JOURNAL = 1;
constexpr int EXIT_BAD_FILE = 2;

bool readText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int runStatsCommand(const Options& options, const std::string& driveC) {
  if (!isDirectory(driveC)) {
    std::fprintf(stderr, "vantor: drive C: directory %s is missing\n", driveC.c_str());
    return EXIT_BAD_FILE;
  }
  std::string path = findJournalFile(driveC), text;
  if (path.empty() || !readText(path, text)) {
    std::fprintf(stderr, "vantor: no journal in %s/VANTOR (train with --journal to keep one)\n", driveC.c_str());
    return EXIT_NO_JOURNAL;
  }
  JournalStats stats =
      computeStats(readJournal(text), options.machine.clockStart_s, trainingLibrarySymbols(driveC));
  std::string practice;
  if (readText(findOnDriveC(driveC, "C:\\VANTOR\\PRACTICE.CFG"), practice)) addFocusWeights(stats, text, practice);
  std::fputs(statsSummary(stats, path).c_str(), stdout);
  if (options.statsPage.empty()) return 0;
  // A page that cannot be written whole leaves the one that was there.
  std::string error;
  if (!replaceFile(options.statsPage, statsPage(stats, path), error)) {
    std::fprintf(stderr, "vantor: cannot write %s: %s\n", options.statsPage.c_str(), error.c_str());
    return EXIT_BAD_FILE;
  }
  return 0;
}

bool addReplaySeed(Options& options, const std::string& driveC, std::string& error) {
  const std::string& wanted = options.replaySeed;
  unsigned long seed = 0;
  char* end = nullptr;
  bool number = wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() <= 5;
  if (number) seed = std::strtoul(wanted.c_str(), &end, 10);
  if (number && seed <= 0xFFFF) {
    options.programWords.insert(options.programWords.end(), {"seed", std::to_string(seed)});
    return true;
  }
  std::string path = findJournalFile(driveC), text;
  if (!path.empty() && readText(path, text)) {
    for (const JournalRecord& r : readJournal(text).records) {
      if (r.session != wanted) continue;
      options.programWords.insert(options.programWords.end(), {"seed", std::to_string(r.seed)});
      return true;
    }
  }
  error = "bad value for --replay-seed: '" + wanted + "' (a seed 0..65535 or a session id of the journal)";
  return false;
}

} // namespace host
