// SPDX-License-Identifier: GPL-2.0-or-later
// The MIDI cable behind the machine's three MIDI ports (MPU-401, Sound Blaster, UltraSound): each
// port hands every byte it starts to send to the cable, stamped with the machine time it left the
// port, and the cable passes it to whatever the host plugged in (the built-in synthesizer, a real
// MIDI output, the --midi-log writer, a test's recorder), in the order the bytes left.
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"

namespace pc {

enum class MidiPort : uint8_t { Mpu, Sb, Gus };

// "mpu", "sb" or "gus": the port's name in the MIDI log.
const char* midiPortName(MidiPort port);

// Time on the cable at 31,250 baud: ten bits (start, eight data, stop) of 32 us each.
constexpr TimeNs MIDI_BYTE_TIME_NS = 320 * NS_PER_US;

// Called from buildMachine: a cable with nothing plugged in.
void midiCableReset();

// A port has started sending `byte` at machine time `time_ns`. Called only by the port devices.
void midiCableSend(MidiPort port, uint8_t byte, TimeNs time_ns);

// Something that takes the bytes. Several may be plugged in; each sees every byte once, in order.
using MidiCableSink = void (*)(void* data, MidiPort port, uint8_t byte, TimeNs time_ns);
void midiCableAddSink(MidiCableSink sink, void* data);
void midiCableRemoveSink(MidiCableSink sink, void* data);

} // namespace pc
