// SPDX-License-Identifier: GPL-2.0-or-later
// build/vantor running in real time beside a test, as a user starts it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_vantor.h"
#include "host/wait_for.h"

extern char** environ;

namespace testing_host {

// Starts `words` (the command looked for on PATH) with stdout to /dev/null and stderr to
// `errPath`; -1 when it cannot start.
inline pid_t spawnQuietly(std::vector<std::string> words, const std::string& errPath) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The program on `drive` with `options`, its stderr in a file of the drive's folder.
struct RunningVantor {
  pid_t pid = -1;
  std::string errPath;
  RunningVantor(const e2e::TempDrive& drive, const std::vector<std::string>& options, const std::string& program = VANTOR_EXE) {
    errPath = drive.root + "/stderr";
    std::vector<std::string> words = {program, "--drive", drive.driveOption()};
    words.insert(words.end(), options.begin(), options.end());
    pid = spawnQuietly(words, errPath);
  }
  ~RunningVantor() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Waits (a minute at most) for `text` on stderr.
  bool said(const std::string& text) const {
    return waitFor([&] { return e2e::readFile(errPath).find(text) != std::string::npos; }, std::chrono::minutes(1),
                   std::chrono::milliseconds(100));
  }
  // The main screen's first frame, which VANTOR_TRACE_STARTUP reports.
  bool mainScreenUp() const { return said("first main-screen frame"); }
  // The exit status once the program has ended (a minute at most, or `limit`), -1 if it had not.
  int exitStatus(std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    int status = 0;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit, std::chrono::milliseconds(100)))
      return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

} // namespace testing_host
