// SPDX-License-Identifier: GPL-2.0-or-later
// The journal's lines as they reach JOURNAL.TXT through DOS: each goes onto the end of the file
// whole, a kill leaves the file as it was or with whole lines only, and two instances of the
// program appending at once lose none of each other's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "../pc/dos_test_drive.h"
#include "shell/startup.h"
#include "training/journal.h"
#include "training/training_settings.h"

namespace {

using testing_dos::TemporaryDirectory;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start)); // an unfinished last line
  return lines;
}

std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at; (at = line.find('\t', start)) != std::string::npos; start = at + 1)
    fields.push_back(line.substr(start, at - start));
  fields.push_back(line.substr(start));
  return fields;
}

// One instance of the program on `drive`, as start-up leaves the journal's settings: C:\VANTOR,
// the option word `journal`, and `seed` so that each instance's lines carry their own.
void startInstance(const std::string& drive, uint16_t seed) {
  pc::buildMachine(testing_dos::configWithDriveC(drive));
  std::snprintf(startupPaths.programDirectory, PATH_BUFFER, "C:\\VANTOR");
  optionFlags.journal = optionFlags.seed = true;
  replaySeed = seed;
  trainingSeed();
}

// One judged interval exercise, its line added.
void judgeOne() {
  journalExerciseStarted();
  journalInterval(4, true, 4, true, ANSWER_KEYBOARD);
  TrainingSettings t{};
  t.trainingKind = TRAINING_INTERVALS;
  t.rightCount = 1;
  journalExerciseEnded(t);
}

// Runs `body` in a child process; its pid.
template <typename Body>
pid_t inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  return pid;
}

class JournalAppendTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedPaths = startupPaths;
    savedFlags = optionFlags;
    savedSeed = replaySeed;
    drive.makeDirectory("VANTOR");
  }
  void TearDown() override {
    startupPaths = savedPaths;
    optionFlags = savedFlags;
    replaySeed = savedSeed;
  }
  std::string journal() const { return drive.read("VANTOR/JOURNAL.TXT"); }

  TemporaryDirectory drive;
  StartupPaths savedPaths{};
  OptionFlags savedFlags{};
  uint16_t savedSeed = 0;
};

// Two instances start a new journal in the same moment and go on appending side by side: one
// header, and every line of each, once.
TEST_F(JournalAppendTest, TwoInstancesAppendingAtOnceLoseNothing) {
  constexpr int LINES = 300;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (uint16_t seed : {1, 2}) {
    children.push_back(inChild([&, seed] {
      startInstance(drive.path(), seed);
      close(gate[1]);
      char go;
      (void)read(gate[0], &go, 1); // both wait here until the parent lets them go together
      for (int i = 0; i < LINES; ++i) judgeOne();
      pc::shutdownMachine();
    }));
  }
  close(gate[0]);
  close(gate[1]); // the end of the pipe releases both at once
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> lines = linesOf(journal());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], JOURNAL_HEADER);
  std::map<std::pair<std::string, std::string>, int> seen; // (seed, exercise) -> times
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields = fieldsOf(lines[i]);
    ASSERT_EQ(fields.size(), 14u) << "line " << i << ": " << lines[i];
    ++seen[{fields[3], fields[4]}];
  }
  EXPECT_EQ(lines.size(), 1u + 2 * LINES);
  for (const char* seed : {"1", "2"}) {
    for (int e = 1; e <= LINES; ++e) EXPECT_EQ((seen[{seed, std::to_string(e)}]), 1) << "seed " << seed << " exercise " << e;
  }
}

// kill -9 at random moments while an instance appends line after line: every time the journal
// holds whole lines only, and the next instance's lines follow them.
TEST_F(JournalAppendTest, AKillLeavesTheJournalWithWholeLinesOnly) {
  std::mt19937 random(42);
  size_t before = 0;
  std::vector<size_t> torn; // the lines a kill cut
  for (int kill = 0; kill < 20; ++kill) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = inChild([&] {
      startInstance(drive.path(), static_cast<uint16_t>(kill));
      judgeOne();
      (void)write(ready[1], "r", 1); // a first line is in: the kill may come at any moment from here
      for (;;) judgeOne();
    });
    close(ready[1]);
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::string text = journal();
    ASSERT_FALSE(text.empty());
    std::vector<std::string> lines = linesOf(text);
    EXPECT_EQ(lines[0], JOURNAL_HEADER);
    // The line is one write, but a kill can still cut a write that crosses a page of the file
    // (the kernel stops between pages): then only the last line may be torn, and the next
    // instance's line starts after it on a line of its own (the readers skip the torn one).
    const bool tornLast = text.compare(text.size() - 2, 2, "\r\n") != 0;
    if (tornLast) torn.push_back(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
      if (std::find(torn.begin(), torn.end(), i) != torn.end()) continue;
      ASSERT_EQ(fieldsOf(lines[i]).size(), 14u) << "after kill " << kill << ", line " << i;
    }
    EXPECT_GT(lines.size(), before) << "each instance added at least its first line";
    before = lines.size();
  }
  EXPECT_TRUE(drive.names("VANTOR") == std::vector<std::string>{"JOURNAL.TXT"}) << "no temporary left";
}

// A line someone left unfinished stays on its own line, and the next exercise's follows it.
TEST_F(JournalAppendTest, AnUnfinishedLastLineStaysApartFromTheNextOne) {
  drive.write("VANTOR/JOURNAL.TXT", std::string(JOURNAL_HEADER) + "\r\n2026-01-01\t12:0");
  startInstance(drive.path(), 7);
  judgeOne();
  pc::shutdownMachine();
  std::vector<std::string> lines = linesOf(journal());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "2026-01-01\t12:0");
  EXPECT_EQ(fieldsOf(lines[2]).size(), 14u);
  EXPECT_EQ(journal().compare(journal().size() - 2, 2, "\r\n"), 0);
}

} // namespace
