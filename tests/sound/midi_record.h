// SPDX-License-Identifier: GPL-2.0-or-later
// MIDI bytes as the note interface hands them to the port drivers, each with the device it went to.
#pragma once
#include <cstdint>
#include <vector>

#include "sound/note_interface.h"

namespace testing_sound {

struct MidiByte {
  OutputDevice device;
  uint8_t byte;
  bool operator==(const MidiByte&) const = default;
};
inline std::vector<MidiByte> g_midi;

// A port driver for device D that only records.
template <OutputDevice D>
void recordMidi(uint8_t byte) {
  g_midi.push_back({D, byte});
}

} // namespace testing_sound
