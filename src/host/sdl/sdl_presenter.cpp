// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sdl/sdl_presenter.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "host/sdl/lost_display.h"

namespace host {

namespace {

std::mutex g_video;

struct Presenter {
  std::thread thread;
  int wakeFd = -1;
  std::string rendererName;

  // What the program thread asks for, under `mailbox`.
  std::mutex mailbox;
  std::condition_variable asked;
  std::vector<uint32_t> pending;
  bool fresh = false;     // `pending` holds a frame not shown yet
  bool again = false;     // the last frame is to be shown again
  int fullscreen = -1;    // 0 or 1: the window is to leave or enter full screen
  bool stop = false;

  // The presenter thread's own.
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::vector<uint32_t> shown;
  int width = 0, height = 0;
};

Presenter g_presenter;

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
    SDL_UpdateTexture(p.texture, nullptr, p.shown.data(), p.width * 4);
    SDL_RenderClear(p.renderer);
    SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
    SDL_RenderPresent(p.renderer);
  });
}

void run(Presenter& p) {
  for (;;) {
    int fullscreen;
    {
      std::unique_lock<std::mutex> lock(p.mailbox);
      p.asked.wait(lock, [&] { return p.fresh || p.again || p.fullscreen >= 0 || p.stop; });
      if (p.stop) break;
      if (p.fresh) p.shown.swap(p.pending);
      p.fresh = p.again = false;
      fullscreen = p.fullscreen;
      p.fullscreen = -1;
    }
    show(p, fullscreen);
    wakePresenterWatcher();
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
  p.shown.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  p.pending = p.shown;
  p.fresh = p.again = p.stop = false;
  p.fullscreen = -1;
  p.rendererName.clear();
  p.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (p.wakeFd < 0) {
    error = "cannot make an eventfd";
    return false;
  }
  std::mutex started;
  std::condition_variable told;
  bool done = false, made = false;
  p.thread = std::thread([&] {
    bool ok = createRendering(p, x11, error);
    {
      std::lock_guard<std::mutex> lock(started);
      made = ok;
      done = true;
    }
    told.notify_one();
    if (ok) run(p);
  });
  {
    std::unique_lock<std::mutex> lock(started);
    told.wait(lock, [&] { return done; });
  }
  if (made) return true;
  p.thread.join();
  close(p.wakeFd);
  p.wakeFd = -1;
  return false;
}

void stopPresenter() {
  Presenter& p = g_presenter;
  if (!p.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(p.mailbox);
    p.stop = true;
  }
  p.asked.notify_one();
  p.thread.join();
  close(p.wakeFd);
  p.wakeFd = -1;
  p.renderer = nullptr;
  p.texture = nullptr;
  p.window = nullptr;
  p.rendererName.clear();
}

const char* presenterRendererName() { return g_presenter.rendererName.c_str(); }

void presentFrame(const std::vector<uint32_t>& frame) {
  Presenter& p = g_presenter;
  {
    std::lock_guard<std::mutex> lock(p.mailbox);
    p.pending = frame;
    p.fresh = true;
  }
  p.asked.notify_one();
}

void presentAgain() {
  Presenter& p = g_presenter;
  {
    std::lock_guard<std::mutex> lock(p.mailbox);
    p.again = true;
  }
  p.asked.notify_one();
}

void presentFullscreen(bool fullscreen) {
  Presenter& p = g_presenter;
  {
    std::lock_guard<std::mutex> lock(p.mailbox);
    p.fullscreen = fullscreen ? 1 : 0;
  }
  p.asked.notify_one();
}

int presenterWakeFd() { return g_presenter.wakeFd; }

void drainPresenterWake() {
  uint64_t count;
  if (g_presenter.wakeFd >= 0 && read(g_presenter.wakeFd, &count, sizeof count) < 0) {
    // Nothing was there: EAGAIN.
  }
}

void wakePresenterWatcher() {
  uint64_t one = 1;
  if (g_presenter.wakeFd >= 0 && write(g_presenter.wakeFd, &one, sizeof one) < 0) {
    // The counter is full only after 2^64 - 1 wakes nobody read; the reader wakes either way.
  }
}

void lockVideo() { g_video.lock(); }
bool tryLockVideo() { return g_video.try_lock(); }
void unlockVideo() { g_video.unlock(); }

} // namespace host
