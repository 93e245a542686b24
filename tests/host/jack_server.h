// SPDX-License-Identifier: GPL-2.0-or-later
// A JACK server of the test's own on the dummy driver, for the tests of MIDI out and in.
#pragma once
#include <fcntl.h>
#include <jack/jack.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "host/wait_for.h"

namespace host_test {

// Runs `f` with SIGPIPE blocked, as Vantor calls JACK: the test's own JACK clients, and the
// threads they start, must not die of a server killed under them.
template <class F> void withoutSigpipe(F f) {
  sigset_t pipe, saved;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &saved);
  f();
  const timespec now = {0, 0};
  while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {}
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

inline void quietJack(const char*) {}

// A JACK server of the test's own on the dummy driver, without real-time scheduling, found by
// this process's clients through JACK_DEFAULT_SERVER. JACK keeps room for eight servers on a
// machine and frees the room of a killed one only when a server of its name starts again, so the
// tests take turns on a few names, each held by a lock while in use.
class JackServer {
public:
  JackServer() {
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    // Tests running side by side wait their turn for a name (two minutes at most); once every
    // free name was tried and none started, there is no use waiting for the others.
    if (!testing_host::waitFor([&] { return startOnAFreeName(); }, std::chrono::minutes(2), std::chrono::milliseconds(50)))
      why = "every test JACK server name stayed in use for two minutes";
  }
  ~JackServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!exited(std::chrono::seconds(5))) kill();
    }
    unsetenv("JACK_DEFAULT_SERVER");
    if (lock_ >= 0) close(lock_);
  }
  bool running() const { return pid_ > 0; }
  // As in a crash: the server has no chance to tell its clients.
  void kill() {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  std::string why; // the server could not start

private:
  static constexpr int NAMES = 4;

  // Tries each name no other test holds; true once one was tried (started, or `why` says why not).
  bool startOnAFreeName() {
    bool tried = false;
    for (int n = 0; n < NAMES; ++n) {
      lock_ = open(("/tmp/vantor-test-jack-" + std::to_string(n) + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
      if (lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) == 0) {
        tried = true;
        start("vantor-test-" + std::to_string(n));
        if (pid_ > 0 || why.find("not installed") != std::string::npos) return true;
      }
      if (lock_ >= 0) close(lock_);
      lock_ = -1;
    }
    return tried;
  }

  void start(const std::string& name) {
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL); // no server outlives a test that dies
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("jackd", "jackd", "-n", name.c_str(), "-r", "-d", "dummy", "-r", "48000", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid < 0) {
      why = "cannot start jackd";
      return;
    }
    pid_ = pid;
    // Up when a client gets in; a server that ends first had no room or no jackd.
    const bool settled = testing_host::waitFor(
        [&] {
          int status = 0;
          if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "jackd is not installed (apt-get install jackd1)"
                                                                   : "jackd did not start";
            return true;
          }
          jack_client_t* client = jack_client_open("vantor test probe", JackNoStartServer, nullptr);
          if (client) jack_client_close(client);
          return client != nullptr;
        },
        std::chrono::minutes(1), std::chrono::milliseconds(20));
    if (settled) return;
    kill();
    why = "jackd did not start within a minute";
  }
  bool exited(std::chrono::milliseconds limit) {
    return testing_host::waitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, limit);
  }

  pid_t pid_ = -1;
  int lock_ = -1;
};


} // namespace host_test
