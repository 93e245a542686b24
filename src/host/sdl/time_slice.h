// SPDX-License-Identifier: GPL-2.0-or-later
// A thread that must run the moment it wakes. On a machine whose every core is busy, a woken
// thread at nice -10 still waits for the task on its core to use up its time slice, some 3 ms
// under Linux's EEVDF scheduler with many cores. From Linux 6.12 a thread may ask for a shorter
// slice, and a woken thread with a shorter slice than the running one takes the core at once.
// Any user may ask; older kernels accept the request and change nothing.
#pragma once

namespace host {

// Asks for the short slice for the calling thread (or gives it back), keeping its nice level;
// false where the system refuses. A thread under a real-time policy is left as it is.
bool askShortTimeSlice(bool shortSlice);

// Makes the calling thread one that never takes the core from the thread that wakes it
// (SCHED_BATCH, its nice level kept): it runs when that thread sleeps or its slice ends. The
// program thread wakes such helpers in the middle of its work; a woken helper that took its core
// left it waiting, on a busy machine, for the next timer tick (4 ms), which its sound has to
// cover. Any user may ask; false where the system refuses.
bool neverTakeTheWakersCore();

} // namespace host
