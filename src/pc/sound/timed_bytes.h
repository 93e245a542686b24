// SPDX-License-Identifier: GPL-2.0-or-later
// The few bytes a port device has for the program (an acknowledge, a reset answer, a version),
// each readable from the machine time the device has it; the device works out from the stored
// times whether one waits when its status port is read.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/cpu/clock.h"

namespace pc {

template <size_t CAPACITY>
struct TimedBytes {
  struct Entry {
    uint8_t value;
    TimeNs ready_ns;
  };
  std::array<Entry, CAPACITY> entries{};
  size_t count = 0;
  // The data port keeps reading the last byte taken once nothing new is there.
  uint8_t lastTaken = 0xFF;

  bool waiting(TimeNs now) const { return count > 0 && entries[0].ready_ns <= now; }
  // A byte that finds no room is lost, as on the card.
  void add(uint8_t value, TimeNs ready_ns) {
    if (count < CAPACITY) entries[count++] = {value, ready_ns};
  }
  uint8_t take(TimeNs now) {
    if (!waiting(now)) return lastTaken;
    lastTaken = entries[0].value;
    for (size_t i = 1; i < count; ++i) entries[i - 1] = entries[i];
    --count;
    return lastTaken;
  }
  void clear() { count = 0; }
};

} // namespace pc
