// SPDX-License-Identifier: GPL-2.0-or-later
// `--midi in[=PORT]`, the script's `midi-in` and the input half of `--list-midi`: what a host MIDI
// input port of the ALSA sequencer or a JACK server takes in (through RtMidi) arrives at the
// emulated MPU-401's MIDI IN, byte by byte at the cable's pace, on the program's thread. A port
// that cannot be opened or that goes away is said once on stderr, and nothing more comes in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The host's MIDI input ports as RtMidi names them, ALSA's first and then JACK's, numbered in one
// list as the outputs are. False with a reason when neither API can be reached.
bool listMidiInPorts(std::vector<std::string>& names, std::string& error);

// After pc::buildMachine: opens the port (chosen as an output port is) and takes what it receives
// into the machine. False with a one-line reason in `error`.
bool startMidiIn(const std::string& port, std::string& error);
void stopMidiIn();

// Whether a port is open and taking MIDI, and its name.
bool midiInRunning();
const std::string& midiInPortName();

// Bytes arriving at the host's MIDI input at this moment of machine time (a script's midi-in);
// called on the program's thread.
void midiInArrive(const uint8_t* bytes, size_t count);

// --list-midi: the output ports as "NUMBER: NAME", then the input ports as "in NUMBER: NAME";
// a reason on stderr when there is no sequencer. Returns the exit status (0).
int printMidiPorts();

} // namespace host
