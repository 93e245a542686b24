// SPDX-License-Identifier: GPL-2.0-or-later
// What the pointer and the screen cost on the host: one pointer move carried through the driver
// to the program's handler and its redraw, a screenshot (compose and PNG), and the CPU an idle
// program takes while it polls the keyboard in real time (headless, and in a window when there
// is a display).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "graphics/vga_draw.h"
#include "host/frontends.h"
#include "host/options.h"
#include "host/files/png_writer.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/host_link.h"
#include "pc/machine.h"
#include "pc/cpu/memory.h"
#include "pc/dos/mouse_driver.h"
#include "pc/pc.h"
#include "pc/vga/vga.h"

namespace {

uint8_t g_font[4096];

using bench::benchConfig;

// Graphics mode and the pointer shown, as the main screen has it.
void startScreen() {
  initGraphics(g_font);
  fillRect(0, 0, 639, 479, 7);
  pc::AllocationResult block = pc::allocateParagraphs(0x80);
  uint8_t* shapes = farToHost(FarPointer{block.segment, 0});
  for (int i = 0; i < 6 * 300; ++i) shapes[i] = (i % 20) <= (i % 300) / 20 ? 15 : 0xFF;
  mouse = MouseState{};
  mouseInit(FarPointer{block.segment, 0});
  setCursorShape(CURSOR_ARROW);
  showCursor();
}

void BM_PointerMove(benchmark::State& state) {
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  startScreen();
  int n = 0;
  for (auto _ : state) {
    pc::mouseHostMoveTo(100 + (n & 255), 100 + (n & 127));
    ++n;
    inPort8(0x80); // the safe point that delivers the event
  }
  pc::shutdownMachine();
}
BENCHMARK(BM_PointerMove);

void BM_Screenshot(benchmark::State& state) {
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  startScreen();
  std::string path = (std::filesystem::temp_directory_path() / "vantor-bench-shot.png").string();
  std::vector<uint32_t> frame(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT);
  std::string error;
  for (auto _ : state) {
    pc::vgaComposeFrame(frame.data());
    if (!host::writePng(path, frame.data(), pc::VGA_FRAME_WIDTH, pc::VGA_FRAME_HEIGHT, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::filesystem::remove(path);
  pc::shutdownMachine();
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond);

// What the window pays per display refresh for a screen that may have changed.
void BM_ComposeAndCompare(benchmark::State& state) {
  pc::buildMachine(benchConfig(pc::TimeMode::Virtual));
  startScreen();
  std::vector<uint32_t> last(static_cast<size_t>(pc::VGA_FRAME_WIDTH) * pc::VGA_FRAME_HEIGHT);
  std::vector<uint32_t> frame(last.size());
  pc::vgaComposeFrame(last.data());
  for (auto _ : state) {
    pc::vgaComposeFrame(frame.data());
    benchmark::DoNotOptimize(frame == last);
  }
  pc::shutdownMachine();
}
BENCHMARK(BM_ComposeAndCompare)->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One iteration is half a second of a real-time program polling for a key that never comes;
// the counter is the share of one CPU the process used meanwhile.
void idleLoop(benchmark::State& state) {
  startScreen();
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double cpuBefore = processCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500))
      if (keyAvailable()) readKey();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += processCpuSeconds() - cpuBefore;
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}

void BM_IdleHeadless(benchmark::State& state) {
  pc::buildMachine(benchConfig(pc::TimeMode::Real));
  idleLoop(state);
  pc::shutdownMachine();
}
BENCHMARK(BM_IdleHeadless)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no DISPLAY for a window");
    for (auto _ : state) {
    }
    return;
  }
  pc::MachineConfig config = benchConfig(pc::TimeMode::Real);
  config.headless = false;
  pc::buildMachine(config);
  host::Options options;
  options.machine = config;
  std::string frontendError;
  const pc::Frontend* frontend = host::openFrontend(options, frontendError);
  pc::setFrontend(frontend);
  idleLoop(state);
  host::closeFrontend();
  pc::setFrontend(nullptr);
  pc::shutdownMachine();
}
BENCHMARK(BM_IdleWindow)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
