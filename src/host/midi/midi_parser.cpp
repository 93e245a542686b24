// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/midi/midi_parser.h"

namespace host {

namespace {

constexpr uint8_t SYSEX_START = 0xF0;
constexpr uint8_t SYSEX_END = 0xF7;
constexpr uint8_t FIRST_REALTIME = 0xF8;

bool single(MidiMessage& message, uint8_t status) {
  message = MidiMessage{};
  message.bytes[0] = status;
  message.length = 1;
  return true;
}

bool finish(MidiParser& p, MidiMessage& message) {
  message = MidiMessage{};
  message.bytes[0] = p.status;
  message.bytes[1] = p.data[0];
  message.bytes[2] = p.data[1];
  message.length = static_cast<uint8_t>(1 + p.dataCount);
  p.dataCount = 0;
  // A channel message's status stays for the data bytes that follow; a system common one's does not.
  if (p.status >= 0xF0) p.status = 0;
  return true;
}

} // namespace

int midiDataBytes(uint8_t status) {
  if (status < 0xF0) {
    uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
  }
  switch (status) {
  case 0xF1: // time code quarter frame
  case 0xF3: // song select
    return 1;
  case 0xF2: // song position
    return 2;
  default: return 0;
  }
}

namespace {

// A status byte (80h-F7h): it ends any SysEx and starts a message, or is one.
bool parseStatus(MidiParser& p, uint8_t byte, MidiMessage& message) {
  bool endsSysex = p.inSysex && byte == SYSEX_END && !p.sysexTooLong;
  // Any status byte ends a SysEx; only F7h ends it whole, so anything else drops it.
  p.inSysex = false;
  p.dataCount = 0;
  if (endsSysex) {
    p.sysex.push_back(byte);
    message = MidiMessage{};
    message.sysex = p.sysex.data();
    message.sysexLength = p.sysex.size();
    return true;
  }
  if (byte == SYSEX_START) {
    p.inSysex = true;
    p.sysexTooLong = false;
    p.sysex.clear();
    p.sysex.push_back(byte);
    p.status = 0;
    return false;
  }
  // A stray F7h is a system common byte like the rest: it cancels running status.
  p.status = byte == SYSEX_END ? 0 : byte;
  if (byte < 0xF0 || byte == SYSEX_END) return false;
  // The undefined F4h and F5h are dropped; tune request F6h stands alone.
  if (midiDataBytes(byte) == 0) {
    if (byte == 0xF4 || byte == 0xF5) {
      p.status = 0;
      return false;
    }
    return finish(p, message);
  }
  return false;
}

// A data byte (00h-7Fh): part of a SysEx, or of the message its status began.
bool parseData(MidiParser& p, uint8_t byte, MidiMessage& message) {
  if (p.inSysex) {
    if (p.sysex.size() + 1 < MIDI_MAX_SYSEX_BYTES) {
      p.sysex.push_back(byte);
    } else {
      p.sysexTooLong = true;
    }
    return false;
  }
  if (p.status == 0) return false; // no status to belong to
  p.data[p.dataCount++] = byte;
  if (p.dataCount < midiDataBytes(p.status)) return false;
  return finish(p, message);
}

} // namespace

bool midiParse(MidiParser& p, uint8_t byte, MidiMessage& message) {
  // Realtime bytes may come between any two bytes, even inside a SysEx, and change nothing.
  if (byte >= FIRST_REALTIME) return single(message, byte);
  return byte & 0x80 ? parseStatus(p, byte, message) : parseData(p, byte, message);
}

} // namespace host
