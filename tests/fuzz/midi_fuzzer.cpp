// SPDX-License-Identifier: GPL-2.0-or-later
// MIDI bytes from the program's ports: the parser alone, checked message by message, and the same
// stream on the machine's cable into the built-in synthesizer, which renders what it was given.
// The first byte says how the stream is shared out among the three ports.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "host/midi/midi_parser.h"
#include "host/midi/midi_synth.h"
#include "host/sine_soundfont.h"
#include "pc/cpu/clock.h"
#include "pc/sound/midi_cable.h"
#include "pc/sound/mixer.h"

namespace {

void startSynth() {
  static bool started = false;
  if (started) return;
  const std::string soundfont = fuzzing::driveDirectory() + "/sine.sf2";
  testing_host::writeSineSoundfont(soundfont);
  std::string error;
  if (!host::startMidiSynth(soundfont, error)) {
    std::fprintf(stderr, "synthesizer: %s\n", error.c_str());
    std::abort();
  }
  started = true;
}

void checkMessage(const host::MidiMessage& m) {
  if (m.sysex) {
    if (m.sysexLength < 2 || m.sysexLength > host::MIDI_MAX_SYSEX_BYTES || m.sysex[0] != 0xF0 ||
        m.sysex[m.sysexLength - 1] != 0xF7)
      std::abort();
    return;
  }
  if (m.length < 1 || m.length > 3 || m.bytes[0] < 0x80) std::abort();
  if (m.length != 1 + host::midiDataBytes(m.bytes[0])) std::abort();
  for (int i = 1; i < m.length; ++i)
    if (m.bytes[i] >= 0x80) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzzing::startMachine();
  startSynth();
  const int ports = data[0] % 3 + 1;
  host::MidiPortParsers parsers;
  pc::TimeNs time_ns = pc::machineTime();
  for (size_t i = 1; i < size; ++i) {
    const int port = static_cast<int>(i % ports);
    host::MidiMessage message;
    if (host::midiParse(parsers[port], data[i], message)) checkMessage(message);
    pc::midiCableSend(static_cast<pc::MidiPort>(port), data[i], time_ns);
    time_ns += pc::MIDI_BYTE_TIME_NS;
  }
  pc::advanceTo(time_ns + 5 * pc::NS_PER_MS);
  pc::mixerRenderToNow();
  return 0;
}
