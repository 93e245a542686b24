// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sdl/sdl_presenter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "host/sdl/lost_display.h"
#include "host/sdl/time_slice.h"

namespace host {

namespace {

std::mutex g_video;

// The frame goes from the program thread to the presenter through three buffers and atomics
// alone: a lock the two shared could keep the program thread waiting while the presenter, which
// runs at the desktop's ordinary priority, has been put off by a busy machine.
constexpr int FRESH = 4; // in `middle`: the middle buffer holds a frame the presenter has not taken

struct Presenter {
  std::thread thread;
  int wakeFd = -1;   // the program thread's: the presenter let go of the display
  int askFd = -1;    // the presenter's: there is something to do
  std::string rendererName;

  std::vector<uint32_t> buffers[3];
  int back = 0;                  // the program thread's
  std::atomic<int> middle{1};    // the index, and FRESH
  int front = 2;                 // the presenter's: the frame shown last
  std::atomic<bool> again{false}; // the last frame is to be shown again
  std::atomic<int> fullscreen{-1}; // 0 or 1: the window is to leave or enter full screen
  std::atomic<bool> stop{false};

  // The presenter thread's own.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
};

Presenter g_presenter;

void closeFds(Presenter& p) {
  for (int* fd : {&p.wakeFd, &p.askFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void signal(int fd) {
  uint64_t one = 1;
  if (fd >= 0 && write(fd, &one, sizeof one) < 0) {
    // The counter is full only after 2^64 - 1 signals nobody read; the reader wakes either way.
  }
}

void drain(int fd) {
  uint64_t count;
  if (fd >= 0 && read(fd, &count, sizeof count) < 0) {
    // Nothing was there: EAGAIN.
  }
}

SDL_Renderer* createRenderer(SDL_Window* window, const X11Link& x11) {
  // A renderer named in SDL_RENDER_DRIVER is the user's choice.
  if (std::getenv("SDL_RENDER_DRIVER")) return SDL_CreateRenderer(window, -1, 0);
  if (hasGpuRendering(x11)) {
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) return renderer;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

bool createRendering(Presenter& p, const X11Link& x11, std::string& error) {
  VideoLock lock;
  bool made = false;
  leavingOnLostDisplay([&] {
    p.renderer = createRenderer(p.window, x11);
    if (p.renderer)
      p.texture = SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, p.width, p.height);
    if (!p.texture) {
      error = SDL_GetError();
      if (p.renderer) SDL_DestroyRenderer(p.renderer);
      p.renderer = nullptr;
      return;
    }
    // The renderer's logical size maps window coordinates to the screen's, letterbox bars aside.
    SDL_RenderSetLogicalSize(p.renderer, p.width, p.height);
    SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(p.renderer, &info) == 0) p.rendererName = info.name;
    made = true;
  });
  if (displayLost() && !made) error = "the display's connection was lost";
  return made;
}

void show(Presenter& p, int fullscreen) {
  VideoLock lock;
  if (displayLost()) return;
  leavingOnLostDisplay([&] {
    if (fullscreen >= 0) SDL_SetWindowFullscreen(p.window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_UpdateTexture(p.texture, nullptr, p.buffers[p.front].data(), p.width * 4);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
  });
}

void run(Presenter& p) {
  pollfd asked{p.askFd, POLLIN, 0};
  while (!p.stop) {
    bool fresh = p.middle.load() & FRESH;
    bool again = p.again.exchange(false);
    int fullscreen = p.fullscreen.exchange(-1);
    if (!fresh && !again && fullscreen < 0) {
      if (poll(&asked, 1, -1) > 0) drain(p.askFd);
      continue;
    }
    if (fresh) p.front = p.middle.exchange(p.front) & ~FRESH;
    show(p, fullscreen);
    signal(p.wakeFd);
  }
  VideoLock lock;
  if (displayLost()) return;
  leavingOnLostDisplay([&] {
    SDL_DestroyTexture(p.texture);
    SDL_DestroyRenderer(p.renderer);
  });
}

} // namespace

bool startPresenter(SDL_Window* window, const X11Link& x11, int width, int height, std::string& error) {
  Presenter& p = g_presenter;
  p.window = window;
  p.width = width;
  p.height = height;
  for (auto& buffer : p.buffers) buffer.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  p.back = 0;
  p.middle = 1;
  p.front = 2;
  p.again = false;
  p.stop = false;
  p.fullscreen = -1;
  p.rendererName.clear();
  p.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  p.askFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (p.wakeFd < 0 || p.askFd < 0) {
    error = std::string("cannot make an eventfd: ") + std::strerror(errno);
    closeFds(p);
    return false;
  }
  std::promise<bool> made;
  std::future<bool> madeHere = made.get_future();
  p.thread = std::thread([&p, &x11, &error, &made] {
    // The program thread hands over a frame in the middle of its work.
    neverTakeTheWakersCore();
    bool ok = createRendering(p, x11, error);
    made.set_value(ok);
    if (ok) run(p);
  });
  if (madeHere.get()) return true;
  p.thread.join();
  closeFds(p);
  return false;
}

void stopPresenter() {
  Presenter& p = g_presenter;
  if (!p.thread.joinable()) return;
  p.stop = true;
  signal(p.askFd);
  p.thread.join();
  closeFds(p);
  p.renderer = nullptr;
  p.texture = nullptr;
  p.window = nullptr;
  p.rendererName.clear();
}

const char* presenterRendererName() { return g_presenter.rendererName.c_str(); }

void presentFrame(const std::vector<uint32_t>& frame) {
  Presenter& p = g_presenter;
  std::copy(frame.begin(), frame.end(), p.buffers[p.back].begin());
  p.back = p.middle.exchange(p.back | FRESH) & ~FRESH;
  signal(p.askFd);
}

void presentAgain() {
  g_presenter.again = true;
  signal(g_presenter.askFd);
}

void presentFullscreen(bool fullscreen) {
  g_presenter.fullscreen = fullscreen ? 1 : 0;
  signal(g_presenter.askFd);
}

int presenterWakeFd() { return g_presenter.wakeFd; }
void drainPresenterWake() { drain(g_presenter.wakeFd); }
void wakePresenterWatcher() { signal(g_presenter.wakeFd); }

void lockVideo() { g_video.lock(); }
bool tryLockVideo() { return g_video.try_lock(); }
void unlockVideo() { g_video.unlock(); }

} // namespace host
