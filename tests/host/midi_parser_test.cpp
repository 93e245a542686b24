// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "host/midi/midi_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every message the parser makes of `stream`, each as the bytes it stands for.
std::vector<Bytes> parseAll(const Bytes& stream) {
  host::MidiParser parser;
  std::vector<Bytes> messages;
  for (uint8_t byte : stream) {
    host::MidiMessage m;
    if (!host::midiParse(parser, byte, m)) continue;
    if (m.sysex) {
      messages.emplace_back(m.sysex, m.sysex + m.sysexLength);
    } else {
      messages.emplace_back(m.bytes, m.bytes + m.length);
    }
  }
  return messages;
}

struct ParseCase {
  const char* what;
  Bytes stream;
  std::vector<Bytes> messages;
};

TEST(MidiParser, TurnsStreamsIntoMessages) {
  const ParseCase cases[] = {
      {"note on and off", {0x90, 60, 100, 0x80, 60, 0}, {{0x90, 60, 100}, {0x80, 60, 0}}},
      {"running status", {0x91, 60, 100, 64, 100, 60, 0}, {{0x91, 60, 100}, {0x91, 64, 100}, {0x91, 60, 0}}},
      {"one data byte: program and pressure",
       {0xC0, 5, 6, 0xD3, 70},
       {{0xC0, 5}, {0xC0, 6}, {0xD3, 70}}},
      {"bank select as the note interface sends it",
       {0xB0, 0, 0, 0xB0, 32, 5, 0xC0, 40},
       {{0xB0, 0, 0}, {0xB0, 32, 5}, {0xC0, 40}}},
      {"pitch bend", {0xE2, 0x00, 0x40}, {{0xE2, 0x00, 0x40}}},
      {"realtime inside a message keeps it whole",
       {0x90, 0xF8, 60, 0xFE, 100, 64, 0xFA, 90},
       {{0xF8}, {0xFE}, {0x90, 60, 100}, {0xFA}, {0x90, 64, 90}}},
      {"data with no status is dropped", {60, 100, 0x90, 60, 100}, {{0x90, 60, 100}}},
      {"a message cut short by the next status is dropped", {0x90, 60, 0x80, 61, 0}, {{0x80, 61, 0}}},
      {"sysex collected to F7", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}},
      {"realtime inside sysex", {0xF0, 0x7E, 0xF8, 0x7F, 0xF7}, {{0xF8}, {0xF0, 0x7E, 0x7F, 0xF7}}},
      {"sysex cut short by a status byte is dropped and the status taken",
       {0xF0, 0x7E, 0x7F, 0x90, 60, 100},
       {{0x90, 60, 100}}},
      {"sysex ends running status", {0x90, 60, 100, 0xF0, 0x01, 0xF7, 62, 100}, {{0x90, 60, 100}, {0xF0, 0x01, 0xF7}}},
      {"stray F7 dropped, and it ends running status", {0x90, 60, 100, 0xF7, 62, 100}, {{0x90, 60, 100}}},
      {"system common messages, which end running status",
       {0x90, 60, 100, 0xF2, 1, 2, 0xF3, 4, 0xF6, 0xF1, 0x11, 61, 100},
       {{0x90, 60, 100}, {0xF2, 1, 2}, {0xF3, 4}, {0xF6}, {0xF1, 0x11}}},
      {"undefined F4 and F5 dropped with their data", {0xF4, 1, 0xF5, 2, 0xC1, 3}, {{0xC1, 3}}},
      {"undefined realtime F9 and FD pass", {0xF9, 0xFD, 0xFF}, {{0xF9}, {0xFD}, {0xFF}}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parseAll(c.stream), c.messages) << c.what;
}

TEST(MidiParser, DropsSysexTooLongToHoldAndGoesOn) {
  Bytes stream = {0xF0};
  stream.insert(stream.end(), host::MIDI_MAX_SYSEX_BYTES, 0x11);
  stream.insert(stream.end(), {0xF7, 0x90, 60, 100});
  EXPECT_EQ(parseAll(stream), (std::vector<Bytes>{{0x90, 60, 100}}));

  Bytes longest = {0xF0};
  longest.insert(longest.end(), host::MIDI_MAX_SYSEX_BYTES - 2, 0x22);
  longest.push_back(0xF7);
  std::vector<Bytes> kept = parseAll(longest);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], longest);
}

} // namespace
