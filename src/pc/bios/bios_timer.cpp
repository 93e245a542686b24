// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/bios/bios_timer.h"

#include <cstring>

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/pc.h"

namespace pc {

namespace {

constexpr uint32_t TICK_COUNT_ADDRESS = 0x46C;
constexpr uint32_t MIDNIGHT_FLAG_ADDRESS = 0x470;
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

void timerTick(Registers&) {
  uint32_t count = biosTickCount() + 1;
  if (count >= TICKS_PER_DAY) {
    count = 0;
    arena()[MIDNIGHT_FLAG_ADDRESS] = 1;
  }
  std::memcpy(arena() + TICK_COUNT_ADDRESS, &count, 4);
  outPort8(0x20, 0x20);
}

void ignoreInterrupt(Registers&) {
  // An unexpected line: acknowledge it at both controllers so it does not block the others.
  outPort8(0xA0, 0x20);
  outPort8(0x20, 0x20);
}

} // namespace

void biosTimerInit() {
  registerBuiltin(BuiltinRoutine::BiosTimerTick, timerTick);
  registerBuiltin(BuiltinRoutine::IgnoreInterrupt, ignoreInterrupt);
  setVector(0x08, Vector{nullptr, BuiltinRoutine::BiosTimerTick});
  for (uint8_t v = 0x09; v <= 0x0F; ++v) setVector(v, Vector{nullptr, BuiltinRoutine::IgnoreInterrupt});
  for (uint8_t v = 0x70; v <= 0x77; ++v) setVector(v, Vector{nullptr, BuiltinRoutine::IgnoreInterrupt});
}

uint32_t biosTickCount() {
  uint32_t count;
  std::memcpy(&count, arena() + TICK_COUNT_ADDRESS, 4);
  return count;
}

} // namespace pc
