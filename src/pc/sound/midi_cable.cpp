// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/sound/midi_cable.h"

#include <algorithm>
#include <vector>

namespace pc {

namespace {

struct Plug {
  MidiCableSink sink;
  void* data;
};

std::vector<Plug> g_plugs;

} // namespace

const char* midiPortName(MidiPort port) {
  switch (port) {
  case MidiPort::Mpu: return "mpu";
  case MidiPort::Sb: return "sb";
  case MidiPort::Gus: return "gus";
  }
  return "?";
}

void midiCableReset() { g_plugs.clear(); }

void midiCableSend(MidiPort port, uint8_t byte, TimeNs time_ns) {
  // Sinks run inside this call, in the order they were plugged in; one that adds or removes a sink
  // here would invalidate the loop.
  for (const Plug& plug : g_plugs) plug.sink(plug.data, port, byte, time_ns);
}

void midiCableAddSink(MidiCableSink sink, void* data) { g_plugs.push_back({sink, data}); }

void midiCableRemoveSink(MidiCableSink sink, void* data) {
  // Function and data must both match, so one callback can serve several owners; a pair added
  // twice goes entirely.
  std::erase_if(g_plugs, [&](const Plug& p) { return p.sink == sink && p.data == data; });
}

} // namespace pc
