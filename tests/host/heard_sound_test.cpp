// SPDX-License-Identifier: GPL-2.0-or-later
// The sound as a desktop user hears it: the program in a window under Xvfb, playing through a
// PulseAudio daemon of the test's own into a null sink whose monitor parec captures, while every
// core is busy; the capture is compared note by note with the virtual-time recording of the same
// script. bench/measure_dropouts.sh runs this test for its figures (VANTOR_HEARD_LOAD=none for a
// quiet machine, VANTOR_HEARD_DEVICES=all for every device's intervals and chords).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_vantor.h"
#include "e2e/session.h"
#include "host/heard_sound.h"
#include "host/running_vantor.h"
#include "host/sound_server.h"
#include "host/virtual_display.h"
#include "host/wait_for.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_host;

const std::vector<std::string> GM_SOUNDFONT = {"--midi", "synth=/usr/share/sounds/sf2/TimGM6mb.sf2"};
constexpr int CAPTURE_NICE = -10;
// A program built with the sanitizers runs several times slower; what bounds its dropouts is
// the plain build's figure.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t MAX_DROPOUTS = SIZE_MAX;
#else
constexpr size_t MAX_DROPOUTS = 3;
#endif
const std::vector<std::string> SAME_QUESTIONS = {"--replay-seed", "4711", "--clock", "2026-01-01T12:00:00"};

// Chooses output device `box` (the dialog's boxes from the top), arms three intervals and leaves
// them with Esc; `chord` adds one chord exercise, also left with Esc.
// `whilePlaying` is what the script does while the intervals sound (4.5 s).
std::string onDevice(int box, bool chord, const std::string& whilePlaying = "wait 4500ms\n") {
  std::string s = "key o\nwait 300ms\nclick 229 " + std::to_string(167 + 20 * box) +
                  "\nwait 200ms\nclick 308 305\nwait 300ms\n"
                  "key i\nwait 300ms\nkey n\ntype 3\nkey Enter\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\n" +
                  whilePlaying + "key Esc\nwait 300ms\nkey Esc\nwait 300ms\nkey Esc\nwait 1s\n";
  if (chord) s += "key c\nwait 300ms\nkey Enter\nwait 500ms\nkey Enter\nwait 3s\nkey Esc\nwait 1s\n";
  return s;
}

// The speaker, the GM synthesizer on the MPU-401 and the FM chip; or all six devices.
std::string exercises(bool everyDevice) {
  std::string s = "wait 2s\n";
  if (everyDevice) {
    for (int box = 0; box < 6; ++box) s += onDevice(box, true);
  } else {
    for (int box : {0, 1, 4}) s += onDevice(box, false);
  }
  return s + "quit\n";
}

// A child process of the test, ended with `signal` when the object goes.
struct Child {
  pid_t pid = -1;
  int signal = SIGTERM;
  Child(const std::vector<std::string>& words, const std::string& errPath, int endWith = SIGTERM)
      : pid(spawnQuietly(words, errPath)), signal(endWith) {}
  void end() {
    if (pid <= 0) return;
    kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() { end(); }
};

std::vector<int16_t> readRaw(const std::string& path) {
  std::string bytes = e2e::readFile(path);
  std::vector<int16_t> samples(bytes.size() / 4 * 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(int16_t));
  return samples;
}

// A desktop of the test's own: a drive, a PulseAudio daemon with its null sink, an X server, and
// the environment that sends the program to them.
struct Desktop {
  e2e::TempDrive drive;
  SoundServer server{drive.root + "/pulse"};
  SoundServer::Clients clients{server};
  VirtualDisplay x;
  EnvironmentChange display{"DISPLAY", x.name.c_str()};
  EnvironmentChange video{"SDL_VIDEODRIVER", nullptr};
  EnvironmentChange home{"HOME", server.dir.c_str()};
};

// The count the program says at exit, 0 when it says none.
int dropoutsSaid(const std::string& err) {
  size_t at = err.find("vantor: ");
  for (; at != std::string::npos; at = err.find("vantor: ", at + 1)) {
    int n = 0;
    char word[16] = {};
    if (std::sscanf(err.c_str() + at, "vantor: %d audio %15s", &n, word) == 2 && std::string(word).rfind("dropout", 0) == 0)
      return n;
  }
  return 0;
}

TEST(HeardSound, EveryNoteWholeInTuneAndOnTimeWithEveryCoreBusy) {
  for (const char* command : {"pulseaudio", "parec", "Xvfb", "stress-ng"})
    if (!haveCommand(command)) GTEST_SKIP() << "needs " << command << " (Debian packages pulseaudio, pulseaudio-utils, xvfb, stress-ng)";
  const char* load = std::getenv("VANTOR_HEARD_LOAD");
  const char* devices = std::getenv("VANTOR_HEARD_DEVICES");
  bool busy = !(load && std::string(load) == "none");
  std::string script = exercises(devices && std::string(devices) == "all");

  // What the program means to play: the same script in virtual time.
  e2e::Session recorded;
  std::vector<std::string> words = GM_SOUNDFONT;
  words.insert(words.end(), SAME_QUESTIONS.begin(), SAME_QUESTIONS.end());
  recorded.run(script, words);
  ASSERT_EQ(recorded.result.exitCode, 0) << recorded.result.err;
  ASSERT_EQ(recorded.wav.rate, 48000);

  Desktop desktop;
  ASSERT_TRUE(desktop.server.up()) << e2e::readFile(desktop.server.dir + "/server.log");
  ASSERT_FALSE(desktop.x.name.empty()) << "Xvfb did not start";
  const e2e::TempDrive& drive = desktop.drive;

  std::string capturePath = drive.root + "/heard.raw";
  Child capture({"parec", "--device=" + std::string(NULL_SINK) + ".monitor", "--raw", "--format=s16le", "--rate=48000",
                 "--channels=2", "--latency-msec=20", capturePath},
                drive.root + "/parec.log", SIGINT);
  // The ear must not miss what the server played.
  setpriority(PRIO_PROCESS, static_cast<id_t>(capture.pid), CAPTURE_NICE);
  // The monitor streams silence from the moment parec is connected.
  ASSERT_TRUE(waitFor([&] { return fs::exists(capturePath) && fs::file_size(capturePath) > 0; }, std::chrono::seconds(60)))
      << e2e::readFile(drive.root + "/parec.log");
  std::vector<std::string> stress = {"stress-ng", "--quiet", "--cpu", std::to_string(std::thread::hardware_concurrency()),
                                     "--timeout", "600"};
  Child stressing(busy ? stress : std::vector<std::string>{"sleep", "600"}, "/dev/null");

  std::string scriptPath = drive.root + "/script.txt";
  e2e::writeFile(scriptPath, script);
  std::vector<std::string> options = {"--script", scriptPath};
  options.insert(options.end(), words.begin(), words.end());
  // The benchmark may measure another build of the program.
  const char* program = std::getenv("VANTOR_HEARD_PROGRAM");
  RunningVantor vantor(drive, options, program ? program : VANTOR_EXE);
  const int status = vantor.exitStatus(std::chrono::seconds(280));
  // Where the capture stood on the machine's clock, to place each dropout on it (within parec's
  // 20 ms of buffering): the benchmark sets them beside the moments the machine itself stood still.
  const double captured_s = static_cast<double>(fs::file_size(capturePath)) / 4 / 48000;
  const double capturedAt_s = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  stressing.end();
  capture.end();
  std::string err = e2e::readFile(vantor.errPath);
  ASSERT_EQ(status, 0) << err;

  std::vector<int16_t> heard = readRaw(capturePath);
  if (const char* keep = std::getenv("VANTOR_HEARD_KEEP")) {
    fs::copy_file(capturePath, std::string(keep) + "/heard.raw", fs::copy_options::overwrite_existing);
    e2e::writeFile(std::string(keep) + "/recorded.raw",
                   std::string(reinterpret_cast<const char*>(recorded.wav.stereo.data()), recorded.wav.stereo.size() * 2));
    e2e::writeFile(std::string(keep) + "/stderr", err);
  }
  Hearing h = compareHeard(recorded.wav.stereo, heard, 48000);
  std::vector<double> cents, offs;
  double worstCents = 0, worstOff_ms = 0;
  for (const HeardNote& n : h.notes) {
    // A note with a dropout in it (or split by one) is off by the dropout, already counted.
    bool broken = std::any_of(h.dropouts.begin(), h.dropouts.end(), [&](const Dropout& d) {
      return d.at >= n.heard.on && d.at < n.heard.off + LONGEST_GAP_FRAMES;
    });
    if (broken) continue;
    if (n.pitched) cents.push_back(std::fabs(n.pitch_cents));
    offs.push_back(std::fabs(n.offLate_ms));
    worstCents = std::max(worstCents, std::fabs(n.pitch_cents));
    worstOff_ms = std::max(worstOff_ms, std::fabs(n.offLate_ms));
  }
  size_t wanted = notesOf(recorded.wav.stereo).size();
  std::printf("heard: %s, %zu of %zu notes, %zu dropouts (%.1f ms; %zu of 1 ms or more), program said %d; pitch median %.2f c, worst "
              "%.2f c; note-offs median %.2f ms, worst %.2f ms; %.1f s of sound\n",
              busy ? "every core busy" : "quiet", h.notes.size(), wanted, h.dropouts.size(), h.dropout_ms(), h.wholeDropouts(), dropoutsSaid(err),
              median(cents), worstCents, median(offs), worstOff_ms, recorded.wav.stereo.size() / 2 / 48000.0);
  for (const Dropout& d : h.dropouts)
    std::printf("  dropout at %.3f s of the capture (%.3f s into the recording, %.3f s on the clock), %.1f ms\n", d.at / 48000.0,
                d.recordedAt / 48000.0, capturedAt_s - captured_s + d.at / 48000.0, d.frames / 48.0);
  RecordProperty("dropouts", static_cast<int>(h.dropouts.size()));

  EXPECT_GT(wanted, 10u);
  EXPECT_EQ(h.missing, 0u) << "every note the recording has is heard";
  // A busy machine may still wake the program thread late now and then (more often on a kernel
  // that keeps no short time slice for it), and the server may run dry; the ring grows after each
  // dropout, so one or two at most remain (20 to 55 in this run before the ring grew, the server
  // kept time in hand and the frames went up off the program thread). The program says those of
  // its own ring at exit.
  EXPECT_LE(h.wholeDropouts(), MAX_DROPOUTS) << h.dropout_ms() << " ms of silence inside notes";
  // The drift correction may move a note up to 8.7 c for a moment; the FM chip's vibrato runs on
  // its own clock, so a note that starts elsewhere on it weighs its pitches a little otherwise.
  EXPECT_LT(median(cents), 5.0);
  EXPECT_LT(worstCents, 30.0);
  // The program's own timing in real time puts the first note-off after a device choice up to
  // tens of milliseconds later than in virtual time on a busy machine; the others stay close.
  EXPECT_LE(median(offs), 5.0);
  EXPECT_LE(worstOff_ms, 60.0);
}

// The program thread never waits on the display server: with the X server standing still for
// 150 ms of every 200 while the intervals sound and the pointer moves over the screen, so that
// every retrace has a new picture to show, the sound's ring does not run dry.
TEST(StalledDisplay, TheSoundPlaysOnWhileTheDisplayServerStandsStill) {
  for (const char* command : {"pulseaudio", "Xvfb"})
    if (!haveCommand(command)) GTEST_SKIP() << "needs " << command << " (Debian packages pulseaudio, xvfb)";
  std::string moving;
  for (int i = 0; i < 100; ++i) moving += "move " + std::to_string(100 + 4 * i) + " " + std::to_string(100 + 2 * i) + "\nwait 45ms\n";
  std::string script = "wait 1s\n" + onDevice(0, false, moving) + "quit\n";

  Desktop desktop;
  ASSERT_TRUE(desktop.server.up()) << e2e::readFile(desktop.server.dir + "/server.log");
  ASSERT_FALSE(desktop.x.name.empty()) << "Xvfb did not start";
  const e2e::TempDrive& drive = desktop.drive;
  EnvironmentChange trace("VANTOR_TRACE_STARTUP", "1");
  std::string scriptPath = drive.root + "/script.txt";
  e2e::writeFile(scriptPath, script);
  const char* program = std::getenv("VANTOR_HEARD_PROGRAM");
  RunningVantor vantor(drive, {"--script", scriptPath}, program ? program : VANTOR_EXE);
  ASSERT_TRUE(vantor.mainScreenUp()) << e2e::readFile(vantor.errPath);

  struct Staller {
    pid_t server;
    std::atomic<bool> done{false};
    std::thread thread;
    explicit Staller(pid_t pid) : server(pid), thread([this] {
      while (!done) {
        kill(server, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        kill(server, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }) {}
    ~Staller() {
      done = true;
      thread.join();
      kill(server, SIGCONT);
    }
  };
  int status;
  {
    Staller staller(desktop.x.pid);
    status = vantor.exitStatus(std::chrono::minutes(3));
  }
  std::string err = e2e::readFile(vantor.errPath);
  ASSERT_EQ(status, 0) << err;
  // Each stall while a note sounded was a dropout when the program thread showed the frames (57
  // in this run); a machine loaded by other work may still cost one or two of its own.
  EXPECT_LE(dropoutsSaid(err), 2) << err;
}

} // namespace
