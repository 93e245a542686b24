// SPDX-License-Identifier: GPL-2.0-or-later
// The machine the benchmarks build: headless, in the time mode a benchmark measures.
#pragma once
#include "pc/machine.h"

namespace bench {

inline pc::MachineConfig benchConfig(pc::TimeMode mode = pc::TimeMode::Virtual) {
  pc::MachineConfig config;
  config.timeMode = mode;
  config.headless = true;
  return config;
}

} // namespace bench
