// SPDX-License-Identifier: GPL-2.0-or-later
// What the screen costs on the host: composing one frame for the window, and the primitives the
// dialogs lean on most. Virtual time, so the machine's own charges do not sleep.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "graphics/text.h"
#include "graphics/vga_draw.h"
#include "machine/mouse.h"
#include "pc/machine.h"
#include "pc/vga/vga.h"

namespace {

uint8_t g_font[4096];

void startGraphics() {
  pc::MachineConfig config;
  config.timeMode = pc::TimeMode::Virtual;
  config.headless = true;
  pc::buildMachine(config);
  mouse = MouseState{};
  for (int i = 0; i < 4096; ++i) g_font[i] = static_cast<uint8_t>(i * 37 + 11);
  initGraphics(g_font);
  for (uint16_t row = 0; row < 480; row += 8)
    fillRect(0, row, 639, static_cast<uint16_t>(row + 7), static_cast<uint8_t>(row / 8 % 16));
}

void BM_ComposeFrame(benchmark::State& state) {
  startGraphics();
  std::vector<uint32_t> frame(pc::VGA_FRAME_WIDTH * pc::VGA_FRAME_HEIGHT);
  for (auto _ : state) {
    pc::vgaComposeFrame(frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  pc::shutdownMachine();
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

void BM_FillRectWholeScreen(benchmark::State& state) {
  startGraphics();
  uint8_t colour = 0;
  for (auto _ : state) fillRect(0, 0, 639, 479, colour++ & 0x0F);
  pc::shutdownMachine();
}
BENCHMARK(BM_FillRectWholeScreen)->Unit(benchmark::kMicrosecond);

void BM_DrawText80Characters(benchmark::State& state) {
  startGraphics();
  char text[81];
  for (int i = 0; i < 80; ++i) text[i] = static_cast<char>('A' + i % 26);
  text[80] = 0;
  for (auto _ : state) drawText(0, 200, 15, 1, text);
  pc::shutdownMachine();
}
BENCHMARK(BM_DrawText80Characters)->Unit(benchmark::kMicrosecond);

void BM_SaveAndRestore256Rows(benchmark::State& state) {
  startGraphics();
  constexpr uint8_t WIDTH_BYTES = 40;
  std::vector<uint8_t> buffer(4 * WIDTH_BYTES * 256);
  for (auto _ : state) {
    saveImage(buffer.data(), 160, 100, WIDTH_BYTES, 0);
    restoreImage(buffer.data(), 160, 100, WIDTH_BYTES, 0);
  }
  pc::shutdownMachine();
}
BENCHMARK(BM_SaveAndRestore256Rows)->Unit(benchmark::kMicrosecond);

} // namespace
