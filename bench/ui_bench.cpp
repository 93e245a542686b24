// SPDX-License-Identifier: GPL-2.0-or-later
// The toolkit's redraws that a user waits on: a list moving on an arrow key, and a large popup
// window opening and closing. Each reports the host time and, as a counter, the machine time the
// emulated PC spends (virtual time: the cost of the port and display memory accesses).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

#include "bench_screen.h"
#include "graphics/vga_draw.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "pc/bios/bios_keyboard.h"
#include "pc/cpu/clock.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "ui/list_box.h"
#include "ui/popup.h"

namespace {

// A fresh PC in mode 12h with the pointer shown, as the dialogs have it.
void buildScreen() {
  pc::MachineConfig config;
  config.timeMode = pc::TimeMode::Virtual;
  config.headless = true;
  pc::buildMachine(config);
  bench::prepareScreen();
}

void BM_ListRedrawOnArrowKey(benchmark::State& state) {
  buildScreen();
  // The Load dialog's file list: 7 rows of 12 characters over 40 names.
  static char names[40][16];
  for (int i = 0; i < 40; ++i) std::snprintf(names[i], sizeof names[i], "FILE%04d.CRD", i);
  ListBox list;
  initListBox(list, 200, 150, 12, 7, names[0], 40, 16, 0);
  pc::KeyCode down, up;
  pc::keyCodeForName("Down", down);
  pc::keyCodeForName("Up", up);
  bool goingDown = true;
  pc::TimeNs machineStart = pc::machineTime();
  for (auto _ : state) {
    if (list.selected == 0) goingDown = true;
    if (list.selected == list.count - 1) goingDown = false;
    pc::pushKey(goingDown ? down : up);
    readKey();
    benchmark::DoNotOptimize(listKey(list));
  }
  double machineUs = static_cast<double>(pc::machineTime() - machineStart) / pc::NS_PER_US;
  state.counters["machine_us"] =
      benchmark::Counter(machineUs, benchmark::Counter::kAvgIterations);
  pc::shutdownMachine();
}
BENCHMARK(BM_ListRedrawOnArrowKey);

void BM_Popup256RowsOpenAndClose(benchmark::State& state) {
  buildScreen();
  pc::TimeNs machineStart = pc::machineTime();
  for (auto _ : state) {
    PopupWindow window;
    openPopup(window, 160, 135, 480, 390);
    if (window.buffer.isNull()) {
      state.SkipWithError("no DOS memory for the popup");
      break;
    }
    closePopup(window);
  }
  double machineUs = static_cast<double>(pc::machineTime() - machineStart) / pc::NS_PER_US;
  state.counters["machine_us"] =
      benchmark::Counter(machineUs, benchmark::Counter::kAvgIterations);
  pc::shutdownMachine();
}
BENCHMARK(BM_Popup256RowsOpenAndClose);

} // namespace
