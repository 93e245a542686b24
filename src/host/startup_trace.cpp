// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/startup_trace.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/vga/vga.h"

namespace host {

namespace {

constexpr uint8_t GRAPHICS_MODE = 0x12;
constexpr int DAC_ENTRIES = 256;

// Taken while the process starts, before main: the figure includes the host's own start-up.
const std::chrono::steady_clock::time_point g_hostStart = std::chrono::steady_clock::now();

struct StartupTrace {
  std::FILE* out = nullptr;
  bool sawDarkPalette = false; // in graphics mode, every DAC register black
  bool done = false;
  uint64_t lastChanges = 0;
  std::vector<uint32_t> frame;
};

StartupTrace g_trace;

bool dacAllBlack() {
  for (int i = 0; i < DAC_ENTRIES; ++i) {
    uint8_t red, green, blue;
    pc::vgaDacEntry(static_cast<uint8_t>(i), red, green, blue);
    if (red | green | blue) return false;
  }
  return true;
}

bool frameShowsAPixel() {
  pc::vgaComposeFrame(g_trace.frame.data());
  return std::any_of(g_trace.frame.begin(), g_trace.frame.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
}

// A safe-point hook: it looks only when the picture may have changed, and composes only once the
// palette has left black, so the start-up it measures runs at its own pace.
void lookAtScreen() {
  if (g_trace.done) return;
  uint64_t changes = pc::vgaChangeCount();
  if (changes == g_trace.lastChanges) return;
  g_trace.lastChanges = changes;
  if (pc::vgaVideoMode() != GRAPHICS_MODE) {
    g_trace.sawDarkPalette = false;
    return;
  }
  if (dacAllBlack()) {
    g_trace.sawDarkPalette = true;
    return;
  }
  if (!g_trace.sawDarkPalette || !frameShowsAPixel()) return;
  g_trace.done = true;
  auto elapsed = std::chrono::steady_clock::now() - g_hostStart;
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  std::fprintf(g_trace.out, "first main-screen frame at %lld ms\n", ms);
  std::fflush(g_trace.out);
}

} // namespace

void watchStartup(std::FILE* out) {
  g_trace = StartupTrace{};
  g_trace.out = out;
  g_trace.lastChanges = pc::vgaChangeCount();
  g_trace.frame.assign(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT, 0);
  pc::addSafePointHook(lookAtScreen);
}

void traceStartupWhenAsked() {
  const char* asked = std::getenv("VANTOR_TRACE_STARTUP");
  if (asked && std::strcmp(asked, "1") == 0) watchStartup(stderr);
}

} // namespace host
