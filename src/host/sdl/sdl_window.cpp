// SPDX-License-Identifier: GPL-2.0-or-later
// [Window] open, show in graphics mode, hand frames to the presenter at the display's rate
// [Keys]   SDL keys and text to the codes of a PC keyboard
// [Events] pointer, buttons, keys and close into the PC; the idle wait
// [Desktop] the window's size and place, its renderer, its icon, the X server's connection
#include "host/sdl/sdl_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/sdl/icon_image.h"
#include "host/sdl/lost_display.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_presenter.h"
#include "host/sdl/x11_display.h"

#include "pc/machine.h"
#include "pc/dos/mouse_driver.h"
#include "pc/vga/vga.h"

#include <poll.h>


namespace host {

namespace {

constexpr int SCREEN_WIDTH = pc::VGA_FRAME_WIDTH;
constexpr int SCREEN_HEIGHT = pc::VGA_FRAME_HEIGHT;
constexpr uint8_t GRAPHICS_MODE = 0x12;
constexpr int FALLBACK_REFRESH_HZ = 60;
// A retrace that comes this much before the next display refresh still gets it, so a 60 Hz
// machine on a 60 Hz display does not drop every other frame through jitter.
constexpr pc::TimeNs PRESENT_SLACK_NS = 2 * pc::NS_PER_MS;

// The program thread's side of the window; the presenter has the renderer.
struct SdlWindow {
  SDL_Window* window = nullptr;
  std::vector<uint32_t> frame;    // the screen last handed to the presenter
  std::vector<uint32_t> composed; // the screen as the VGA shows it now
  uint64_t composedChanges = 0;   // the VGA's change count when `composed` was made
  bool mustPresent = true;        // the presenter has not been given `frame` yet
  bool shown = false;
  bool fullscreen = false;
  bool justWaited = false;        // the idle wait has just taken every event there was
  // The X server's connection, when SDL runs on X11: with nothing queued on our side, an idle
  // wait is a wait for it to become readable.
  int eventFd = -1;
  bool eventsMaybeQueued = true;  // SDL or Xlib may hold events that no pump has taken yet
  pc::TimeNs refreshPeriod_ns = pc::NS_PER_S / FALLBACK_REFRESH_HZ;
  pc::TimeNs nextPresent_ns = 0;
  bool fitSize = false;           // the size is ours to choose (no --scale)
  bool placed = false;            // placed with the decorations the window manager gave it
  bool closeAsked = false;        // the display is gone, and the program was asked to end
};

SdlWindow g_window;

pc::TimeNs hostNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ---------------------------------------------------------------------------------------------
// [Window]

void readRefreshRate() {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(g_window.window);
  int hz = FALLBACK_REFRESH_HZ;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  g_window.refreshPeriod_ns = pc::NS_PER_S / hz;
}

// Runs `call` holding the video lock, left at once if the display breaks under it. False, with
// nothing called, when the display is gone or, unless `wait`, while the presenter has it.
template <typename Call>
bool withVideo(bool wait, Call call) {
  if (displayLost()) return false;
  if (wait) lockVideo();
  else if (!tryLockVideo()) return false;
  leavingOnLostDisplay(call);
  unlockVideo();
  return true;
}

void composeFrame() {
  // An idle program changes nothing on the card, and its picture is neither composed nor sent.
  uint64_t changes = pc::vgaChangeCount();
  if (changes == g_window.composedChanges && !g_window.mustPresent) return;
  g_window.composedChanges = changes;
  pc::vgaComposeFrame(g_window.composed.data());
  // Writes that leave every pixel as it was (the pointer drawn again in its place) need no present.
  if (g_window.composed == g_window.frame && !g_window.mustPresent) return;
  g_window.frame.swap(g_window.composed);
  g_window.mustPresent = false;
  presentFrame(g_window.frame);
}

// The window belongs to the graphics screen: it appears with mode 12h and goes with text mode,
// when the program is back on the console.
// Showing and hiding wait on the display server, but only when the program changes mode.
void followVideoMode() {
  bool graphics = pc::vgaVideoMode() == GRAPHICS_MODE;
  if (graphics == g_window.shown) return;
  g_window.shown = graphics;
  // Talking to the display may take its events into Xlib's queue.
  g_window.eventsMaybeQueued = true;
  withVideo(true, [graphics] {
    if (graphics) {
      SDL_ShowWindow(g_window.window);
      readRefreshRate();
    } else {
      SDL_HideWindow(g_window.window);
    }
  });
  if (graphics) {
    g_window.nextPresent_ns = 0;
    g_window.mustPresent = true;
  }
}

void toggleFullscreen() {
  g_window.fullscreen = !g_window.fullscreen;
  presentFullscreen(g_window.fullscreen);
}

void frameDue() {
  if (displayLost()) {
    pc::vgaFrameShown();
    return;
  }
  followVideoMode();
  if (!g_window.shown) {
    // Back in graphics mode is a change of picture, which brings the next frameDue.
    pc::vgaFrameShown();
    return;
  }
  pc::TimeNs now = hostNow();
  if (now + PRESENT_SLACK_NS < g_window.nextPresent_ns) return;
  composeFrame();
  g_window.nextPresent_ns += g_window.refreshPeriod_ns;
  if (g_window.nextPresent_ns < now) g_window.nextPresent_ns = now + g_window.refreshPeriod_ns;
  // Up to date: an idle program's screen then wakes nobody at its retraces.
  if (g_window.composedChanges == pc::vgaChangeCount() && !g_window.mustPresent) pc::vgaFrameShown();
}

// ---------------------------------------------------------------------------------------------
// [Keys]

// A key of the PC's cursor and function block: its scan code alone, with Shift, with Ctrl and
// with Alt; the character is always 0.
struct ExtendedKey {
  SDL_Keycode sym;
  uint8_t plain, shifted, ctrl, alt;
};

const ExtendedKey EXTENDED_KEYS[] = {
    {SDLK_UP, 0x48, 0x48, 0x8D, 0x98},     {SDLK_DOWN, 0x50, 0x50, 0x91, 0xA0},
    {SDLK_LEFT, 0x4B, 0x4B, 0x73, 0x9B},   {SDLK_RIGHT, 0x4D, 0x4D, 0x74, 0x9D},
    {SDLK_HOME, 0x47, 0x47, 0x77, 0x97},   {SDLK_END, 0x4F, 0x4F, 0x75, 0x9F},
    {SDLK_PAGEUP, 0x49, 0x49, 0x84, 0x99}, {SDLK_PAGEDOWN, 0x51, 0x51, 0x76, 0xA1},
    {SDLK_INSERT, 0x52, 0x52, 0x92, 0xA2}, {SDLK_DELETE, 0x53, 0x53, 0x93, 0xA3},
    {SDLK_F1, 0x3B, 0x54, 0x5E, 0x68},     {SDLK_F2, 0x3C, 0x55, 0x5F, 0x69},
    {SDLK_F3, 0x3D, 0x56, 0x60, 0x6A},     {SDLK_F4, 0x3E, 0x57, 0x61, 0x6B},
    {SDLK_F5, 0x3F, 0x58, 0x62, 0x6C},     {SDLK_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDLK_F7, 0x41, 0x5A, 0x64, 0x6E},     {SDLK_F8, 0x42, 0x5B, 0x65, 0x6F},
    {SDLK_F9, 0x43, 0x5C, 0x66, 0x70},     {SDLK_F10, 0x44, 0x5D, 0x67, 0x71},
    {SDLK_F11, 0x85, 0x87, 0x89, 0x8B},    {SDLK_F12, 0x86, 0x88, 0x8A, 0x8C},
};

// With Num Lock off the keypad is the cursor block.
struct KeypadKey {
  SDL_Scancode scancode;
  SDL_Keycode asCursorKey;
};
const KeypadKey KEYPAD_KEYS[] = {
    {SDL_SCANCODE_KP_8, SDLK_UP},     {SDL_SCANCODE_KP_2, SDLK_DOWN},     {SDL_SCANCODE_KP_4, SDLK_LEFT},
    {SDL_SCANCODE_KP_6, SDLK_RIGHT},  {SDL_SCANCODE_KP_7, SDLK_HOME},     {SDL_SCANCODE_KP_1, SDLK_END},
    {SDL_SCANCODE_KP_9, SDLK_PAGEUP}, {SDL_SCANCODE_KP_3, SDLK_PAGEDOWN}, {SDL_SCANCODE_KP_0, SDLK_INSERT},
    {SDL_SCANCODE_KP_PERIOD, SDLK_DELETE},
};

// Keys with an ASCII code of their own: the scan code and character alone, with Shift and with
// Ctrl; Alt gives the scan code with character 0.
struct ControlKey {
  SDL_Keycode sym;
  pc::KeyCode plain, shifted, ctrl;
  uint8_t altScan;
};
const ControlKey CONTROL_KEYS[] = {
    {SDLK_RETURN, {0x1C, 0x0D}, {0x1C, 0x0D}, {0x1C, 0x0A}, 0x1C},
    {SDLK_KP_ENTER, {0x1C, 0x0D}, {0x1C, 0x0D}, {0x1C, 0x0A}, 0x1C},
    {SDLK_ESCAPE, {0x01, 0x1B}, {0x01, 0x1B}, {0x01, 0x1B}, 0x01},
    {SDLK_BACKSPACE, {0x0E, 0x08}, {0x0E, 0x08}, {0x0E, 0x7F}, 0x0E},
    {SDLK_TAB, {0x0F, 0x09}, {0x0F, 0x00}, {0x94, 0x00}, 0xA5},
};

} // namespace

bool keyForSdlKey(SDL_Keycode sym, SDL_Scancode scancode, uint16_t modifiers, pc::KeyCode& key) {
  bool shift = modifiers & KMOD_SHIFT;
  bool ctrl = modifiers & KMOD_CTRL;
  // Right Alt is AltGr on many layouts and makes text, so only left Alt counts as Alt.
  bool alt = modifiers & KMOD_LALT;

  if (!(modifiers & KMOD_NUM)) {
    for (const KeypadKey& k : KEYPAD_KEYS)
      if (k.scancode == scancode) sym = k.asCursorKey;
  }
  for (const ExtendedKey& k : EXTENDED_KEYS) {
    if (k.sym != sym) continue;
    uint8_t scan = alt ? k.alt : ctrl ? k.ctrl : shift ? k.shifted : k.plain;
    key = pc::KeyCode{scan, 0};
    return true;
  }
  for (const ControlKey& k : CONTROL_KEYS) {
    if (k.sym != sym) continue;
    key = alt ? pc::KeyCode{k.altScan, 0} : ctrl ? k.ctrl : shift ? k.shifted : k.plain;
    return true;
  }
  // Letters and digits with Ctrl or Alt make no text; the PC gives control codes or Alt codes.
  if ((ctrl || alt) && sym < 0x80) {
    pc::KeyCode plain;
    if (!pc::keyCodeForCharacter(static_cast<uint32_t>(sym), plain)) return false;
    if (alt) {
      key = pc::KeyCode{plain.scan, 0};
      return true;
    }
    if (sym >= 'a' && sym <= 'z') {
      key = pc::KeyCode{plain.scan, static_cast<uint8_t>(sym - 'a' + 1)};
      return true;
    }
  }
  return false;
}

bool keyForSdlText(const char* utf8, pc::KeyCode& key) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  uint32_t cp;
  if (p[0] < 0x80) cp = p[0];
  else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) cp = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
    cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  else return false;
  if (cp < 0x20) return false;
  return pc::keyCodeForCharacter(cp, key);
}

namespace {

// ---------------------------------------------------------------------------------------------
// [Desktop]

// Room for a title bar and frame until the window manager says what it gives: the window is
// made before it is mapped, and only a mapped window learns its decorations.
constexpr int ASSUMED_TITLE_BAR = 40;
constexpr int ASSUMED_FRAME = 4;
constexpr int WINDOW_ICON_SIZE = 64;

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

Borders windowBorders() {
  Borders b;
  if (SDL_GetWindowBordersSize(g_window.window, &b.top, &b.left, &b.bottom, &b.right) != 0) b = Borders{};
  return b;
}

bool usableArea(SDL_Rect& area) {
  int display = std::max(0, SDL_GetWindowDisplayIndex(g_window.window));
  return SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0;
}

// Sizes the window (unless --scale did) and places it in the middle of the usable area, the
// decorations included, never with its title bar above or left of the area's edge.
void fitOnScreen(const Borders& borders) {
  SDL_Rect area;
  if (!usableArea(area)) return;
  int width, height;
  SDL_GetWindowSize(g_window.window, &width, &height);
  if (g_window.fitSize) {
    WindowSize size = fittingWindowSize(area.w - borders.left - borders.right, area.h - borders.top - borders.bottom);
    width = size.width;
    height = size.height;
    SDL_SetWindowSize(g_window.window, width, height);
  }
  int outerWidth = width + borders.left + borders.right;
  int outerHeight = height + borders.top + borders.bottom;
  SDL_SetWindowPosition(g_window.window, area.x + std::max(0, (area.w - outerWidth) / 2) + borders.left,
                        area.y + std::max(0, (area.h - outerHeight) / 2) + borders.top);
}

// Once the window manager has told the real decorations, a window they push off the usable
// area is fitted again.
void placeWithDecorations() {
  if (g_window.placed || displayLost() || g_window.fullscreen) return;
  Borders b = windowBorders();
  if (b.top == 0 && b.left == 0 && b.bottom == 0 && b.right == 0) return;
  g_window.placed = true;
  SDL_Rect area;
  int x, y, width, height;
  SDL_GetWindowPosition(g_window.window, &x, &y);
  SDL_GetWindowSize(g_window.window, &width, &height);
  if (!usableArea(area)) return;
  bool inside = x - b.left >= area.x && y - b.top >= area.y && x + width + b.right <= area.x + area.w &&
                y + height + b.bottom <= area.y + area.h;
  if (!inside) fitOnScreen(b);
}

void setWindowIcon(const std::string& dataPath) {
  std::vector<uint8_t> icon;
  std::string error;
  // A window without its icon still works: the icon is no reason to stop.
  if (!readIconBytes(dataPath, icon, error)) return;
  std::vector<uint32_t> image = iconImage(icon, WINDOW_ICON_SIZE);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(image.data(), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32,
                                                            WINDOW_ICON_SIZE * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(g_window.window, surface);
  SDL_FreeSurface(surface);
}

// The display's connection is gone: nothing of SDL's video is called again, and the program is
// asked to end (by the program thread, after its call) as when its window is closed. Xlib calls
// this on whichever of the window's threads met the break.
void onDisplayLost() {
  if (markDisplayLost()) std::fprintf(stderr, "vantor: the display's connection was lost; ending as if the window were closed\n");
  wakePresenterWatcher();
  leaveLostDisplayCall();
}

// The server reported an error on the window (a tool or the window manager destroyed it): the
// window is taken as gone, nothing of SDL's video is called again after the call under way, and
// the program is asked to end as when its window is closed.
void onDisplayError(const char* what) {
  if (markDisplayLost()) std::fprintf(stderr, "vantor: the window is gone (%s); ending as if it were closed\n", what);
  wakePresenterWatcher();
}

void askCloseIfLost() {
  if (!displayLost() || g_window.closeAsked) return;
  g_window.closeAsked = true;
  pc::requestClose();
}

// SDL falls back on drivers that show nothing when it finds no display; those only on request.
bool isDisplaylessDriver(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// ---------------------------------------------------------------------------------------------
// [Events]

int buttonNumber(uint8_t sdlButton) {
  switch (sdlButton) {
  case SDL_BUTTON_LEFT: return pc::MOUSE_LEFT;
  case SDL_BUTTON_RIGHT: return pc::MOUSE_RIGHT;
  case SDL_BUTTON_MIDDLE: return pc::MOUSE_MIDDLE;
  default: return -1;
  }
}

// The renderer's logical size maps window coordinates to the 640 x 480 screen; the letterbox
// bars lie outside it.
void pointerTo(int x, int y) {
  pc::mouseHostMoveTo(std::clamp(x, 0, SCREEN_WIDTH - 1), std::clamp(y, 0, SCREEN_HEIGHT - 1));
}

void handleKeyDown(const SDL_KeyboardEvent& e) {
  uint16_t mod = e.keysym.mod;
  bool enter = e.keysym.sym == SDLK_RETURN || e.keysym.sym == SDLK_KP_ENTER;
  if (enter && (mod & KMOD_ALT)) {
    if (!e.repeat) toggleFullscreen();
    return;
  }
  pc::KeyCode key;
  if (keyForSdlKey(e.keysym.sym, e.keysym.scancode, mod, key)) pc::pushKey(key);
}

void handleText(const SDL_TextInputEvent& e) {
  // Ctrl and Alt combinations were taken as keys already.
  SDL_Keymod mod = SDL_GetModState();
  if (mod & (KMOD_CTRL | KMOD_LALT)) return;
  // One event may carry several characters (an input method's result).
  const char* p = e.text;
  while (*p) {
    int length = 1;
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0xF0) length = 4;
    else if (c >= 0xE0) length = 3;
    else if (c >= 0xC0) length = 2;
    char one[5] = {};
    for (int i = 0; i < length && p[i]; ++i) one[i] = p[i];
    pc::KeyCode key;
    if (keyForSdlText(one, key)) pc::pushKey(key);
    for (int i = 0; i < length && *p; ++i) ++p;
  }
}

void handleEvent(const SDL_Event& e) {
  switch (e.type) {
  case SDL_QUIT: pc::requestClose(); break;
  case SDL_WINDOWEVENT:
    placeWithDecorations();
    if (e.window.event == SDL_WINDOWEVENT_CLOSE) pc::requestClose();
    else if (g_window.shown && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
      presentAgain();
    if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) readRefreshRate();
    // The release of a button held while the user switched away never reaches us.
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
      for (int button : {pc::MOUSE_LEFT, pc::MOUSE_RIGHT, pc::MOUSE_MIDDLE}) pc::mouseHostButton(button, false);
    break;
  case SDL_RENDER_TARGETS_RESET:
    // The texture is gone; the presenter fills it again from the frame it holds, at once, since
    // the retrace events may be asleep.
    if (g_window.shown) presentAgain();
    break;
  case SDL_AUDIODEVICEREMOVED:
    if (!e.adevice.iscapture) audioDeviceRemoved(e.adevice.which);
    break;
  case SDL_KEYDOWN: handleKeyDown(e.key); break;
  case SDL_TEXTINPUT: handleText(e.text); break;
  case SDL_MOUSEMOTION: pointerTo(e.motion.x, e.motion.y); break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    int button = buttonNumber(e.button.button);
    if (button < 0) break;
    pointerTo(e.button.x, e.button.y);
    pc::mouseHostButton(button, e.type == SDL_MOUSEBUTTONDOWN);
    break;
  }
  default: break;
  }
}

// Takes every event there is. While the presenter has the display it may be reading what the
// server sends, so the events wait for the next poll (and the idle wait for the presenter).
void pumpEvents() {
  bool pumped = withVideo(false, [] {
    // SDL pumps once per round of SDL_PollEvent calls, and handling an event may talk to the
    // display, which can read new events into Xlib's queue; only a round that finds nothing
    // leaves none behind.
    SDL_Event e;
    bool handled;
    do {
      handled = false;
      while (!displayLost() && SDL_PollEvent(&e)) {
        handleEvent(e);
        handled = true;
      }
    } while (handled);
  });
  g_window.eventsMaybeQueued = !pumped;
}

void pollEvents() {
  // Every wake from the idle wait is followed by a poll; asking the X server twice in a row for
  // nothing is most of what an idle window costs.
  if (g_window.justWaited) {
    g_window.justWaited = false;
    return;
  }
  pumpEvents();
}

timespec timespecOf(pc::TimeNs ns) {
  return timespec{static_cast<time_t>(ns / pc::NS_PER_S), static_cast<long>(ns % pc::NS_PER_S)};
}

// Waits on the X server's socket and the presenter's wake: with nothing queued on our side, an
// idle wait is a wait for one of them to become readable. While events may be queued (the
// presenter had the display at the last poll) only the presenter's letting go can bring them.
void waitOnSockets(pc::TimeNs max_ns) {
  if (g_window.eventsMaybeQueued) pumpEvents();
  pollfd fds[2] = {{presenterWakeFd(), POLLIN, 0}, {g_window.eventFd, POLLIN, 0}};
  timespec timeout = timespecOf(max_ns);
  int ready = ppoll(fds, g_window.eventsMaybeQueued ? 1 : 2, &timeout, nullptr);
  if (ready > 0 && (fds[0].revents & POLLIN)) drainPresenterWake();
  if (ready > 0) pumpEvents();
  g_window.justWaited = !g_window.eventsMaybeQueued;
}

void idleWait(pc::TimeNs max_ns) {
  if (max_ns <= 0) return;
  g_window.justWaited = false;
  if (displayLost()) {
    std::this_thread::sleep_for(std::chrono::nanoseconds(max_ns));
    return;
  }
  if (g_window.eventFd >= 0) {
    // SDL's own wait pumps first, which on X11 costs more than the wait itself when it comes
    // every few milliseconds (the sound's render period); the sockets say when an event comes,
    // and the wait lasts exactly as long as asked.
    waitOnSockets(max_ns);
    return;
  }
  int timeout_ms = static_cast<int>(max_ns / pc::NS_PER_MS);
  if (timeout_ms == 0) {
    // Shorter than SDL's wait can be told: a plain sleep, the events come at the next poll.
    std::this_thread::sleep_for(std::chrono::nanoseconds(max_ns));
    return;
  }
  // Without the X server's socket, SDL's wait holds the display for its length; a frame waits
  // for it at most that long.
  bool waited = withVideo(false, [timeout_ms] {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeout_ms) && !displayLost()) handleEvent(e);
  });
  if (waited) {
    pumpEvents();
  } else {
    pollfd fd{presenterWakeFd(), POLLIN, 0};
    timespec timeout = timespecOf(max_ns);
    if (ppoll(&fd, 1, &timeout, nullptr) > 0) drainPresenterWake();
    pumpEvents();
  }
  g_window.justWaited = !g_window.eventsMaybeQueued;
}

void pollEventsOnce() {
  pollEvents();
  askCloseIfLost();
}
void idleWaitOnce(pc::TimeNs max_ns) {
  idleWait(max_ns);
  askCloseIfLost();
}
void frameDueOnce() {
  frameDue();
  askCloseIfLost();
}

const pc::Frontend SDL_FRONTEND = {"sdl", pollEventsOnce, idleWaitOnce, frameDueOnce};

void destroyWindow() {
  if (g_window.window) SDL_DestroyWindow(g_window.window);
  g_window = SdlWindow{};
}

// SDL's video, on the display the environment names; false with the reason when there is none.
bool startVideo(std::string& error) {
  // The host's own handlers press the power button on Ctrl+C, windowed or headless.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  bool driverAsked = std::getenv("SDL_VIDEODRIVER") != nullptr;
  // Without either, SDL's probing only finds the drivers that show nothing (and Wayland's
  // client library says so on stderr first); a console display is reached through SDL_VIDEODRIVER.
  if (!driverAsked && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    error = "no display: DISPLAY and WAYLAND_DISPLAY are unset; use --headless";
    return false;
  }
  // Only the displays the environment names are tried.
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!driverAsked) SDL_SetHint(SDL_HINT_VIDEODRIVER, display ? (wayland ? "x11,wayland" : "x11") : "wayland");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string what = driverAsked  ? std::string("SDL_VIDEODRIVER=") + std::getenv("SDL_VIDEODRIVER")
                       : display    ? std::string("DISPLAY ") + display
                                    : std::string("WAYLAND_DISPLAY ") + wayland;
    error = "no display: cannot open " + what + " (" + SDL_GetError() + "); use --headless";
    return false;
  }
  if (!driverAsked && isDisplaylessDriver(SDL_GetCurrentVideoDriver())) {
    error = std::string("no display: SDL found only its ") + SDL_GetCurrentVideoDriver() + " driver; use --headless";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

// The hidden window, and the presenter with its renderer; false (nothing left open) when one fails.
bool createWindow(const WindowSettings& settings, std::string& error) {
  g_window = SdlWindow{};
  g_window.frame.assign(static_cast<size_t>(SCREEN_WIDTH) * SCREEN_HEIGHT, 0xFF000000u);
  g_window.composed = g_window.frame;
  g_window.fullscreen = settings.fullscreen;
  g_window.fitSize = settings.scale <= 0;
  int scale = std::max(1, settings.scale);
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  g_window.window = SDL_CreateWindow("Vantor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, flags);
  if (!g_window.window) {
    error = std::string("no window: ") + SDL_GetError() + "; use --headless";
    return false;
  }
  X11Link x11 = x11LinkOf(g_window.window);
  g_window.eventFd = x11.fd;
  watchForLostDisplay(x11, onDisplayLost, onDisplayError);
  std::string why;
  if (startPresenter(g_window.window, x11, SCREEN_WIDTH, SCREEN_HEIGHT, why)) return true;
  error = "no window: " + why + "; use --headless";
  destroyWindow();
  return false;
}

} // namespace

WindowSize fittingWindowSize(int width, int height) {
  int scale = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
  if (scale >= 2) return {SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
  int unit = std::max(std::min(width / 4, height / 3), SCREEN_WIDTH / 2 / 4);
  return {4 * unit, 3 * unit};
}

const pc::Frontend* openSdlWindow(const WindowSettings& settings, std::string& error) {
  if (!startVideo(error)) return nullptr;
  forgetLostDisplay();
  if (!createWindow(settings, error)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  withVideo(true, [&settings] {
    fitOnScreen(Borders{ASSUMED_TITLE_BAR, ASSUMED_FRAME, ASSUMED_FRAME, ASSUMED_FRAME});
    setWindowIcon(settings.iconDataPath);
    SDL_SetWindowMinimumSize(g_window.window, SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    // The program draws its own pointer; the host's would stand beside it.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
  });
  pc::vgaWatchRetrace(true);
  return &SDL_FRONTEND;
}

const char* sdlRendererName() { return presenterRendererName(); }

bool sdlWindowFullscreen() {
  bool fullscreen = false;
  withVideo(true, [&fullscreen] {
    fullscreen = g_window.window && (SDL_GetWindowFlags(g_window.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  });
  return fullscreen;
}

void closeSdlWindow() {
  if (!g_window.window) return;
  pc::vgaWatchRetrace(false);
  stopPresenter();
  if (displayLost()) {
    // Every call would go to a display that is gone; the process ends soon and takes it all.
    g_window = SdlWindow{};
    return;
  }
  withVideo(true, [] {
    SDL_StopTextInput();
    destroyWindow();
  });
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace host
