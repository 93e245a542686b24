#include "host/frontends.h"

#include <string>
#include <vector>

#include "host/data_files.h"
#include "host/png_writer.h"
#include "host/script.h"
#include "host/sdl_window.h"
#include "pc/mouse_driver.h"
#include "pc/vga.h"

namespace host {

namespace {

bool g_windowOpen = false;

void scriptMovePointer(int x, int y) { pc::mouseHostMoveTo(x, y); }
void scriptSetButton(int button, bool down) { pc::mouseHostButton(button, down); }

// Headless the screen lives on in display memory, and screenshots compose it from there either way.
bool scriptWriteShot(const std::string& path, std::string& error) {
  std::vector<uint32_t> frame(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT);
  pc::vgaComposeFrame(frame.data());
  return writePng(path, frame.data(), pc::VGA_FRAME_WIDTH, pc::VGA_FRAME_HEIGHT, error);
}

} // namespace

const pc::Frontend* openFrontend(const Options& options, std::string& error) {
  setScriptDevices(ScriptDevices{scriptMovePointer, scriptSetButton, scriptWriteShot});
  if (options.machine.headless) return &pc::NULL_FRONTEND;
  // The SDL audio device is opened by its own module, so sound and picture can fail apart.
  const pc::Frontend* window =
      openSdlWindow(WindowSettings{options.scale, options.fullscreen, findDataDirectory() + "/VANTOR.DAT"}, error);
  g_windowOpen = window != nullptr;
  return window;
}

void closeFrontend() {
  if (g_windowOpen) closeSdlWindow();
  g_windowOpen = false;
}

} // namespace host
