// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/note_interface.h"

#include "sound/fm_driver.h"
#include "sound/speaker_driver.h"

namespace {

constexpr uint8_t NOTE_OFF = 0x80;
constexpr uint8_t NOTE_ON = 0x90;
constexpr uint8_t CONTROL_CHANGE = 0xB0;
constexpr uint8_t PROGRAM_CHANGE = 0xC0;
constexpr uint8_t CHANNEL_PRESSURE = 0xD0;
constexpr uint8_t PITCH_BEND = 0xE0;
constexpr uint8_t END_OF_EXCLUSIVE = 0xF7;
constexpr uint8_t BANK_SELECT_MSB = 0;
constexpr uint8_t BANK_SELECT_LSB = 32;

bool isMidiPort(OutputDevice device) { return device >= DEVICE_MPU401 && device <= DEVICE_GUS_MIDI; }

void sendChannelMessage(OutputDevice device, uint8_t status, uint8_t channel, uint8_t data) {
  midiOutByte(device, static_cast<uint8_t>(status | (channel & 15)));
  midiOutByte(device, data & 127);
}

void sendChannelMessage(OutputDevice device, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2) {
  sendChannelMessage(device, status, channel, data1);
  midiOutByte(device, data2 & 127);
}

} // namespace

const char* const DEVICE_NAMES[DEVICE_COUNT] = {
    "Internal speaker", "MPU-401 MIDI Port", "SB MIDI Port",
    "GUS MIDI Port",    "SB/AdLib FM Synth", "GUS Wave Synth",
};

NoteDefaults noteDefaults = {DEVICE_SPEAKER, 0, 100};

NoteDrivers noteDrivers = {};

void setNoteDefaults(OutputDevice device, uint8_t channel, uint8_t velocity) {
  noteDefaults = NoteDefaults{device, channel, velocity};
}

void noteOn(OutputDevice device, uint8_t channel, uint8_t note, uint8_t velocity) {
  if (note > 127) return;
  if (device == USE_DEFAULT) device = noteDefaults.defaultDevice;
  if (channel == USE_DEFAULT) channel = noteDefaults.defaultChannel;
  if (velocity == USE_DEFAULT) velocity = noteDefaults.defaultVelocity;
  switch (device) {
  case DEVICE_SPEAKER: speakerNoteOn(note); break;
  case DEVICE_MPU401:
  case DEVICE_SB_MIDI:
  case DEVICE_GUS_MIDI: sendChannelMessage(device, NOTE_ON, channel, note, velocity); break;
  case DEVICE_FM: fmNoteOn(channel, note, velocity); break;
  case DEVICE_GUS_WAVE:
    if (noteDrivers.waveNoteOn) noteDrivers.waveNoteOn(channel, note, velocity);
    break;
  default: break;
  }
  // Remembered even for a device number that served nothing.
  noteDefaults = NoteDefaults{device, channel, velocity};
}

void noteOff(OutputDevice device, uint8_t channel, uint8_t note, uint8_t velocity) {
  if (device == USE_DEFAULT) device = noteDefaults.defaultDevice;
  if (channel == USE_DEFAULT) channel = noteDefaults.defaultChannel;
  switch (device) {
  case DEVICE_SPEAKER: speakerNoteOff(); break;
  case DEVICE_MPU401:
  case DEVICE_SB_MIDI:
  case DEVICE_GUS_MIDI: sendChannelMessage(device, NOTE_OFF, channel, note, velocity); break;
  case DEVICE_FM: fmNoteOff(channel, note); break;
  case DEVICE_GUS_WAVE:
    if (noteDrivers.waveNoteOff) noteDrivers.waveNoteOff(channel, note);
    break;
  default: break;
  }
  noteDefaults.defaultDevice = device;
  noteDefaults.defaultChannel = channel;
}

void controlChange(OutputDevice device, uint8_t channel, uint8_t controller, uint8_t value) {
  if (isMidiPort(device)) sendChannelMessage(device, CONTROL_CHANGE, channel, controller, value);
}

void selectBank(OutputDevice device, uint8_t channel, uint8_t bank) {
  // The bank number travels as the LSB; the MSB is always 0.
  controlChange(device, channel, BANK_SELECT_MSB, 0);
  controlChange(device, channel, BANK_SELECT_LSB, bank);
}

void programChange(OutputDevice device, uint8_t channel, uint8_t program) {
  if (isMidiPort(device)) {
    sendChannelMessage(device, PROGRAM_CHANGE, channel, program);
  } else if (device == DEVICE_FM) {
    fmProgramChange(channel, program);
  } else if (device == DEVICE_GUS_WAVE) {
    if (noteDrivers.waveProgramChange) noteDrivers.waveProgramChange(channel, program);
  }
}

void pitchBend(OutputDevice device, uint8_t channel, int16_t value) {
  if (!isMidiPort(device)) return;
  // Clamped, so that a value just past either end does not wrap round to the other end.
  int v = value < -8192 ? 0 : value > 8191 ? 16383 : value + 8192;
  sendChannelMessage(device, PITCH_BEND, channel, static_cast<uint8_t>(v & 127),
                     static_cast<uint8_t>((v >> 7) & 127));
}

void channelPressure(OutputDevice device, uint8_t channel, uint8_t value) {
  if (isMidiPort(device)) sendChannelMessage(device, CHANNEL_PRESSURE, channel, value);
}

void sendSysEx(OutputDevice device, const uint8_t* bytes, size_t length) {
  if (bytes == nullptr) return;
  if (length > MAX_SYSEX_BYTES) length = MAX_SYSEX_BYTES;
  for (size_t i = 0; i < length; ++i) {
    midiOutByte(device, bytes[i]);
    if (bytes[i] == END_OF_EXCLUSIVE) break;
  }
}

void allNotesOff() {
  for (OutputDevice device = 0; device < DEVICE_COUNT; ++device) {
    if (!deviceAvailable[device]) continue;
    for (uint8_t channel = 0; channel < 16; ++channel) {
      for (uint8_t note = 0; note < 128; ++note) noteOff(device, channel, note, 0);
    }
    // A note started twice without a note-off between holds a chip channel no note-off names.
    if (device == DEVICE_FM) fmAllVoicesOff();
  }
}

void midiOutByte(OutputDevice device, uint8_t byte) {
  if (!isMidiPort(device) || !deviceAvailable[device]) return;
  if (noteDrivers.midiPortWrite[device]) noteDrivers.midiPortWrite[device](byte);
}
