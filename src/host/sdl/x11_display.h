// SPDX-License-Identifier: GPL-2.0-or-later
// What the window needs of the X server beneath SDL: the connection's socket for the idle wait,
// whether the server renders with a GPU, and word when the connection breaks.
#pragma once
#include <SDL.h>

namespace host {

struct X11Link {
  void* display = nullptr; // Xlib's Display; null when SDL runs on another video driver
  int fd = -1;             // the connection's socket
};

X11Link x11LinkOf(SDL_Window* window);

// Whether GL on this display runs on a GPU: a render node, no LIBGL_ALWAYS_SOFTWARE, and on X11 a
// server with direct rendering (Xvfb, Xvnc and remote displays have none and leave GL to software).
bool hasGpuRendering(const X11Link& link);

// Xlib ends the process when the connection breaks or the server reports an error; this calls
// `onLost` or `onError` (with Xlib's text of the error) instead and returns into Xlib, which then
// fails every call on a broken display at once.
void watchForLostDisplay(const X11Link& link, void (*onLost)(), void (*onError)(const char* what));

} // namespace host
