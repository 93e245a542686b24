// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/mpu401_input.h"

#include "pc/pc.h"
#include "sound/card_ports.h"
#include "sound/mpu401_driver.h"

namespace {

constexpr uint8_t NOTE_OFF = 0x80;
constexpr uint8_t NOTE_ON = 0x90;
// Enough for every key of two hands pressed and let go before the program looks.
constexpr uint8_t KEY_EVENTS = 64;

struct MpuInput {
  bool open;
  uint8_t status;    // the running status, 0 when none (after a system message)
  uint8_t data[2];
  uint8_t dataCount;
  MidiKeyEvent events[KEY_EVENTS];
  uint8_t first, count;
};

MpuInput input;

// The number of data bytes a channel message of this status takes.
uint8_t dataBytes(uint8_t status) {
  uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

void addEvent(bool down, uint8_t note, uint8_t velocity) {
  // A key that finds no room is lost, as a byte is on a full port.
  if (input.count == KEY_EVENTS) return;
  input.events[(input.first + input.count++) % KEY_EVENTS] = MidiKeyEvent{down, note, velocity};
}

void takeByte(uint8_t byte) {
  if (byte >= 0xF8) return; // real-time messages may come between any two bytes
  if (byte & 0x80) {
    // A system message ends the running status; a channel message starts one.
    input.status = byte < 0xF0 ? byte : 0;
    input.dataCount = 0;
    return;
  }
  if (input.status == 0) return;
  input.data[input.dataCount++] = byte;
  if (input.dataCount < dataBytes(input.status)) return;
  input.dataCount = 0;
  uint8_t kind = input.status & 0xF0;
  if (kind == NOTE_ON && input.data[1] > 0) addEvent(true, input.data[0], input.data[1]);
  else if (kind == NOTE_ON || kind == NOTE_OFF) addEvent(false, input.data[0], 0);
}

} // namespace

void mpuInputOpen() {
  input = MpuInput{};
  input.open = true;
  // What was played before the question was asked is no answer to it.
  for (uint32_t i = 0; i < MPU_POLL_LIMIT && !(inPort8(static_cast<uint16_t>(mpuPort + 1)) & MPU_NOTHING_WAITS); ++i)
    inPort8(mpuPort);
}

void mpuInputClose() { input.open = false; }

bool mpuInputIsOpen() { return input.open; }

void mpuInputTake() {
  for (uint32_t i = 0; i < MPU_POLL_LIMIT && !(inPort8(static_cast<uint16_t>(mpuPort + 1)) & MPU_NOTHING_WAITS); ++i)
    takeByte(inPort8(mpuPort));
}

bool mpuInputKey(MidiKeyEvent& event) {
  if (!input.open) return false;
  mpuInputTake();
  if (input.count == 0) return false;
  event = input.events[input.first];
  input.first = static_cast<uint8_t>((input.first + 1) % KEY_EVENTS);
  --input.count;
  return true;
}
