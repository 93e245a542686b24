// SPDX-License-Identifier: GPL-2.0-or-later
// The machine the benchmarks build: headless, in the time mode a benchmark measures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pc/machine.h"
#include "pc/sound/mixer.h"

namespace bench {

inline pc::MachineConfig benchConfig(pc::TimeMode mode = pc::TimeMode::Virtual) {
  pc::MachineConfig config;
  config.timeMode = mode;
  config.headless = true;
  return config;
}

// A sink that takes the mixer's frames as a recording would, so every source renders as it does
// for a listener, and throws them away.
inline void takeFrames(void*, const int16_t*, size_t) {}
inline void listen() { pc::mixerAddSink(takeFrames, nullptr); }

} // namespace bench
