// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/run_vantor.h"
#include "host/options.h"
#include "host/running_vantor.h"
#include "host/sound_server.h"
#include "host/sdl/sdl_audio.h"
#include "host/virtual_display.h"
#include "host/wait_for.h"
#include "pc/host_work.h"
#include "pc/machine.h"
#include "pc/sound/mixer.h"

namespace {

namespace fs = std::filesystem;
using testing_host::EnvironmentChange;
using testing_host::haveCommand;
using testing_host::RunningVantor;
using testing_host::SoundServer;
using testing_host::VirtualDisplay;

int timesSaid(const std::string& said, const std::string& line) {
  int n = 0;
  for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++n;
  return n;
}

// The program's own lines of `said` (SDL's disk driver adds its own).
std::string vantorLines(const std::string& said) {
  std::string lines;
  for (size_t at = 0; at < said.size();) {
    size_t end = std::min(said.find('\n', at), said.size() - 1) + 1;
    if (said.compare(at, 8, "vantor: ") == 0) lines += said.substr(at, end - at);
    at = end;
  }
  return lines;
}

// A real-time machine with a window's options, for openAudio.
host::Options realTimeWithAWindow() {
  host::Options options;
  options.machine.timeMode = pc::TimeMode::Real;
  options.machine.headless = false;
  pc::buildMachine(options.machine);
  return options;
}

// What the machine does without its ring: host work runs at once on the program thread, and the
// mixer renders at the pace of nothing listening.
void expectNothingWaitsOnTheDevice() {
  EXPECT_FALSE(pc::mixerRingEnabled());
  EXPECT_EQ(host::audioDeviceId(), 0u);
  EXPECT_EQ(host::audioDeviceBuffer_frames(), 0);
  std::thread::id ranOn;
  pc::runHostWork([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(pc::mixerRenderPeriod_ns(), pc::MIXER_UNHEARD_RENDER_PERIOD_NS);
}

// The calling thread's scheduling: its nice level and the slice it asked for (0: the default).
struct Scheduling {
  int nice;
  uint64_t slice_ns;
};
bool threadScheduling(Scheduling& s) {
  uint32_t attr[14] = {}; // struct sched_attr, its first version: size, policy, flags, nice, priority, runtime...
  if (syscall(SYS_sched_getattr, 0, attr, 48, 0) != 0) return false;
  s.nice = static_cast<int32_t>(attr[4]);
  std::memcpy(&s.slice_ns, &attr[6], sizeof s.slice_ns);
  return true;
}
constexpr uint64_t SHORT_SLICE_NS = 1000000;

// What a thread that asked for nothing has: the kernel's default slice, or 0 before Linux 6.12,
// which keeps no slice for a thread.
uint64_t defaultSlice_ns() {
  Scheduling s{};
  std::thread([&s] { threadScheduling(s); }).join();
  return s.slice_ns;
}

// While a device plays the program thread asks for a short time slice, so that it takes its core
// the moment it wakes on a busy machine, and keeps the nice level SDL set; at close it gives the
// slice back.
void expectSlice(const char* what, bool playing) {
  Scheduling s{};
  ASSERT_TRUE(threadScheduling(s));
  uint64_t plain = defaultSlice_ns();
  EXPECT_EQ(s.slice_ns, playing && plain != 0 ? SHORT_SLICE_NS : plain) << what;
  // SDL sets nice -10 where the user may, and leaves it otherwise; the slice changes nothing of it.
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  EXPECT_EQ(s.nice, nice) << what;
  if (playing && geteuid() == 0) {
    EXPECT_EQ(nice, -10) << what;
  }
}

TEST(SdlAudio, OpensADeviceOnlyForARealTimeRunWithAWindow) {
  struct Case {
    const char* name;
    const char* driver; // SDL_AUDIODRIVER
    pc::TimeMode mode;
    bool headless;
    bool opens;
    bool complains;
  };
  const Case cases[] = {
      {"real time with a window", "dummy", pc::TimeMode::Real, false, true, false},
      {"headless", "dummy", pc::TimeMode::Real, true, false, false},
      {"virtual time", "dummy", pc::TimeMode::Virtual, false, false, false},
      {"no usable device", "no-such-driver", pc::TimeMode::Real, false, false, true},
      // ALSA's library says a paragraph of its own about a device it cannot find.
      {"no ALSA device", "alsa", pc::TimeMode::Real, false, false, true},
  };
  EnvironmentChange device("AUDIODEV", "vantor_no_such_pcm");
  for (const Case& c : cases) {
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    host::Options options;
    options.machine.timeMode = c.mode;
    options.machine.headless = c.headless;
    pc::buildMachine(options.machine);
    testing::internal::CaptureStderr();
    bool opened = host::openAudio(options);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, c.opens) << c.name;
    EXPECT_EQ(pc::mixerRingEnabled(), c.opens) << c.name;
    if (c.complains) {
      // One line, and the machine runs on without sound.
      EXPECT_EQ(said.rfind("vantor: no sound", 0), 0u) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    } else {
      EXPECT_EQ(said, "") << c.name;
    }
    if (opened) {
      EXPECT_GT(host::audioDeviceBuffer_frames(), 0);
      expectSlice(c.name, true);
    }
    host::closeAudio();
    EXPECT_FALSE(pc::mixerRingEnabled()) << c.name;
    expectSlice(c.name, false);
    pc::shutdownMachine();
  }
  unsetenv("SDL_AUDIODRIVER");
}

// The reaction the window's SDL_AUDIODEVICEREMOVED calls: another device's removal changes
// nothing; ours is said once, the device closed and the ring off; the retry brings it back, said
// once.
TEST(SdlAudio, ARemovedDeviceIsSaidOnceAndComesBackOnTheRetry) {
  EnvironmentChange driver("SDL_AUDIODRIVER", "dummy");
  host::Options options = realTimeWithAWindow();
  ASSERT_TRUE(host::openAudio(options));
  uint32_t ours = host::audioDeviceId();
  ASSERT_NE(ours, 0u);

  testing::internal::CaptureStderr();
  host::audioDeviceRemoved(ours + 1);
  host::audioDeviceRemoved(0);
  EXPECT_EQ(host::audioDeviceId(), ours);
  EXPECT_TRUE(pc::mixerRingEnabled());
  host::audioDeviceRemoved(ours);
  host::audioDeviceRemoved(ours);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "vantor: no sound: the audio device is gone (dummy); it is tried again every 2 s\n");
  expectNothingWaitsOnTheDevice();

  testing::internal::CaptureStderr();
  host::checkAudioDevice();
  host::checkAudioDevice();
  said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "vantor: sound is back (dummy)\n");
  EXPECT_NE(host::audioDeviceId(), 0u);
  EXPECT_TRUE(pc::mixerRingEnabled());

  host::closeAudio();
  EXPECT_FALSE(pc::mixerRingEnabled());
  pc::shutdownMachine();
}

// SDL's disk driver stops its device when a write fails (here on /dev/full): the low-rate check
// takes it as lost; the device that opens next gets the same id, and the removal SDL queued for
// the first must not end it when the window reads its events.
TEST(SdlAudio, ADeviceSdlStopsIsTakenAsLostAndItsQueuedRemovalSparesTheNext) {
  e2e::TempDrive folder(false);
  EnvironmentChange driver("SDL_AUDIODRIVER", "disk");
  EnvironmentChange output("SDL_DISKAUDIOFILE", "/dev/full");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  host::Options options = realTimeWithAWindow();
  ASSERT_TRUE(host::openAudio(options));
  uint32_t first = host::audioDeviceId();

  testing::internal::CaptureStderr();
  // SDL's thread finds the full disk within a few buffers; a minute at most.
  testing_host::waitFor(
      [] {
        if (host::audioDeviceId() == 0) return true;
        host::checkAudioDevice();
        return false;
      },
      std::chrono::minutes(1), std::chrono::milliseconds(1));
  std::string said = vantorLines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(said, "vantor: no sound: the audio device is gone (disk); it is tried again every 2 s\n");
  expectNothingWaitsOnTheDevice();

  std::string path = folder.root + "/sound.raw";
  EnvironmentChange writable("SDL_DISKAUDIOFILE", path.c_str());
  testing::internal::CaptureStderr();
  host::checkAudioDevice();
  SDL_Event e;
  while (SDL_PollEvent(&e))
    if (e.type == SDL_AUDIODEVICEREMOVED && !e.adevice.iscapture) host::audioDeviceRemoved(e.adevice.which);
  said = vantorLines(testing::internal::GetCapturedStderr());
  EXPECT_EQ(said, "vantor: sound is back (disk)\n");
  EXPECT_EQ(host::audioDeviceId(), first) << "SDL gave the same id again";
  EXPECT_TRUE(pc::mixerRingEnabled());
  EXPECT_TRUE(fs::exists(path));

  host::closeAudio();
  pc::shutdownMachine();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The program in a window on a real sound server that is killed while an exercise plays: the
// loss is said once, the program plays on silently, a new server brings the sound back (said
// once), and the power button ends it as always, settings saved.
TEST(SdlAudio, ASoundServerKilledWhilePlayingIsSaidOnceAndANewOneBringsTheSoundBack) {
  if (!haveCommand("pulseaudio") || !haveCommand("Xvfb"))
    GTEST_SKIP() << "needs pulseaudio and Xvfb (Debian packages pulseaudio, xvfb)";
  e2e::TempDrive drive;
  std::string dir = drive.root + "/pulse";
  VirtualDisplay x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
  EnvironmentChange display("DISPLAY", x.name.c_str());
  EnvironmentChange video("SDL_VIDEODRIVER", nullptr);
  EnvironmentChange audio("SDL_AUDIODRIVER", "pulseaudio");
  EnvironmentChange server("PULSE_SERVER", ("unix:" + dir + "/native").c_str());
  EnvironmentChange clientConfig("PULSE_CLIENTCONFIG", (dir + "/client.conf").c_str());
  EnvironmentChange runtime("PULSE_RUNTIME_PATH", dir.c_str());
  EnvironmentChange home("HOME", dir.c_str());
  EnvironmentChange trace("VANTOR_TRACE_STARTUP", "1");
  std::string script = drive.root + "/play.txt";
  // The screenshot tells the test when the script is well into the exercise's tones.
  std::string inTones = drive.root + "/in-tones.png";
  e2e::writeFile(script, "wait 1s\nkey i\nwait 300ms\nkey n\ntype 30\nkey Enter\nwait 300ms\nkey Enter\n"
                         "wait 500ms\nkey Enter\nwait 900ms\nshot " + inTones + "\nwait 600s\n");

  SoundServer first(dir);
  ASSERT_GT(first.pid, 0);
  // The FM chip plays the exercise (the UltraSound is silent in real time today).
  RunningVantor vantor(drive, {"--script", script, "--gus", "none"});
  ASSERT_TRUE(vantor.mainScreenUp()) << e2e::readFile(vantor.errPath);
  EXPECT_EQ(timesSaid(e2e::readFile(vantor.errPath), "no sound"), 0) << e2e::readFile(vantor.errPath);
  // Into the exercise's tones (a device that rests on silence finds its loss at the next sound).
  ASSERT_TRUE(testing_host::waitFor([&] { return fs::exists(inTones); }, std::chrono::minutes(1)))
      << e2e::readFile(vantor.errPath);
  first.killHard();
  ASSERT_TRUE(vantor.said("the audio device is gone")) << e2e::readFile(vantor.errPath);
  SoundServer second(dir);
  ASSERT_TRUE(vantor.said("sound is back")) << e2e::readFile(vantor.errPath);

  kill(vantor.pid, SIGTERM);
  EXPECT_EQ(vantor.exitStatus(), 0);
  std::string said = e2e::readFile(vantor.errPath);
  EXPECT_EQ(timesSaid(said, "vantor: no sound: the audio device is gone (pulseaudio)"), 1) << said;
  EXPECT_EQ(timesSaid(said, "vantor: sound is back (pulseaudio)"), 1) << said;
  EXPECT_EQ(fs::file_size(drive.vantorDir() + "/VANTOR.CFG"), 103u) << "settings saved";
}

} // namespace
