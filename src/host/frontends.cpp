// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/frontends.h"

#include <string>
#include <vector>

#include "host/files/data_files.h"
#include "host/files/png_writer.h"
#include "host/script.h"
#include "host/sdl/sdl_window.h"
#include "pc/dos/mouse_driver.h"
#include "pc/vga/vga.h"

namespace host {

namespace {

// One way of showing the machine; the first in the table the options ask for is the one.
struct FrontendChoice {
  const char* name;
  bool (*wanted)(const Options& options);
  const pc::Frontend* (*open)(const Options& options, std::string& error);
  void (*close)();
};

bool windowWanted(const Options& options) { return !options.machine.headless; }
bool always(const Options&) { return true; }

// The window only; the SDL audio device is opened by its own module, so sound and picture can
// fail apart.
const pc::Frontend* openWindow(const Options& options, std::string& error) {
  return openSdlWindow(WindowSettings{options.scale, options.fullscreen, findDataDirectory() + "/VANTOR.DAT"}, error);
}

// Headless: the screen lives on in display memory, and screenshots compose it from there.
const pc::Frontend* openHeadless(const Options&, std::string&) { return &pc::NULL_FRONTEND; }
void closeNothing() {}

const FrontendChoice FRONTENDS[] = {
    {"window", windowWanted, openWindow, closeSdlWindow},
    {"headless", always, openHeadless, closeNothing},
};

const FrontendChoice* g_open = nullptr;

void scriptMovePointer(int x, int y) { pc::mouseHostMoveTo(x, y); }
void scriptSetButton(int button, bool down) { pc::mouseHostButton(button, down); }

bool scriptWriteShot(const std::string& path, std::string& error) {
  std::vector<uint32_t> frame(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT);
  pc::vgaComposeFrame(frame.data());
  return writePng(path, frame.data(), pc::VGA_FRAME_WIDTH, pc::VGA_FRAME_HEIGHT, error);
}

} // namespace

const pc::Frontend* openFrontend(const Options& options, std::string& error) {
  setScriptDevices(ScriptDevices{scriptMovePointer, scriptSetButton, scriptWriteShot});
  for (const FrontendChoice& choice : FRONTENDS) {
    if (!choice.wanted(options)) continue;
    // A window that cannot open is no reason to run invisibly: the caller ends the run.
    const pc::Frontend* frontend = choice.open(options, error);
    if (frontend) g_open = &choice;
    return frontend;
  }
  return nullptr;
}

void closeFrontend() {
  if (g_open) g_open->close();
  g_open = nullptr;
}

} // namespace host
