// SPDX-License-Identifier: GPL-2.0-or-later
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "e2e/screen_text.h"
#include "graphics/graphics_fixture.h"
#include "graphics/vga_draw.h"
#include "host/frontends.h"
#include "host/options.h"
#include "host/files/png_writer.h"
#include "host/script.h"
#include "host/sdl/sdl_window.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "pc/cpu/memory.h"
#include "pc/dos/mouse_driver.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"
#include "host/virtual_display.h"
#include "test_machine.h"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int W = 640, H = 480;

struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/vantor-window-XXXXXX";
    path = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::vector<uint32_t> composedRgb() {
  std::vector<uint32_t> frame(static_cast<size_t>(W) * H);
  pc::vgaComposeFrame(frame.data());
  for (auto& p : frame) p &= 0xFFFFFF;
  return frame;
}

// ---------------------------------------------------------------------------------------------
// Key codes

TEST(SdlKeys, KeysWithoutTextGiveThePcCodes) {
  struct Case {
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode scancode;
    uint16_t mod;
    bool taken;
    uint8_t scan, character;
  };
  const Case cases[] = {
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, true, 0x4B, 0},
      {"Ctrl+Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL, true, 0x74, 0},
      {"Delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, true, 0x53, 0},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, true, 0x3B, 0},
      {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, true, 0x54, 0},
      {"Alt+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_LALT, true, 0x71, 0},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, true, 0x86, 0},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, true, 0x1C, 0x0D},
      {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, true, 0x1C, 0x0D},
      {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RCTRL, true, 0x1C, 0x0A},
      {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, true, 0x01, 0x1B},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, true, 0x0E, 0x08},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, true, 0x0F, 0x09},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_RSHIFT, true, 0x0F, 0x00},
      {"keypad 8, Num Lock off", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, true, 0x48, 0},
      {"keypad 8, Num Lock on: text", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM, false, 0, 0},
      {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, true, 0x2E, 0x03},
      {"Alt+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, true, 0x2D, 0x00},
      {"a: text", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, false, 0, 0},
      {"Shift+a: text", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, false, 0, 0},
      {"AltGr+q: text", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, false, 0, 0},
  };
  for (const Case& c : cases) {
    pc::KeyCode key{0xEE, 0xEE};
    bool taken = host::keyForSdlKey(c.sym, c.scancode, c.mod, key);
    EXPECT_EQ(taken, c.taken) << c.what;
    if (!c.taken || !taken) continue;
    EXPECT_EQ(key.scan, c.scan) << c.what;
    EXPECT_EQ(key.character, c.character) << c.what;
  }
}

TEST(SdlKeys, TextBecomesCodePage437WithTheUsScanCode) {
  struct Case {
    const char* text;
    bool taken;
    uint8_t scan, character;
  };
  const Case cases[] = {
      {"a", true, 0x1E, 0x61}, {"A", true, 0x1E, 0x41}, {"%", true, 0x06, 0x25}, {" ", true, 0x39, 0x20},
      {"\xC3\xA4", true, 0x00, 0x84}, // ä
      {"\xC3\x89", true, 0x00, 0x90}, // É
      {"\xC3\x9F", true, 0x00, 0xE1}, // ß
      {"\xE2\x82\xAC", false, 0, 0},  // € is not in code page 437
      {"\x7F", false, 0, 0},
  };
  for (const Case& c : cases) {
    pc::KeyCode key{};
    EXPECT_EQ(host::keyForSdlText(c.text, key), c.taken) << c.text;
    if (!c.taken) continue;
    EXPECT_EQ(key.scan, c.scan) << c.text;
    EXPECT_EQ(key.character, c.character) << c.text;
  }
}

// ---------------------------------------------------------------------------------------------
// PNG

TEST(PngWriter, WritesWhatItIsGivenAndLeavesNothingHalfWritten) {
  TempDir dir;
  const uint32_t pixels[6] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF123456};
  std::string path = (dir.path / "a.png").string();
  std::string error;
  ASSERT_TRUE(host::writePng(path, pixels, 3, 2, error)) << error;
  e2e::Shot image = e2e::readShot(path);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  const std::vector<uint32_t> expected = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x123456};
  EXPECT_EQ(image.rgb, expected);

  // A second shot replaces the first one whole.
  const uint32_t grey[1] = {0xFF808080};
  ASSERT_TRUE(host::writePng(path, grey, 1, 1, error)) << error;
  EXPECT_EQ(e2e::readShot(path).rgb, std::vector<uint32_t>{0x808080});

  std::string missing = (dir.path / "no-such-dir" / "b.png").string();
  EXPECT_FALSE(host::writePng(missing, pixels, 3, 2, error));
  EXPECT_FALSE(error.empty());
  for (const auto& entry : fs::directory_iterator(dir.path))
    EXPECT_EQ(entry.path().filename(), "a.png") << "left behind: " << entry.path();
}

// ---------------------------------------------------------------------------------------------
// The program side of these tests: graphics mode, a background and the mouse set up as start-up
// does, with the pointer shown as the main screen shows it.

constexpr uint8_t POINTER_COLOUR = 15;

bool pointerOpaque(int k, int j) { return j <= k; }

void startGraphicsAndPointer() {
  static uint8_t font[4096];
  initGraphics(font);
  fillRect(0, 0, 639, 479, 1);
  fillRect(100, 100, 400, 300, 4);
  pc::AllocationResult block = pc::allocateParagraphs(0x80);
  ASSERT_EQ(block.error, 0);
  uint8_t* shapes = farToHost(FarPointer{block.segment, 0});
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < CURSOR_HEIGHT; ++k)
      for (int j = 0; j < CURSOR_WIDTH; ++j)
        shapes[300 * i + CURSOR_WIDTH * k + j] = pointerOpaque(k, j) ? POINTER_COLOUR : 0xFF;
  mouse = MouseState{};
  mouseInit(FarPointer{block.segment, 0});
  setPointerPosition(320, rowToScreen(233));
  setCursorShape(CURSOR_ARROW);
  showCursor();
}

using testing_graphics::memoryPixel;

// Whether the pointer's image stands with its hot spot at (x, screen line y).
bool pointerDrawnAt(uint16_t x, uint16_t y) {
  for (int k = 0; k < CURSOR_HEIGHT; ++k)
    for (int j = 0; j < CURSOR_WIDTH; ++j)
      if (pointerOpaque(k, j) && memoryPixel(static_cast<uint16_t>(x + j), screenToRow(static_cast<uint16_t>(y + k))) != POINTER_COLOUR)
        return false;
  return true;
}

void runScript(const std::string& text, host::Script& script) {
  std::string error;
  ASSERT_TRUE(host::parseScript(text, "test.script", script, error)) << error;
  host::startScript(script);
}

TEST(ScriptPointer, MoveClickAndShotHeadless) {
  pc::buildMachine(testing_pc::virtualConfig());
  host::Options options;
  options.machine = testing_pc::virtualConfig();
  std::string frontendError;
  const pc::Frontend* frontend = host::openFrontend(options, frontendError);
  EXPECT_EQ(frontend, &pc::NULL_FRONTEND);
  pc::setFrontend(frontend);
  startGraphicsAndPointer();

  TempDir dir;
  std::string shot = (dir.path / "shot.png").string();
  host::Script script;
  runScript("move 50 60\nwait 100ms\nclick 70 450 right\nwait 100ms\nshot " + shot + "\n", script);
  delayMilliseconds(50);
  EXPECT_EQ(mouse.pointerX, 50);
  EXPECT_EQ(mouse.pointerY, 100);
  EXPECT_TRUE(pointerDrawnAt(50, 60));
  delayMilliseconds(250);
  EXPECT_EQ(mouse.lastButtons, 2);
  EXPECT_EQ(mouse.pressed, 1);
  EXPECT_EQ(mouse.rightDown, 0) << "the click was released";
  EXPECT_EQ(mouse.pressX, 70);
  EXPECT_EQ(mouse.pressY, 10);
  EXPECT_TRUE(pointerDrawnAt(70, 450));

  e2e::Shot image = e2e::readShot(shot);
  ASSERT_EQ(image.width, W);
  ASSERT_EQ(image.height, H);
  EXPECT_EQ(image.rgb, composedRgb());
  host::closeFrontend();
  pc::setFrontend(nullptr);
  pc::shutdownMachine();
}

// ---------------------------------------------------------------------------------------------
// A real window on a virtual X display

using testing_host::EnvironmentChange;
using testing_host::haveCommand;
using testing_host::VirtualDisplay;

TEST(SdlWindowFallback, WithoutADisplayNoWindowOpensAndTheReasonIsOneLine) {
  for (const char* driver : {"x11", static_cast<const char*>(nullptr)}) {
    EnvironmentChange videoDriver("SDL_VIDEODRIVER", driver);
    EnvironmentChange display("DISPLAY", nullptr);
    EnvironmentChange wayland("WAYLAND_DISPLAY", nullptr);
    pc::buildMachine(testing_pc::virtualConfig());
    host::Options options;
    options.machine = testing_pc::virtualConfig();
    options.machine.headless = false;
    std::string error;
    EXPECT_EQ(host::openFrontend(options, error), nullptr) << (driver ? driver : "no driver asked");
    EXPECT_EQ(error.rfind("no display: ", 0), 0u) << error;
    EXPECT_NE(error.find("; use --headless"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    host::closeFrontend();
    pc::shutdownMachine();
  }
}

pid_t startShell(const std::string& script) {
  pid_t pid = -1;
  std::string s = script;
  char sh[] = "/bin/sh", dashC[] = "-c";
  char* argv[] = {sh, dashC, s.data(), nullptr};
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// The window's pixels as the X server holds them, through Xlib loaded at run time.
bool readWindowPixels(const std::string& display, unsigned long window, std::vector<uint32_t>& out) {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!x11) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  auto getImage = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
      dlsym(x11, "XGetImage"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  bool ok = false;
  if (openDisplay && getImage && closeDisplay) {
    if (Display* d = openDisplay(display.c_str())) {
      if (XImage* image = getImage(d, window, 0, 0, W, H, AllPlanes, ZPixmap)) {
        if (image->bits_per_pixel == 32) {
          out.resize(static_cast<size_t>(W) * H);
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
              uint32_t v;
              std::memcpy(&v, image->data + y * image->bytes_per_line + 4 * x, 4);
              out[static_cast<size_t>(y) * W + x] = v & 0xFFFFFF;
            }
          ok = true;
        }
        image->f.destroy_image(image);
      }
      closeDisplay(d);
    }
  }
  dlclose(x11);
  return ok;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// Runs a user's xdotool commands while the PC polls its keyboard as the program's loops do, then
// polls on until `arrived` says what they did has reached the PC; the keys it read, and whether
// the commands succeeded.
bool actAsUser(const std::string& commands, std::vector<pc::KeyCode>& keys,
               const std::function<bool()>& arrived = [] { return true; }) {
  pid_t user = startShell("exec timeout 60 sh -c '" + commands + "'");
  if (user <= 0) return false;
  auto poll = [&keys] {
    if (keyAvailable()) {
      readKey();
      keys.push_back(pc::KeyCode{lastKeyScan, lastKeyChar});
    }
  };
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline && waitpid(user, &status, WNOHANG) != user) poll();
  // What the X server still holds for us arrives in the polls that follow, however late.
  auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < settle && !arrived()) poll();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A real-time PC showing its screen in a window of scale 1 on an X server of its own, with the
// pointer shown as the main screen shows it.
class SdlWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!haveCommand("Xvfb") || !haveCommand("xdotool"))
      GTEST_SKIP() << "needs Xvfb and xdotool (Debian packages xvfb and xdotool)";
    ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
    display.emplace("DISPLAY", x.name.c_str());
    driver.emplace("SDL_VIDEODRIVER", "x11");
    pc::MachineConfig config = testing_pc::virtualConfig();
    config.timeMode = pc::TimeMode::Real;
    config.headless = false;
    pc::buildMachine(config);
    built = true;
    host::Options options;
    options.machine = config;
    options.scale = 1;
    std::string frontendError;
  const pc::Frontend* frontend = host::openFrontend(options, frontendError);
    ASSERT_STREQ(frontend->name, "sdl");
    // Xvfb has no direct rendering: GL there would be llvmpipe, a hundred MB for the same picture.
    EXPECT_STREQ(host::sdlRendererName(), "software");
    pc::setFrontend(frontend);
    startGraphicsAndPointer();
  }
  void TearDown() override {
    if (!built) return;
    host::closeFrontend();
    pc::setFrontend(nullptr);
    pc::shutdownMachine();
  }

  VirtualDisplay x;
  std::optional<EnvironmentChange> display, driver;
  bool built = false;
  TempDir dir;
};

TEST_F(SdlWindow, RealWindowTakesPointerAndKeysAndShowsTheScreen) {
  // The presenter, woken with each frame in the middle of the program thread's work, must not
  // take its core: on a busy machine the program thread then waited for the next timer tick.
  int batch = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task"))
    batch += sched_getscheduler(static_cast<pid_t>(std::stoi(task.path().filename().string()))) == SCHED_BATCH;
  EXPECT_EQ(batch, 1) << "threads under SCHED_BATCH: the presenter alone";

  // A user at the window: the pointer to (100, 200), keys with Shift and Caps Lock, a character
  // outside ASCII, and a right click.
  fs::path windowId = dir.path / "window";
  std::vector<pc::KeyCode> keys;
  ASSERT_TRUE(actAsUser("w=$(xdotool search --sync --onlyvisible --name \"^Vantor$\" | head -n 1) && echo $w > " +
                            windowId.string() +
                            " && xdotool windowfocus --sync $w mousemove --window $w --sync 100 200"
                            " && xdotool key --delay 40 a shift+b Left F1 Caps_Lock c Caps_Lock adiaeresis Return"
                            " && xdotool click 3",
                        keys, [&] { return keys.size() >= 7 && mouse.lastButtons == 2; })) // seven keys, then the click
      << "xdotool failed or timed out";
  std::string window = readText(windowId);

  struct Expected {
    const char* what;
    uint8_t scan, character;
  };
  const Expected expected[] = {{"a", 0x1E, 0x61}, {"Shift+b", 0x30, 0x42},  {"Left", 0x4B, 0x00},
                               {"F1", 0x3B, 0x00}, {"Caps Lock c", 0x2E, 0x43}, {"ä", 0x00, 0x84},
                               {"Enter", 0x1C, 0x0D}};
  ASSERT_EQ(keys.size(), std::size(expected));
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].scan, expected[i].scan) << expected[i].what;
    EXPECT_EQ(keys[i].character, expected[i].character) << expected[i].what;
  }

  EXPECT_EQ(mouse.cursorScreenX, 100);
  EXPECT_EQ(mouse.cursorScreenY, 200);
  EXPECT_TRUE(pointerDrawnAt(100, 200));
  EXPECT_EQ(mouse.lastButtons, 2);
  EXPECT_EQ(takePressed(), 1);
  EXPECT_EQ(mouse.pressX, 100);
  EXPECT_EQ(mouse.pressY, screenToRow(200));

  // A screenshot through the script, then the window as the X server shows it.
  std::string shot = (dir.path / "shot.png").string();
  host::Script script;
  runScript("shot " + shot + "\n", script);
  for (int i = 0; i < 6000 && !fs::exists(shot); ++i) delayMilliseconds(10);
  e2e::Shot image = e2e::readShot(shot);
  ASSERT_EQ(image.width, W);
  ASSERT_EQ(image.height, H);
  EXPECT_EQ(image.rgb, composedRgb());
  // The presenter puts the frame up in its own time; a minute at most on a loaded machine.
  std::vector<uint32_t> pixels;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(readWindowPixels(x.name, std::strtoul(window.c_str(), nullptr, 10), pixels));
    if (pixels == image.rgb) break;
    delayMilliseconds(20);
  }
  EXPECT_EQ(pixels, image.rgb) << "the window shows what the shot holds";

  // Made wide, the window shows the screen in the middle with bars beside it; the pointer maps
  // through the letterbox, and over a bar it stays at the screen's edge.
  keys.clear();
  ASSERT_TRUE(actAsUser("xdotool windowsize --sync " + window + " 1280 480 && xdotool mousemove --window " + window +
                            " --sync 420 300",
                        keys, [] { return mouse.cursorScreenX == 100 && mouse.cursorScreenY == 300; }));
  EXPECT_EQ(mouse.cursorScreenX, 100);
  EXPECT_EQ(mouse.cursorScreenY, 300);
  ASSERT_TRUE(actAsUser("xdotool mousemove --window " + window + " --sync 10 50", keys,
                        [] { return mouse.cursorScreenX == 0 && mouse.cursorScreenY == 50; }));
  EXPECT_EQ(mouse.cursorScreenX, 0);
  EXPECT_EQ(mouse.cursorScreenY, 50);

  // Alt+Enter switches full screen on and off and is no key for the program.
  for (bool fullscreen : {true, false}) {
    ASSERT_TRUE(actAsUser("xdotool key alt+Return", keys, [&] { return host::sdlWindowFullscreen() == fullscreen; }));
    EXPECT_EQ(host::sdlWindowFullscreen(), fullscreen);
  }
  EXPECT_TRUE(keys.empty());

  // Back to text mode: the window goes away.
  restoreTextMode();
  for (int i = 0; i < 6000 && std::system("xdotool search --onlyvisible --name '^Vantor$' >/dev/null 2>&1") == 0; ++i)
    delayMilliseconds(10);
  EXPECT_NE(std::system("xdotool search --onlyvisible --name '^Vantor$' >/dev/null 2>&1"), 0);
}

// Once the window shows the picture as it stands, the retraces stop waking the host; every kind
// of change must still reach the window.
TEST_F(SdlWindow, AnIdleWindowStillShowsEveryChange) {
  fs::path windowId = dir.path / "window";
  std::vector<pc::KeyCode> keys;
  ASSERT_TRUE(actAsUser("xdotool search --sync --onlyvisible --name \"^Vantor$\" | head -n 1 > " + windowId.string(), keys));
  unsigned long window = std::strtoul(readText(windowId).c_str(), nullptr, 10);

  auto setDac = [](uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
    outPort8(0x3C8, index);
    outPort8(0x3C9, r);
    outPort8(0x3C9, g);
    outPort8(0x3C9, b);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"nothing for a while", [] { delayMilliseconds(300); }},
      {"a rectangle drawn", [] { fillRect(200, 150, 260, 170, 14); }},
      {"a colour of the DAC", [&] { setDac(1, 63, 20, 0); }},
      {"the start address", [] { setStartRow(0); }},
      {"the pointer moved", [] { pc::mouseHostMoveTo(500, 400); }},
  };
  for (const Case& c : cases) {
    c.change();
    // The window catches up in its own time; a minute at most on a loaded machine.
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 3000; ++i) {
      ASSERT_TRUE(readWindowPixels(x.name, window, pixels));
      if (pixels == composedRgb()) break;
      delayMilliseconds(20);
    }
    EXPECT_TRUE(pixels == composedRgb()) << "the window shows " << c.what;
  }
}

} // namespace
