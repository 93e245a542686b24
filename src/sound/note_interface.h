// SPDX-License-Identifier: GPL-2.0-or-later
// The note interface: the one door through which the program makes sound. Callers speak MIDI —
// a device number, channel 0..15, note 0..127, velocity 0..127 — and each call is turned into what
// the chosen device needs: MIDI bytes, FM or wave-table voice control, or a speaker tone.
#pragma once
#include <cstddef>
#include <cstdint>

using OutputDevice = uint8_t;

constexpr OutputDevice DEVICE_SPEAKER = 0;
constexpr OutputDevice DEVICE_MPU401 = 1;
constexpr OutputDevice DEVICE_SB_MIDI = 2;
constexpr OutputDevice DEVICE_GUS_MIDI = 3;
constexpr OutputDevice DEVICE_FM = 4;
constexpr OutputDevice DEVICE_GUS_WAVE = 5;
constexpr int DEVICE_COUNT = 6;

// Stands for the remembered device, channel or velocity where an operation honours it.
constexpr uint8_t USE_DEFAULT = 0xFF;

// The longest system-exclusive message sendSysEx hands on, its closing F7h included.
constexpr size_t MAX_SYSEX_BYTES = 256;

// The names the output-device dialog shows, by device number.
extern const char* const DEVICE_NAMES[DEVICE_COUNT];

struct NoteDefaults {
  uint8_t defaultDevice;
  uint8_t defaultChannel;
  uint8_t defaultVelocity;
};
extern NoteDefaults noteDefaults;

// One flag per device, owned and filled by start-up; entry 0 (the speaker) is always 1.
extern uint8_t deviceAvailable[DEVICE_COUNT];

// The drivers reached through an entry here rather than by name: the byte writers of the three
// MIDI ports (indexed by device number, 1..3) and the wave-table synthesizer. Every entry starts
// empty, and what would go to an empty entry is dropped; start-up fills a card's entries once the
// card is set up (the UltraSound's through registerGusDrivers).
struct NoteDrivers {
  void (*midiPortWrite[DEVICE_COUNT])(uint8_t byte);
  void (*waveNoteOn)(uint8_t channel, uint8_t note, uint8_t velocity);
  void (*waveNoteOff)(uint8_t channel, uint8_t note);
  void (*waveProgramChange)(uint8_t channel, uint8_t program);
};
extern NoteDrivers noteDrivers;

void setNoteDefaults(OutputDevice device, uint8_t channel, uint8_t velocity);
void noteOn(OutputDevice device, uint8_t channel, uint8_t note, uint8_t velocity);
void noteOff(OutputDevice device, uint8_t channel, uint8_t note, uint8_t velocity);
void controlChange(OutputDevice device, uint8_t channel, uint8_t controller, uint8_t value);
void selectBank(OutputDevice device, uint8_t channel, uint8_t bank);
void programChange(OutputDevice device, uint8_t channel, uint8_t program);
// value in -8192..8191; a value beyond that range bends as far as the range goes.
void pitchBend(OutputDevice device, uint8_t channel, int16_t value);
void channelPressure(OutputDevice device, uint8_t channel, uint8_t value);
// Hands on `bytes` up to and including the first F7h, but never more than `length` bytes nor
// more than MAX_SYSEX_BYTES; the caller supplies the leading F0h.
void sendSysEx(OutputDevice device, const uint8_t* bytes, size_t length);
// Panic: a note-off for every note on every channel of every available device.
void allNotesOff();
void midiOutByte(OutputDevice device, uint8_t byte);
