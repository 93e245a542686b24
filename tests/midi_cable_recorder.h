// SPDX-License-Identifier: GPL-2.0-or-later
// What leaves the machine's MIDI ports: every byte the cable carries, with its port and time.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/sound/midi_cable.h"

namespace testing_pc {

struct CableByte {
  pc::MidiPort port;
  uint8_t byte;
  pc::TimeNs time_ns;
};

// Plugged into the cable by plug() until it goes; building a machine empties the cable, so plug
// it in after that.
struct CableRecorder {
  std::vector<CableByte> bytes;
  CableRecorder() = default;
  ~CableRecorder() { pc::midiCableRemoveSink(take, this); }
  void plug() { pc::midiCableAddSink(take, this); }
  CableRecorder(const CableRecorder&) = delete;
  CableRecorder& operator=(const CableRecorder&) = delete;
  std::vector<uint8_t> values() const {
    std::vector<uint8_t> out;
    for (const CableByte& b : bytes) out.push_back(b.byte);
    return out;
  }

private:
  static void take(void* self, pc::MidiPort port, uint8_t byte, pc::TimeNs time_ns) {
    static_cast<CableRecorder*>(self)->bytes.push_back({port, byte, time_ns});
  }
};

} // namespace testing_pc
