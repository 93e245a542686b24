// SPDX-License-Identifier: GPL-2.0-or-later
// The host's audio device: in real time with a window, SDL plays the mixer's ring. Headless and
// virtual-time runs open none; a host without a usable device says so once and runs silently.
#pragma once
#include "host/options.h"

namespace host {

// True when a device is playing. Call after pc::buildMachine.
bool openAudio(const Options& options);
void closeAudio();

// The device's buffer as SDL granted it, in frames (0 when no device is open).
int audioDeviceBuffer_frames();

} // namespace host
