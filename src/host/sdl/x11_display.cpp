// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sdl/x11_display.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <dlfcn.h>

// Last: on X11 it brings Xlib, whose macros would break the headers above.
#include <SDL_syswm.h>

namespace host {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
void (*g_onLost)() = nullptr;

// Xlib, as SDL loaded it: its functions are taken from the library already in the process.
void* xlibFunction(const char* name) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  return xlib ? dlsym(xlib, name) : nullptr;
}

void onConnectionBroken(Display*, void*) {
  if (g_onLost) g_onLost();
}
// Xlib's own handler prints a paragraph about the broken connection; the window says it in a line.
int quietIoError(Display*) { return 0; }

void (*g_onError)(const char*) = nullptr;

// Xlib's own handler prints the error and ends the process with 1 before the settings are saved.
// An error on the program's one window means the window is gone (destroyed by a tool or the
// window manager) or unusable, so the window hands it on as a close request.
int closeOnProtocolError(Display* display, XErrorEvent* event) {
  char text[160] = "";
  auto errorText = reinterpret_cast<int (*)(Display*, int, char*, int)>(xlibFunction("XGetErrorText"));
  if (errorText) errorText(display, event->error_code, text, sizeof text);
  if (g_onError) g_onError(text);
  return 0;
}
#endif

} // namespace

X11Link x11LinkOf(SDL_Window* window) {
  X11Link link;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    link.display = info.info.x11.display;
    link.fd = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return link;
}

bool hasGpuRendering(const X11Link& link) {
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && *software && std::strcmp(software, "0") != 0) return false;
  bool renderNode = false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    renderNode = renderNode || entry.path().filename().string().rfind("renderD", 0) == 0;
  if (!renderNode || !link.display) return renderNode;
#if defined(SDL_VIDEO_DRIVER_X11)
  auto queryExtension = reinterpret_cast<int (*)(Display*, const char*, int*, int*, int*)>(xlibFunction("XQueryExtension"));
  auto* display = static_cast<Display*>(link.display);
  int opcode, event, error;
  return queryExtension && (queryExtension(display, "DRI3", &opcode, &event, &error) ||
                            queryExtension(display, "DRI2", &opcode, &event, &error));
#else
  return true;
#endif
}

void watchForLostDisplay(const X11Link& link, void (*onLost)(), void (*onError)(const char* what)) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!link.display) return;
  auto setErrorHandler =
      reinterpret_cast<void* (*)(int (*)(Display*, XErrorEvent*))>(xlibFunction("XSetErrorHandler"));
  g_onError = onError;
  if (setErrorHandler) setErrorHandler(closeOnProtocolError);
  using ExitHandler = void (*)(Display*, void*);
  auto setExitHandler = reinterpret_cast<void (*)(Display*, ExitHandler, void*)>(xlibFunction("XSetIOErrorExitHandler"));
  auto setIoErrorHandler = reinterpret_cast<void* (*)(int (*)(Display*))>(xlibFunction("XSetIOErrorHandler"));
  // Before libX11 1.7 there is no way back from a broken connection.
  if (!setExitHandler || !setIoErrorHandler) return;
  g_onLost = onLost;
  setIoErrorHandler(quietIoError);
  setExitHandler(static_cast<Display*>(link.display), onConnectionBroken, nullptr);
#else
  (void)link;
  (void)onLost;
  (void)onError;
#endif
}

} // namespace host
