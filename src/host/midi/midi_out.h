// SPDX-License-Identifier: GPL-2.0-or-later
// `--midi out[=PORT]` and `--list-midi`: the MIDI cable's bytes on a host MIDI output port of the
// ALSA sequencer or a JACK server, through RtMidi, each message sent the moment its last byte
// leaves the emulated port (in virtual time: as it comes). A port that cannot be opened or that
// goes away is said once on stderr, and MIDI goes nowhere from then on; nothing here waits on the
// host.
#pragma once
#include <string>
#include <vector>

namespace host {

// The host's MIDI output ports as RtMidi names them, ALSA's first ("CLIENT:PORT C:P") and then
// JACK's ("client:port"), each API in its own order. False with a reason when neither can be
// reached; `error` also names an API that cannot be reached beside one that can.
bool listMidiOutPorts(std::vector<std::string>& names, std::string& error);

// Which of `names` `port` means: a number is an index as --list-midi shows it, anything else the
// name that is all of it or else the first containing it (ignoring case); empty means the first
// port that is not ALSA's "Midi Through" (which leads nowhere by itself), or Midi Through when
// there is nothing else. -1: none.
int chooseMidiOutPort(const std::vector<std::string>& names, const std::string& port);

// After pc::buildMachine: opens the port and plugs it into the MIDI cable. False with a one-line
// reason in `error`; the MIDI ports then work on, their bytes going to the other sinks.
bool startMidiOut(const std::string& port, std::string& error);
void stopMidiOut();

// Whether a port is open and taking MIDI, and its name.
bool midiOutRunning();
const std::string& midiOutPortName();

// --list-midi: the ports on stdout, one "NUMBER: NAME" line each; a reason on stderr when there
// is no sequencer. Returns the exit status (0).
int printMidiOutPorts();

} // namespace host
