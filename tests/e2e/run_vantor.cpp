// SPDX-License-Identifier: GPL-2.0-or-later
#include "e2e/run_vantor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

std::string slurp(int fd) {
  std::string s;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) s.append(buffer, static_cast<size_t>(n));
  return s;
}

} // namespace

std::string dataDirectory() { return VANTOR_BUILD_DATA_DIR; }

RunResult runVantor(const std::vector<std::string>& words, const std::vector<std::string>& before) {
  char outName[] = "/tmp/vantor-out-XXXXXX";
  char errName[] = "/tmp/vantor-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<std::string> all = before;
  all.push_back(VANTOR_EXE);
  all.insert(all.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& w : all) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  RunResult result;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  lseek(outFd, 0, SEEK_SET);
  lseek(errFd, 0, SEEK_SET);
  result.out = slurp(outFd);
  result.err = slurp(errFd);
  close(outFd);
  close(errFd);
  unlink(outName);
  unlink(errName);
  return result;
}

TempDrive::TempDrive(bool withData) {
  char name[] = "/tmp/vantor-drive-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("mkdtemp");
  root = name;
  fs::create_directories(vantorDir());
  if (withData) {
    for (const auto& entry : fs::directory_iterator(dataDirectory()))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(vantorDir()) / entry.path().filename());
  }
}

TempDrive::~TempDrive() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

std::vector<std::string> TempDrive::baseWords() const {
  return {"--headless", "--virtual-time", "--drive", driveOption(), "--timeout", "600",
          "--clock", "2026-01-01T12:00:00"};
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string crdFile(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chords,
                    const std::string& groupName) {
  std::string f = "\x0D\x45\x54\x0E";
  std::string name = groupName;
  name.resize(20, '\0');
  f += name;
  f += static_cast<char>(chords.size());
  for (const auto& [symbol, notes] : chords) {
    std::string record = symbol;
    record.resize(10, '\0');
    record += static_cast<char>(notes.size());
    std::string offsets(notes.begin(), notes.end());
    offsets.resize(10, '\0');
    f += record + offsets;
  }
  return f;
}

} // namespace e2e
