// SPDX-License-Identifier: GPL-2.0-or-later
// A monkey at the controls: random keys, clicks, right clicks and drags anywhere and the window closed at
// a random moment, in virtual time. Each run must end by itself or at the close (no crash, no
// hang), leave the main screen as it was built whenever the program ends from it (the meters,
// the training lines, the MIDI fields and the pointer apart), leave a valid 103-byte VANTOR.CFG,
// no temporary file, and nothing written outside its drive. Where strace is installed every run
// is traced, and no file outside the drive, the data files and the system's own is even named.
//
// VANTOR_MONKEY_SECONDS (machine seconds per seed, default 240) and VANTOR_MONKEY_SEEDS (default 3)
// make a longer run: tools/monkey.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "e2e/run_vantor.h"
#include "e2e/screen_text.h"
#include "graphics/vga_draw.h"
#include "shell/configuration.h"
#include "training/exercise.h"
#include "training/training_settings.h"

namespace fs = std::filesystem;

namespace {

const char* const KEY_NAMES[] = {"Enter", "Tab",  "Backspace", "Space", "Up",  "Down", "Left", "Right",
                                 "Home",  "End",  "PgUp",      "PgDn",  "Insert", "Delete", "F1", "F2",
                                 "F3",    "F4",   "F5",        "F6",    "F7",  "F8",   "F9",   "F10",
                                 "F11",   "F12"};

struct Pointer {
  int x = 320, y = 240;
};

// One script of random input, and where the pointer is at each of its screenshots.
struct MonkeyScript {
  std::string text;
  std::vector<Pointer> pointerAtShot; // index n: shot n
  double planned_s = 0;
};

MonkeyScript makeScript(std::mt19937& rng, double length_s, const std::string& shots) {
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  MonkeyScript s;
  std::ostringstream out;
  Pointer pointer;
  out << "wait 3s\nmove " << pointer.x << " " << pointer.y << "\nwait 100ms\nshot " << shots << "/ref.png\n";
  double t = 3.1;
  int shot = 0;
  while (t < length_s) {
    const int kind = below(100);
    if (kind < 2) {
      out << "key Esc\n";
    } else if (kind < 30) {
      const char c = chance(50) ? static_cast<char>('a' + below(26)) : static_cast<char>('0' + below(10));
      out << "key " << c << "\n";
    } else if (kind < 55) {
      out << "key " << KEY_NAMES[below(std::size(KEY_NAMES))] << "\n";
    } else if (kind < 85) {
      pointer = {below(640), below(480)};
      out << "click " << pointer.x << " " << pointer.y << (chance(20) ? " right" : "") << "\n";
    } else if (kind < 93) {
      const Pointer from{below(640), below(480)};
      pointer = {below(640), below(480)};
      out << "drag " << from.x << " " << from.y << " " << pointer.x << " " << pointer.y << (chance(20) ? " right" : "")
          << "\n";
    } else {
      pointer = {below(640), below(480)};
      out << "move " << pointer.x << " " << pointer.y << "\n";
    }
    // Mostly quick hands; now and then a pause long enough for an exercise to play.
    const int wait_ms = chance(8) ? 1000 + below(5000) : 60 + below(400);
    out << "wait " << wait_ms << "ms\nshot " << shots << "/s" << shot++ << ".png\n";
    s.pointerAtShot.push_back(pointer);
    t += wait_ms / 1000.0 + 0.1;
  }
  out << "quit\n";
  s.text = out.str();
  s.planned_s = t;
  return s;
}

// The parts of the main screen that change with no popup open: the meters, the training lines,
// the MIDI fields and the pointer.
bool changesWithoutPopup(int x, int y, const Pointer& a, const Pointer& b) {
  // The main screen's coordinates are display memory rows; the shot is the screen.
  const int meterTop = rowToScreen(151), meterBottom = rowToScreen(380);
  if (((x >= 25 && x <= 46) || (x >= 594 && x <= 614)) && y >= meterTop && y <= meterBottom) return true;
  for (uint16_t row : {STATUS_LINE_ROW, SEQUENCE_LINE_ROW, RESULT_LINE_ROW}) {
    const int top = rowToScreen(row);
    if (x >= TRAINING_LINE_LEFT && x <= TRAINING_LINE_RIGHT && y >= top - 1 && y <= top + 17) return true;
  }
  if (x >= 120 && x <= 540 && y >= rowToScreen(88) && y <= rowToScreen(123)) return true;
  for (const Pointer& p : {a, b})
    if (x >= p.x - 24 && x <= p.x + 24 && y >= p.y - 20 && y <= p.y + 20) return true;
  return false;
}

int differingPixels(const e2e::Shot& ref, const e2e::Shot& shot, const Pointer& refPointer, const Pointer& pointer) {
  int differing = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      if (ref.at(x, y) != shot.at(x, y) && !changesWithoutPopup(x, y, refPointer, pointer)) ++differing;
  return differing;
}

// The settings record as the program keeps it: every field within the dialogs' ranges.
std::string configurationFault(const std::string& bytes) {
  if (bytes.size() != CONFIG_SIZE) return "VANTOR.CFG is " + std::to_string(bytes.size()) + " bytes";
  Configuration c;
  std::memcpy(&c, bytes.data(), CONFIG_SIZE);
  const bool ok = c.outputDevice <= 5 && c.answerMode <= ANSWER_MOUSE && c.midiChannel <= 15 &&
                  c.velocity <= 127 && c.arpeggio <= 1 && c.midiBank <= 127 && c.midiProgram <= 127 &&
                  std::memchr(c.chordLibraryPath, 0, PATH_BUFFER) != nullptr;
  bool fieldsOk = ok;
  for (int k = 0; k < 2; ++k)
    fieldsOk = fieldsOk && c.delaySeconds[k] >= 0 && c.delaySeconds[k] <= MAX_DELAY_SECONDS &&
               c.onTimePercent[k] <= MAX_ON_TIME_PERCENT && c.sequenceLength[k] >= MIN_SEQUENCE_LENGTH &&
               c.sequenceLength[k] <= MAX_SEQUENCE_LENGTH && c.rangeLow[k] <= MAX_NOTE && c.rangeHigh[k] <= MAX_NOTE;
  return fieldsOk ? "" : "VANTOR.CFG holds a setting out of range";
}

std::vector<std::string> filesBelow(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) names.push_back(entry.path().string());
  return names;
}

bool below(const std::string& path, const std::string& dir) {
  return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

// The paths the traced program named that it had no business with: any outside `readable`, and
// those it changed or opened for writing outside `writable`. `log` is strace's file calls (-f -y).
std::vector<std::string> strayFileCalls(const std::string& log, const std::vector<std::string>& readable,
                                        const std::vector<std::string>& writable) {
  static const char* const CHANGES[] = {"rename", "unlink", "mkdir", "rmdir", "link", "symlink",
                                        "truncate", "chmod", "chown", "utime", "creat"};
  std::vector<std::string> stray;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    size_t call = line.find_first_not_of("0123456789 ");
    if (call == std::string::npos || line.compare(call, 6, "execve") == 0) continue;
    bool changes = line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
                   line.find("O_CREAT") != std::string::npos;
    for (const char* c : CHANGES) changes = changes || line.compare(call, std::strlen(c), c) == 0;
    // readlink's second string is what the link holds, which the kernel cuts at the caller's
    // buffer (the caller asks again with a larger one): only its first names a path.
    const bool onePath = line.compare(call, 8, "readlink") == 0;
    for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
      size_t close = line.find('"', open + 1);
      if (close == std::string::npos) break;
      std::string path = line.substr(open + 1, close - open - 1);
      if (path.empty()) continue; // a call on an open descriptor (AT_EMPTY_PATH)
      // Relative to a directory descriptor, which -y prints as 6</its/path>.
      size_t dirEnd = line.rfind(">, ", open);
      size_t dirStart = dirEnd == std::string::npos ? std::string::npos : line.rfind('<', dirEnd);
      if (path[0] != '/' && dirStart != std::string::npos && dirStart > call)
        path = line.substr(dirStart + 1, dirEnd - dirStart - 1) + "/" + path;
      open = close;
      const std::vector<std::string>& allowed = changes ? writable : readable;
      // Looking at a directory on the way to one (resolving a path) names nothing else.
      bool fine = std::any_of(allowed.begin(), allowed.end(),
                              [&](const std::string& d) { return below(path, d) || (!changes && below(d, path)); });
      if (!fine) stray.push_back(line);
      if (onePath) break;
    }
  }
  return stray;
}

double envNumber(const char* name, double fallback) {
  const char* value = std::getenv(name);
  return value ? std::atof(value) : fallback;
}

class MonkeyTest : public ::testing::TestWithParam<int> {};

TEST_P(MonkeyTest, InvariantsHoldUnderRandomInput) {
  const double seedSeconds = envNumber("VANTOR_MONKEY_SECONDS", 240);
  std::mt19937 rng(static_cast<uint32_t>(GetParam()) * 7919u + 17u);
  e2e::TempDrive drive;
  // The program's surroundings: whatever it wrote here or in the home directory would be outside
  // its drive.
  char outsideName[] = "/tmp/vantor-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outsideName), nullptr);
  const std::string outside = outsideName;
  fs::create_directories(outside + "/home");
  fs::create_directories(outside + "/cwd");
  const std::string shots = drive.root + "/../" + fs::path(outside).filename().string() + "-shots";
  fs::create_directories(shots);
  // Given back when the test ends, for the tests that run after it in the same process.
  struct Surroundings {
    std::string cwd = fs::current_path().string();
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string xdgValue = xdg ? xdg : "";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string cacheValue = cache ? cache : "";
    ~Surroundings() {
      if (chdir(cwd.c_str()) != 0) std::perror("chdir");
      setenv("HOME", home.c_str(), 1);
      if (xdg)
        setenv("XDG_DATA_HOME", xdgValue.c_str(), 1);
      else
        unsetenv("XDG_DATA_HOME");
      if (cache)
        setenv("XDG_CACHE_HOME", cacheValue.c_str(), 1);
      else
        unsetenv("XDG_CACHE_HOME");
    }
  } surroundings;
  ASSERT_EQ(chdir((outside + "/cwd").c_str()), 0);
  setenv("HOME", (outside + "/home").c_str(), 1);
  setenv("XDG_DATA_HOME", (outside + "/home/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (outside + "/cache").c_str(), 1);

  // The drive, the screenshots and the data files, the synthesizer's levels in the cache folder,
  // and the system's libraries, configuration and devices; changes only on the drive, among the
  // screenshots and to the synthesizer's levels.
  // A host may forbid tracing (ptrace) even where strace is installed.
  const bool traced = fs::exists("/usr/bin/strace") &&
                      std::system("strace -f -qq --seccomp-bpf -e trace=%file -o /dev/null true >/dev/null 2>&1") == 0;
  const std::string trace = shots + "/files.trace";
  const std::string levels = outside + "/cache";
  const std::vector<std::string> writable = {drive.root, shots, levels, "/dev/null"};
  std::vector<std::string> readable = {drive.root, shots, levels, e2e::dataDirectory(), "/usr", "/lib", "/lib64",
                                       "/etc", "/proc", "/sys", "/dev"};
  readable.push_back(fs::path(VANTOR_EXE).parent_path().string());
  // Whole paths however deep the clone lies (strace cuts strings at 32 characters by default).
  const std::vector<std::string> tracer = {"strace", "-f", "-qq", "-y", "-s", "65536", "--seccomp-bpf",
                                           "-e", "trace=%file", "-o", trace};

  double machine_s = 0;
  int runs = 0, endedFromMainScreen = 0, comparedShots = 0;
  while (machine_s < seedSeconds) {
    ++runs;
    SCOPED_TRACE("run " + std::to_string(runs));
    const double length_s = std::min(seedSeconds - machine_s, 20.0 + static_cast<double>(rng() % 300));
    const MonkeyScript script = makeScript(rng, std::max(length_s, 5.0), shots);
    e2e::writeFile(shots + "/script.txt", script.text);
    const std::string timeout = std::to_string(static_cast<int>(script.planned_s) + 120);
    const e2e::RunResult result =
        e2e::runVantor({"--headless", "--virtual-time", "--drive", drive.driveOption(), "--timeout", timeout,
                        "--clock", "2026-01-01T12:00:00", "--script", shots + "/script.txt"},
                       traced ? tracer : std::vector<std::string>{});
    ASSERT_EQ(result.exitCode, 0) << result.err << "\nscript kept in " << shots;
    if (traced) {
      for (const std::string& call : strayFileCalls(e2e::readFile(trace), readable, writable))
        ADD_FAILURE() << "outside its drive: " << call;
      fs::remove(trace);
    }

    int last = -1;
    while (fs::exists(shots + "/s" + std::to_string(last + 1) + ".png")) ++last;
    const bool endedByItself = last + 1 < static_cast<int>(script.pointerAtShot.size());
    machine_s += endedByItself ? script.planned_s * (last + 1) / script.pointerAtShot.size() : script.planned_s;
    if (endedByItself) {
      ++endedFromMainScreen;
      // The program ended from the main screen (Esc, Exit or its hotkey): the last shot before its
      // palette faded out shows that screen, and nothing of a popup may be left on it.
      const e2e::Shot ref = e2e::readShot(shots + "/ref.png");
      ASSERT_EQ(ref.width, 640);
      const int faceX = 5, faceY = rowToScreen(90);
      for (int n = last; n >= 0; --n) {
        const e2e::Shot shot = e2e::readShot(shots + "/s" + std::to_string(n) + ".png");
        ASSERT_EQ(shot.width, 640);
        if (shot.at(faceX, faceY) != ref.at(faceX, faceY)) continue;
        ++comparedShots;
        EXPECT_EQ(differingPixels(ref, shot, Pointer{}, script.pointerAtShot[n]), 0) << "shot " << n << " in " << shots;
        break;
      }
    }
    EXPECT_EQ(configurationFault(e2e::readFile(drive.vantorDir() + "/VANTOR.CFG")), "");
    for (const std::string& name : filesBelow(drive.root))
      EXPECT_EQ(fs::path(name).filename().string().rfind(".~", 0), std::string::npos) << name;
    EXPECT_TRUE(filesBelow(outside + "/cwd").empty());
    EXPECT_TRUE(filesBelow(outside + "/home").empty());
    if (HasFailure()) return;
    for (const auto& entry : fs::directory_iterator(shots)) fs::remove(entry.path());
  }
  fs::remove_all(shots);
  fs::remove_all(outside);
  std::printf("monkey seed %d: %d runs, %.0f s of machine time, %d ended from the main screen (%d compared)\n",
              GetParam(), runs, machine_s, endedFromMainScreen, comparedShots);
}

std::vector<int> seeds() {
  std::vector<int> list;
  for (int i = 1; i <= static_cast<int>(envNumber("VANTOR_MONKEY_SEEDS", 3)); ++i) list.push_back(i);
  return list;
}

INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, ::testing::ValuesIn(seeds()));

} // namespace
