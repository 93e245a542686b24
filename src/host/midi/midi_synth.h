// SPDX-License-Identifier: GPL-2.0-or-later
// `--midi synth[=SF2]`: the built-in GM synthesizer. FluidSynth runs inside the process at the
// mixer's rate, with no audio driver and no threads of its own, and is one more sound source of
// the machine's mix: every MIDI message is played at the frame of the machine time it left its
// port, so the window, --record and virtual time hear the same thing on every run.
#pragma once
#include <string>

namespace host {

// The GM soundfont taken when none is named: Debian's default-GM.sf2, the alternatives link
// to the largest GM soundfont installed (FluidR3_GM when there, else TimGM6mb), or TimGM6mb
// itself when the link is missing.
std::string defaultSoundfontPath();

// After pc::buildMachine: a fresh synthesizer with `soundfontPath` (empty: the default), added
// to the mixer and plugged into the MIDI cable; the soundfont is checked now and loaded at the
// first note. False with a one-line reason in `error` when it cannot start; the MIDI ports then
// work on, their bytes going to the other sinks.
bool startMidiSynth(const std::string& soundfontPath, std::string& error);

// Unplugs and frees the synthesizer (the next buildMachine drops it from the mixer).
void stopMidiSynth();

// Whether a synthesizer is running, and the soundfont it plays.
bool midiSynthRunning();
const std::string& midiSynthSoundfont();

// The voices FluidSynth holds, sounding or ringing out; 0 when none runs.
int midiSynthVoices();

} // namespace host
