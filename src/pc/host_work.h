// SPDX-License-Identifier: GPL-2.0-or-later
// Host work that may take long (a disk's fsync, a large directory) runs on a helper thread in real
// time, while the program thread goes on rendering sound into the audio device's ring: the
// program sees one service call, as a DOS call on a PC, and the sound does not stall with it.
#pragma once
#include <functional>

namespace pc {

// Runs `work` and returns when it is done. The work touches host files only, never the machine.
void runHostWork(const std::function<void()>& work);

} // namespace pc
