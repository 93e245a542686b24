// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window front end: the screen the VGA composes, letterboxed at any window size, and the
// host's keys, pointer and window close fed into the PC.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

#include "pc/bios/bios_keyboard.h"
#include "pc/host_link.h"

namespace host {

struct WindowSettings {
  int scale = 0; // the window is 640 x 480 times this; 0: the largest that fits the display
  bool fullscreen = false;
  std::string iconDataPath; // the VANTOR.DAT whose icon becomes the window's
};

struct WindowSize {
  int width, height;
};
// The default window for a usable display area of width x height with the window's decorations
// taken off: the largest whole multiple of 640 x 480 from 2 up that fits, else the largest 4:3
// size that does (at least a quarter of the screen's size).
WindowSize fittingWindowSize(int width, int height);

// Opens the window, hidden until the program enters graphics mode. Null with a line "no display:
// ...; use --headless" in `error` when there is no display to open it on (SDL's offscreen and
// dummy drivers count as none unless SDL_VIDEODRIVER asks for them).
const pc::Frontend* openSdlWindow(const WindowSettings& settings, std::string& error);
void closeSdlWindow();
// The name of the SDL renderer the window draws with ("software" without a GPU), "" with none.
const char* sdlRendererName();
// Whether the window is full screen (--fullscreen, toggled by Alt+Enter).
bool sdlWindowFullscreen();

// The codes a PC keyboard gives for a key that makes no text by itself (Enter, the cursor block,
// function keys, Ctrl and Alt combinations); false for keys that arrive as text or not at all.
bool keyForSdlKey(SDL_Keycode sym, SDL_Scancode scancode, uint16_t modifiers, pc::KeyCode& key);
// The codes for one character of SDL text input (UTF-8); false outside code page 437.
bool keyForSdlText(const char* utf8, pc::KeyCode& key);

} // namespace host
