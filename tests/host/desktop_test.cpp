// SPDX-License-Identifier: GPL-2.0-or-later
// The program as a desktop user meets it: the window on a small screen, no display, the ways of
// ending it, bad options, damaged data files and their repair, script lines that cannot be run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_vantor.h"
#include "host/files/data_files.h"
#include "host/sdl/icon_image.h"
#include "host/running_vantor.h"
#include "host/sdl/sdl_window.h"
#include "host/virtual_display.h"
#include "host/wait_for.h"
#include "shell/data_file.h"

namespace {

namespace fs = std::filesystem;
using testing_host::EnvironmentChange;
using testing_host::haveCommand;
using testing_host::RunningVantor;
using testing_host::VirtualDisplay;

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string shellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Options and files, before the machine starts

TEST(HostOptions, PathsThatCannotServeEndTheRunWithOneLineBeforeTheMachineStarts) {
  e2e::TempDrive drive;
  e2e::writeFile(drive.root + "/plain", "x");
  struct Case {
    std::vector<std::string> words;
    std::string says;
  };
  const Case cases[] = {
      {{"--drive", "C=/nonexistent"}, "--drive C=/nonexistent: no such directory"},
      {{"--drive", "C=" + drive.root + "/plain"}, "not a directory"},
      {{"--drive", "Q=/nonexistent"}, "--drive Q=/nonexistent: no such directory"},
      {{"--drive", "1=/tmp"}, "bad value for --drive"},
      {{"--drive", "C=" + drive.root, "--record", "/nonexistent/sound.wav"}, "--record /nonexistent/sound.wav: cannot create"},
      {{"--drive", "C=" + drive.root, "--midi-log", drive.root}, "--midi-log " + drive.root + ": cannot create"},
      {{"--drive", "C=" + drive.root, "--midi-log", "/proc/no/log"}, "cannot create"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"--headless", "--virtual-time"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    e2e::RunResult r = e2e::runVantor(words);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_EQ(r.out, "") << "the machine did not start: " << c.says;
  }
}

TEST(HostDisplay, WithoutADisplayOrHeadlessTheRunEndsWithOneLine) {
  EnvironmentChange display("DISPLAY", nullptr);
  EnvironmentChange wayland("WAYLAND_DISPLAY", nullptr);
  EnvironmentChange driver("SDL_VIDEODRIVER", nullptr);
  e2e::TempDrive drive;
  e2e::RunResult r = e2e::runVantor({"--drive", drive.driveOption()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("vantor: no display: ", 0), 0u) << r.err;
  EXPECT_TRUE(r.err.ends_with("; use --headless\n")) << r.err;
  EXPECT_EQ(lineCount(r.err), 1) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(HostDataFiles, ADriveWithoutThemSaysThatInstallPutsThemThere) {
  e2e::TempDrive drive(false);
  std::vector<std::string> words = drive.baseWords();
  e2e::RunResult r = e2e::runVantor(words);
  EXPECT_EQ(r.exitCode, 255) << r.err;
  EXPECT_NE(r.err.find("lacks PIANO.SBI, PIANO.SND, STANDARD.CRD, STRINGS.SBI, STRINGS.SND, VANTOR.DAT; --install puts them there"),
            std::string::npos)
      << r.err;
  words.push_back("--install");
  words.insert(words.end(), {"--script", drive.root + "/quit.txt"});
  e2e::writeFile(drive.root + "/quit.txt", "wait 2s\nquit\n");
  r = e2e::runVantor(words);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("lacks"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::readFile(drive.vantorDir() + "/VANTOR.DAT"), e2e::readFile(e2e::dataDirectory() + "/VANTOR.DAT"));
}

TEST(HostDataFiles, DamagedShippedFilesAreNamedAndInstallRestoresOnlyThem) {
  e2e::TempDrive drive;
  const std::string dir = drive.vantorDir();
  const std::string crd = e2e::readFile(dir + "/STANDARD.CRD");
  const std::string dat = e2e::readFile(dir + "/VANTOR.DAT");
  const std::string sbi = e2e::readFile(dir + "/PIANO.SBI");
  const std::string piano = e2e::readFile(dir + "/PIANO.SND");
  // The font, cursors, icon and samples must be the built bytes (the program's parameters belong
  // to them); an SBI needs its size and signature, any instrument serving; a CRD what the
  // program's reader wants, so one the user changed is one it can use.
  std::string userCrd = crd;
  userCrd[4] = 'M';
  userCrd[24] = static_cast<char>(userCrd[24] - 1);
  std::string otherInstrument = sbi;
  otherInstrument[4] = 'X';
  otherInstrument[40] = '\x22';
  std::string otherBytes = dat;
  otherBytes[3000] = static_cast<char>(otherBytes[3000] ^ 0x40);
  struct Case {
    const char* what;
    const char* file;
    std::string content;
    bool damaged;
  };
  const Case cases[] = {
      {"the CRD with another first byte", "STANDARD.CRD", "\x0C" + crd.substr(1), true},
      {"the CRD with no chords", "STANDARD.CRD", crd.substr(0, 24) + '\0' + crd.substr(25), true},
      {"the CRD cut inside its header", "STANDARD.CRD", crd.substr(0, 10), true},
      {"a CRD the user changed", "STANDARD.CRD", userCrd, false},
      {"a CRD with bytes past its library", "STANDARD.CRD", crd + std::string(1000, 'x'), false},
      {"a CRD larger than one DOS read", "STANDARD.CRD", crd + std::string(65535, 'x'), true},
      {"a VANTOR.DAT cut short", "VANTOR.DAT", dat.substr(0, 5000), true},
      {"a VANTOR.DAT of the right size with one bit changed", "VANTOR.DAT", otherBytes, true},
      {"an SBI cut short", "PIANO.SBI", "SBI\x1a short", true},
      {"an SBI a byte too long", "STRINGS.SBI", sbi + "x", true},
      {"an SBI of the right size without its signature", "PIANO.SBI", "XYZ" + sbi.substr(3), true},
      {"another instrument's SBI", "PIANO.SBI", otherInstrument, false},
      {"an empty piano sample", "PIANO.SND", "", true},
      {"a 1-byte piano sample", "PIANO.SND", "\x11", true},
      {"a piano sample of the right size with other bytes", "PIANO.SND", std::string(piano.size(), '\x11'), true},
      {"a piano sample cut shorter", "PIANO.SND", piano.substr(0, 90000), true},
      {"a piano sample a byte longer than its card memory", "PIANO.SND", std::string(129985, '\x11'), true},
      {"a strings sample longer than the largest DOS block", "STRINGS.SND", std::string(583024, '\x22'), true},
  };
  for (const Case& c : cases) {
    const std::string original = e2e::readFile(e2e::dataDirectory() + "/" + c.file);
    e2e::writeFile(dir + "/" + c.file, c.content);
    host::DataFileCheck check = host::checkDataFiles(drive.root);
    EXPECT_TRUE(check.missing.empty()) << c.what;
    EXPECT_EQ(host::joinNames(check.damaged), c.damaged ? c.file : "") << c.what;
    EXPECT_FALSE(check.settingsUnusable) << c.what;
    e2e::writeFile(dir + "/" + c.file, original);
  }

  const std::string otherStrings = e2e::readFile(dir + "/STRINGS.SND").substr(0, 90000);
  e2e::writeFile(dir + "/VANTOR.DAT", otherBytes);
  e2e::writeFile(dir + "/PIANO.SBI", "SBI\x1a short");
  e2e::writeFile(dir + "/STRINGS.SND", otherStrings);
  e2e::writeFile(dir + "/STANDARD.CRD", userCrd);
  e2e::writeFile(dir + "/MY.CRD", "not a chord library"); // the user's own: not ours to replace
  e2e::writeFile(drive.root + "/quit.txt", "wait 2s\nquit\n");
  std::vector<std::string> words = drive.baseWords();
  words.insert(words.end(), {"--script", drive.root + "/quit.txt"});
  e2e::RunResult r = e2e::runVantor(words);
  EXPECT_NE(r.err.find("holds PIANO.SBI, STRINGS.SND, VANTOR.DAT that the program cannot use; --install restores them"),
            std::string::npos)
      << r.err;

  words.push_back("--install");
  r = e2e::runVantor(words);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "vantor: --install replaced PIANO.SBI, STRINGS.SND, VANTOR.DAT in " + drive.root +
                       "/VANTOR, which the program could not use; each is kept as NAME.bad\n");
  for (const char* name : {"VANTOR.DAT", "PIANO.SBI", "STRINGS.SND"})
    EXPECT_EQ(e2e::readFile(dir + "/" + name), e2e::readFile(e2e::dataDirectory() + "/" + name)) << name;
  EXPECT_EQ(e2e::readFile(dir + "/VANTOR.DAT.bad"), otherBytes);
  EXPECT_EQ(e2e::readFile(dir + "/PIANO.SBI.bad"), "SBI\x1a short");
  EXPECT_EQ(e2e::readFile(dir + "/STRINGS.SND.bad"), otherStrings);
  EXPECT_EQ(e2e::readFile(dir + "/STANDARD.CRD"), userCrd) << "a file the program can use is never replaced";
  EXPECT_EQ(e2e::readFile(dir + "/MY.CRD"), "not a chord library");
  r = e2e::runVantor(words);
  EXPECT_EQ(r.err, "") << "nothing left to repair";
}

TEST(HostDataFiles, ARelativeXdgDataHomeIsIgnored) {
  e2e::TempDrive home(false);
  EnvironmentChange homeVar("HOME", home.root.c_str());
  struct Case {
    const char* xdg;
    std::string driveC;
  };
  const Case cases[] = {
      {"relative/data", home.root + "/.local/share/vantor/drive_c"},
      {"", home.root + "/.local/share/vantor/drive_c"},
      {"/srv/data", "/srv/data/vantor/drive_c"},
  };
  for (const Case& c : cases) {
    EnvironmentChange xdg("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(host::defaultDriveC(), c.driveC) << c.xdg;
  }
}

// ---------------------------------------------------------------------------------------------
// Script lines that cannot be carried out

TEST(HostScript, ALineThatCannotBeCarriedOutEndsTheRunNamingIt) {
  e2e::TempDrive drive;
  struct Case {
    const char* what;
    std::string script;
    const char* says;
  };
  const Case cases[] = {
      {"a shot into a missing folder", "wait 1s\nshot /nonexistent/folder/shot.png\nquit\n", ":2: cannot write /nonexistent/folder/shot.png"},
      {"an unknown command", "wait 1s\n\npress Enter\n", ":3: unknown command 'press'"},
      {"a bad key name", "key Enter Return\n", ":1: unknown key 'Return'"},
      {"a MIDI byte of three digits", "midi-in 90 3C 164\n", ":1: midi-in takes bytes of two hex digits each, not '164'"},
      {"a MIDI byte that is no hex", "midi-in 90 3G 64\n", ":1: midi-in takes bytes of two hex digits each, not '3G'"},
      {"no MIDI bytes", "midi-in\n", ":1: midi-in needs bytes in hex, such as 90 3C 64"},
  };
  for (const Case& c : cases) {
    std::string path = drive.root + "/script.txt";
    e2e::writeFile(path, c.script);
    std::vector<std::string> words = drive.baseWords();
    words.insert(words.end(), {"--script", path});
    e2e::RunResult r = e2e::runVantor(words);
    EXPECT_EQ(r.exitCode, 2) << c.what;
    EXPECT_NE(r.err.find(path + c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
  }
}

// ---------------------------------------------------------------------------------------------
// The ways of ending the program

TEST(HostSignals, InterruptTerminateAndHangUpEndTheProgramAsClosingDoes) {
  EnvironmentChange trace("VANTOR_TRACE_STARTUP", "1");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    e2e::TempDrive drive;
    RunningVantor vantor(drive, {"--headless"});
    ASSERT_TRUE(vantor.mainScreenUp()) << e2e::readFile(vantor.errPath);
    kill(vantor.pid, signal);
    EXPECT_EQ(vantor.exitStatus(), 0) << strsignal(signal);
    EXPECT_EQ(fs::file_size(drive.vantorDir() + "/VANTOR.CFG"), 103u) << "settings saved on " << strsignal(signal);
  }
}

// ---------------------------------------------------------------------------------------------
// The window

TEST(WindowSize, TheDefaultIsTheLargestThatFitsTheUsableArea) {
  struct Case {
    int width, height;
    host::WindowSize expected;
  };
  const Case cases[] = {
      {1920, 1050, {1280, 960}}, // twice the screen fits: whole pixels
      {2600, 1500, {1920, 1440}},
      {1358, 724, {964, 723}},   // a 1366 x 768 laptop: the largest 4:3 size
      {1016, 724, {964, 723}},
      {1280, 959, {1276, 957}},  // just short of twice
      {600, 400, {532, 399}},    // smaller than the screen itself
      {100, 100, {320, 240}},    // never below the window's minimum
  };
  for (const Case& c : cases) {
    host::WindowSize size = host::fittingWindowSize(c.width, c.height);
    EXPECT_EQ(size.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(size.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(WindowIcon, IsTheProgramsIconAsTheMainScreenDrawsIt) {
  std::vector<uint8_t> icon;
  std::string error;
  ASSERT_TRUE(host::readIconBytes(e2e::dataDirectory() + "/VANTOR.DAT", icon, error)) << error;
  for (int size : {32, 64, 256}) {
    std::vector<uint32_t> image = host::iconImage(icon, size);
    ASSERT_EQ(image.size(), static_cast<size_t>(size * size));
    int scale = (size - 2 * (size / 32)) / ICON_SIZE, origin = (size - scale * ICON_SIZE) / 2;
    for (int y = 0; y < ICON_SIZE; ++y)
      for (int x = 0; x < ICON_SIZE; ++x) {
        uint32_t pixel = image[static_cast<size_t>(origin + y * scale) * size + origin + x * scale];
        EXPECT_EQ(pixel, icon[y * ICON_SIZE + x] == 0 ? 0xFF000000u : 0xFFAAAAAAu) << size << ": " << x << "," << y;
      }
  }
  e2e::TempDrive drive;
  e2e::writeFile(drive.root + "/short.dat", "VANTOR");
  EXPECT_FALSE(host::readIconBytes(drive.root + "/short.dat", icon, error));
}

// An X client running beside the test for as long as the object lives.
struct Companion {
  pid_t pid = -1;
  explicit Companion(const std::string& command) {
    std::string c = "exec " + command + " >/dev/null 2>&1";
    char sh[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, c.data(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) pid = -1;
  }
  ~Companion() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// The numbers of an X property as xprop prints them ("NAME(CARDINAL) = 1, 1, 20, 5").
std::vector<int> propertyNumbers(const std::string& command) {
  std::string text = shellOutput(command);
  std::vector<int> numbers;
  size_t eq = text.find(" = ");
  if (eq == std::string::npos) return numbers;
  const char* p = text.c_str() + eq + 3;
  for (char* end = nullptr;; p = end + (*end == ',' ? 1 : 0)) {
    long n = std::strtol(p, &end, 10);
    if (end == p) break;
    numbers.push_back(static_cast<int>(n));
  }
  return numbers;
}

// A number xwininfo prints after "NAME:", -1 if there is none.
int windowInfoField(const std::string& info, const std::string& name) {
  size_t at = info.find(name + ":");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size() + 1);
}

// On X servers of our own with a laptop's and an old monitor's screen, bare or with a window
// manager's decorations: the window, its frame included, lies on the screen whole and is as large
// as fits; it has the icon; and when the server goes away the program ends as when its window is
// closed.
TEST(WindowOnScreen, FitsSmallScreensAndALostDisplayEndsTheProgramAsClosingDoes) {
  if (!haveCommand("Xvfb") || !haveCommand("xdotool") || !haveCommand("xwininfo") || !haveCommand("xprop"))
    GTEST_SKIP() << "needs Xvfb, xdotool, xwininfo and xprop (Debian packages xvfb, xdotool, x11-utils)";
  EnvironmentChange trace("VANTOR_TRACE_STARTUP", "1");
  EnvironmentChange driver("SDL_VIDEODRIVER", nullptr);
  EnvironmentChange audio("SDL_AUDIODRIVER", "dummy");
  struct Case {
    const char* screen;
    int screenWidth, screenHeight;
    bool windowManager;
    std::vector<std::string> options;
    int width, height; // 0: the largest that fits beside the decorations
  };
  const Case cases[] = {
      {"1366x768x24", 1366, 768, false, {}, 964, 723},
      {"1024x768x24", 1024, 768, false, {}, 964, 723},
      {"1920x1200x24", 1920, 1200, false, {}, 1280, 960},
      {"1024x768x24", 1024, 768, false, {"--scale", "1"}, 640, 480},
      {"1366x768x24", 1366, 768, true, {}, 0, 0},
      {"1024x768x24", 1024, 768, true, {}, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.windowManager && !haveCommand("openbox")) {
      ADD_FAILURE() << "needs openbox (Debian package openbox) for the decorated cases";
      continue;
    }
    VirtualDisplay x(c.screen);
    ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
    EnvironmentChange display("DISPLAY", x.name.c_str());
    std::optional<Companion> windowManager;
    if (c.windowManager) {
      windowManager.emplace("openbox");
      testing_host::waitFor([] { return shellOutput("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id #") != std::string::npos; },
                            std::chrono::seconds(30), std::chrono::milliseconds(50));
    }
    e2e::TempDrive drive;
    RunningVantor vantor(drive, c.options);
    ASSERT_TRUE(vantor.mainScreenUp()) << e2e::readFile(vantor.errPath);
    std::string window = shellOutput("xdotool search --sync --onlyvisible --name '^Vantor$' | head -n 1");
    ASSERT_FALSE(window.empty());
    window.pop_back();
    // Left, right, top, bottom (none without a window manager), and the window's place and size;
    // with decorations the window is fitted again once they are known, so those are read until
    // they settle on the expected size (thirty seconds at most: a loaded machine decorates late).
    std::vector<int> frame = {0, 0, 0, 0};
    int left = -1, top = -1, width = -1, height = -1;
    host::WindowSize expected{c.width, c.height};
    testing_host::waitFor(
        [&] {
          if (c.windowManager) {
            frame = propertyNumbers("xprop -id " + window + " _NET_FRAME_EXTENTS");
            if (frame.size() != 4) frame = {0, 0, 0, 0};
            expected = host::fittingWindowSize(c.screenWidth - frame[0] - frame[1], c.screenHeight - frame[2] - frame[3]);
          }
          std::string info = shellOutput("xwininfo -id " + window);
          left = windowInfoField(info, "Absolute upper-left X");
          top = windowInfoField(info, "Absolute upper-left Y");
          width = windowInfoField(info, "Width");
          height = windowInfoField(info, "Height");
          return width == expected.width && height == expected.height && (frame[2] > 0) == c.windowManager;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    EXPECT_EQ(width, expected.width) << c.screen;
    EXPECT_EQ(height, expected.height) << c.screen;
    EXPECT_GE(left - frame[0], 0) << c.screen;
    EXPECT_GE(top - frame[2], 0) << c.screen << ": the title bar is on the screen";
    EXPECT_LE(left + width + frame[1], c.screenWidth) << c.screen;
    EXPECT_LE(top + height + frame[3], c.screenHeight) << c.screen;
    EXPECT_NE(shellOutput("xprop -id " + window + " _NET_WM_ICON").find("Icon (64 x 64)"), std::string::npos);

    windowManager.reset();
    kill(x.pid, SIGKILL);
    waitpid(x.pid, nullptr, 0);
    x.pid = -1;
    EXPECT_EQ(vantor.exitStatus(), 0) << e2e::readFile(vantor.errPath);
    EXPECT_EQ(fs::file_size(drive.vantorDir() + "/VANTOR.CFG"), 103u) << "settings saved";
    EXPECT_NE(e2e::readFile(vantor.errPath).find("the display's connection was lost"), std::string::npos);
  }
}

} // namespace

namespace {

// A window destroyed under the program (a tool, a window manager that kills it) makes the server
// report errors on it: the program ends as when its window is closed, with its settings saved.
TEST(WindowOnScreen, ADestroyedWindowEndsTheProgramAsClosingDoes) {
  if (!haveCommand("Xvfb") || !haveCommand("xdotool"))
    GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb and xdotool)";
  EnvironmentChange trace("VANTOR_TRACE_STARTUP", "1");
  EnvironmentChange driver("SDL_VIDEODRIVER", nullptr);
  EnvironmentChange audio("SDL_AUDIODRIVER", "dummy");
  VirtualDisplay x("1024x768x24");
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
  EnvironmentChange display("DISPLAY", x.name.c_str());
  e2e::TempDrive drive;
  RunningVantor vantor(drive, {});
  ASSERT_TRUE(vantor.mainScreenUp()) << e2e::readFile(vantor.errPath);
  ASSERT_EQ(std::system("xdotool search --sync --onlyvisible --name '^Vantor$' windowclose >/dev/null 2>&1"), 0);
  EXPECT_EQ(vantor.exitStatus(), 0) << e2e::readFile(vantor.errPath);
  EXPECT_EQ(fs::file_size(drive.vantorDir() + "/VANTOR.CFG"), 103u) << "settings saved";
  const std::string err = e2e::readFile(vantor.errPath);
  const size_t gone = err.find("vantor: the window is gone (");
  ASSERT_NE(gone, std::string::npos) << err;
  EXPECT_EQ(err.find("vantor: the window is gone", gone + 1), std::string::npos) << "said once: " << err;
  EXPECT_EQ(err.find("X Error"), std::string::npos) << err;
}

} // namespace
