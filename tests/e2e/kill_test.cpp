// SPDX-License-Identifier: GPL-2.0-or-later
// kill -9 at random moments of a session that saves a chord library and then the settings: each
// time the old or the new file is there whole, and after the next start no temporary file is left.
// VANTOR_KILLS sets how many kills (default 30; tools/kill_saves.sh runs a thousand).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "e2e/run_vantor.h"

namespace fs = std::filesystem;

namespace {

// The editor's group renamed and saved as KILLED.CRD, then the velocity changed, then the window closed.
const char SAVING_SCRIPT[] =
    "wait 2s\nkey e\nwait 500ms\nkey g\ntype Killed\nkey Enter\nkey s\nwait 500ms\nkey Enter\nwait 500ms\n"
    "key e\nwait 500ms\nkey v\ntype 90\nkey Enter\nwait 300ms\nquit\n";

// Starts the program and kills it after `delay`, or lets it end when the delay is negative.
int runAndKill(const std::vector<std::string>& words, std::chrono::microseconds delay) {
  std::vector<std::string> all = {VANTOR_EXE};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& w : all) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(VANTOR_EXE, argv.data());
    _exit(127);
  }
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::vector<std::string> temporaries(const std::string& directory) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(directory))
    if (entry.path().filename().string().rfind(".~", 0) == 0) found.push_back(entry.path().filename().string());
  return found;
}

TEST(KillDuringSaves, TheOldOrTheNewFileIsWholeAndTheNextStartLeavesNoTemporary) {
  const char* kills = std::getenv("VANTOR_KILLS");
  const int rounds = kills ? std::atoi(kills) : 30;
  e2e::TempDrive drive;
  const std::string vantor = drive.vantorDir();
  const std::string script = drive.root + "/save.txt", start = drive.root + "/start.txt";
  e2e::writeFile(script, SAVING_SCRIPT);
  e2e::writeFile(start, "wait 1s\nquit\n");
  auto words = [&](const std::string& path) {
    auto w = drive.baseWords();
    w.insert(w.end(), {"--script", path});
    return w;
  };

  // The files before: a first run's settings and a shorter library under the name the save takes.
  ASSERT_EQ(e2e::runVantor(words(start)).exitCode, 0);
  const std::string oldCfg = e2e::readFile(vantor + "/VANTOR.CFG");
  const std::string oldCrd = e2e::readFile(vantor + "/STANDARD.CRD").substr(0, 25 + 21 * 3);
  auto restore = [&] {
    e2e::writeFile(vantor + "/VANTOR.CFG", oldCfg);
    e2e::writeFile(vantor + "/KILLED.CRD", oldCrd);
  };
  // The files after: the session run to its end, timed for the range of the kills.
  restore();
  const auto begin = std::chrono::steady_clock::now();
  ASSERT_EQ(runAndKill(words(script), std::chrono::microseconds(-1)), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
  const std::string newCfg = e2e::readFile(vantor + "/VANTOR.CFG");
  const std::string newCrd = e2e::readFile(vantor + "/KILLED.CRD");
  ASSERT_NE(newCfg, oldCfg);
  ASSERT_NE(newCrd, oldCrd);

  std::mt19937 rng(20261224);
  int sawOld = 0, sawNew = 0, midSave = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    restore();
    const std::chrono::microseconds delay(rng() % static_cast<uint64_t>(whole.count() + 1));
    runAndKill(words(script), delay);
    const std::string cfg = e2e::readFile(vantor + "/VANTOR.CFG");
    const std::string crd = e2e::readFile(vantor + "/KILLED.CRD");
    EXPECT_TRUE(cfg == oldCfg || cfg == newCfg) << "killed after " << delay.count() << " us";
    EXPECT_TRUE(crd == oldCrd || crd == newCrd) << "killed after " << delay.count() << " us";
    (crd == newCrd ? sawNew : sawOld)++;
    // A replacement left behind: the kill struck while a file was being written.
    if (!temporaries(vantor).empty()) ++midSave;
    if (round % 10 == 9 || round == rounds - 1) {
      ASSERT_EQ(runAndKill(words(start), std::chrono::microseconds(-1)), 0);
      EXPECT_EQ(temporaries(vantor), std::vector<std::string>{}) << "after the next start";
    }
    if (HasFailure()) return;
  }
  std::printf("%d kills within %lld us: old library kept %d times, new one whole %d times, %d during a write\n",
              rounds, static_cast<long long>(whole.count()), sawOld, sawNew, midSave);
}

} // namespace
