// SPDX-License-Identifier: GPL-2.0-or-later
// The host's audio device: in real time with a window, SDL plays the mixer's ring. Headless and
// virtual-time runs open none; a host without a usable device says so once and runs silently.
// A device lost while playing is said once and closed, and the machine runs on silently, paced by
// its clock; the default device is tried again every 2 s and its return said once.
#pragma once
#include <cstdint>

#include "host/options.h"

namespace host {

// True when a device is playing. Call after pc::buildMachine.
bool openAudio(const Options& options);
void closeAudio();

// The times sound broke since openAudio because the ring ran dry (said on stderr by closeAudio
// when there were any).
uint64_t audioDropouts();

// The device's buffer as SDL granted it, in frames (0 when no device is open).
int audioDeviceBuffer_frames();
// SDL's id of the open device, 0 when none is open.
uint32_t audioDeviceId();

// SDL_AUDIODEVICEREMOVED for output device `which`: if it is ours, sound stops here.
void audioDeviceRemoved(uint32_t which);
// Takes a device SDL has stopped as lost, and tries a lost one again. The machine's clock calls it
// every 500 ms while a device plays and every 2 s while it is lost.
void checkAudioDevice();

} // namespace host
