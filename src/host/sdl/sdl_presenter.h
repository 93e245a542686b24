// SPDX-License-Identifier: GPL-2.0-or-later
// The window's pictures go up on a thread of their own. Showing a frame waits on the display
// server (on X11 the software renderer's XShmPutImage ends in an XSync), and a busy machine can
// keep the server from answering for longer than the sound's ring lasts; the program thread,
// which renders the sound, only hands the frame over.
//
// The presenter owns the renderer and its texture: every call on them is made on its thread (a
// GL context is current on one thread only). Every other SDL video call, on either thread, is
// made holding the video lock.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/sdl/x11_display.h"

namespace host {

// Starts the thread and makes the renderer for `window` on it (a GPU one where the X server
// offers direct rendering, else software) and a streaming texture of width x height; false,
// with SDL's reason, and no thread left when either cannot be made.
bool startPresenter(SDL_Window* window, const X11Link& x11, int width, int height, std::string& error);
// Ends the thread, destroying the renderer unless the display is gone.
void stopPresenter();
// The renderer's name ("software", "opengl", ...), "" before start.
const char* presenterRendererName();

// Hands `frame` (width x height ARGB) to the presenter, which shows it letterboxed in the window
// soon; a frame it has not shown yet is replaced.
void presentFrame(const std::vector<uint32_t>& frame);
// Shows the last frame again (the window was exposed or resized, the renderer lost its textures).
void presentAgain();
// Switches the window to or from full screen on the presenter's thread, where waiting for the
// window manager holds up no sound.
void presentFullscreen(bool fullscreen);

// A descriptor that becomes readable each time the presenter lets go of the display (and when
// wakePresenterWatcher is called): what arrived from the X server meanwhile it may have read into
// Xlib's queue, where no poll of the socket sees it. Reading it with drainPresenterWake resets it.
int presenterWakeFd();
void drainPresenterWake();
void wakePresenterWatcher();

// The lock every SDL video call holds. lockVideo waits; tryLockVideo does not, and fails while
// the presenter is showing a frame.
void lockVideo();
bool tryLockVideo();
void unlockVideo();
struct VideoLock {
  VideoLock() { lockVideo(); }
  ~VideoLock() { unlockVideo(); }
  VideoLock(const VideoLock&) = delete;
  VideoLock& operator=(const VideoLock&) = delete;
};

} // namespace host
