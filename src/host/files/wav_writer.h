// SPDX-License-Identifier: GPL-2.0-or-later
// `--record FILE.wav`: everything the machine's mixer makes, as 16-bit stereo PCM at the output
// rate, frame n at machine time n / rate.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Opens the file and hands it every frame the mixer finishes from now on, at the mixer's rate; the machine's
// shutdown renders up to the end and completes the header. False, with a message in `error`,
// when the file cannot be created. Call after pc::buildMachine.
bool startRecording(const std::string& path, std::string& error);

// Frames written so far by the running recording (0 when there is none).
uint64_t recordedFrames();

// True once a write, flush or close of the recording has failed: said on stderr with the host's
// reason, and a run that is still going ends with EXIT_USAGE at its next safe point.
bool recordingFailed();

} // namespace host
