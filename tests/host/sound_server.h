// SPDX-License-Identifier: GPL-2.0-or-later
// A PulseAudio daemon of a test's own: its runtime folder and HOME in `dir`, a null sink at
// 48 kHz 16-bit stereo (so a client at that rate reaches it bit for bit), a socket clients find
// through the environment the test sets, and its pid the test's to kill.
#pragma once
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_vantor.h"
#include "host/running_vantor.h"
#include "host/wait_for.h"
#include "host/virtual_display.h"

namespace testing_host {

// The null sink's name; its monitor is "<name>.monitor".
constexpr const char* NULL_SINK = "heard";

struct SoundServer {
  pid_t pid = -1;
  std::string dir;
  explicit SoundServer(const std::string& folder) : dir(folder) {
    std::filesystem::create_directories(dir);
    e2e::writeFile(dir + "/client.conf", "autospawn = no\n");
    std::vector<std::string> words = {
        "env", "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir, "pulseaudio",
        "--daemonize=no", "--use-pid-file=no", "--system=false", "--exit-idle-time=-1", "-n",
        std::string("--load=module-null-sink sink_name=") + NULL_SINK + " rate=48000 format=s16le channels=2",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir + "/native"};
    // A killed server leaves its socket behind; ready once the new one is there, a minute at most.
    std::filesystem::remove(dir + "/native");
    pid = spawnQuietly(words, dir + "/server.log");
    waitFor([&] { return pid <= 0 || std::filesystem::exists(dir + "/native"); }, std::chrono::minutes(1),
            std::chrono::milliseconds(100));
  }
  bool up() const { return pid > 0 && std::filesystem::exists(dir + "/native"); }
  // What a client of this server needs in its environment, for the life of the object.
  struct Clients {
    EnvironmentChange audio, server, config, runtime;
    explicit Clients(const SoundServer& s)
        : audio("SDL_AUDIODRIVER", "pulseaudio"), server("PULSE_SERVER", ("unix:" + s.dir + "/native").c_str()),
          config("PULSE_CLIENTCONFIG", (s.dir + "/client.conf").c_str()), runtime("PULSE_RUNTIME_PATH", s.dir.c_str()) {}
  };
  void killHard() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~SoundServer() { killHard(); }
};

} // namespace testing_host
