// SPDX-License-Identifier: GPL-2.0-or-later
// `--midi-log FILE`: every byte that leaves any of the machine's MIDI ports, one line each,
// "MICROSECONDS PORT HEX": the machine time it left the port, mpu, sb or gus, and the byte as two
// hexadecimal digits.
#pragma once
#include <string>

namespace host {

// Creates the file and plugs the writer into the MIDI cable; the machine's shutdown flushes and
// closes it. False, with a message in `error`, when the file cannot be created. Call after
// pc::buildMachine.
bool startMidiLog(const std::string& path, std::string& error);

// True once a write, flush or close of the log has failed: said on stderr with the host's reason,
// and a run that is still going ends with EXIT_USAGE at its next safe point.
bool midiLogFailed();

} // namespace host
