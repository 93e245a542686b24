// SPDX-License-Identifier: GPL-2.0-or-later
// MIDI bytes as they leave a port, turned into whole messages: running status, realtime bytes
// (F8h-FFh) taken out wherever they fall, SysEx collected up to its F7h. What cannot be part of a
// message (a data byte with no status, a message cut short by the next status byte, a stray F7h,
// a SysEx too long to hold) is dropped without disturbing what follows.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// The longest SysEx kept, F0h and F7h included; a longer one is dropped whole.
constexpr size_t MIDI_MAX_SYSEX_BYTES = 4096;

struct MidiMessage {
  // A channel, system common or realtime message: `length` bytes (1 to 3) in `bytes`, the status
  // first. A SysEx: `length` is 0 and `sysex` holds it from F0h to F7h, until the next byte.
  uint8_t bytes[3] = {0, 0, 0};
  uint8_t length = 0;
  const uint8_t* sysex = nullptr;
  size_t sysexLength = 0;

  uint8_t status() const { return sysex ? 0xF0 : bytes[0]; }
};

struct MidiParser {
  // The status the next data bytes belong to: a channel status stays for the messages that follow
  // it (running status); 0 for none.
  uint8_t status = 0;
  uint8_t data[2] = {0, 0};
  uint8_t dataCount = 0;
  bool inSysex = false;
  bool sysexTooLong = false;
  std::vector<uint8_t> sysex;
};

// One parser for each port of the MIDI cable (MPU-401, Sound Blaster, UltraSound): their streams
// interleave on the cable, each with its own running status.
using MidiPortParsers = std::array<MidiParser, 3>;

// Takes the next byte of the stream; true when it completes a message, which is put in `message`.
bool midiParse(MidiParser& parser, uint8_t byte, MidiMessage& message);

// How many data bytes follow `status` (80h-FEh); SysEx, whose length is open, counts 0.
int midiDataBytes(uint8_t status);

} // namespace host
