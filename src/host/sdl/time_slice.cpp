// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/sdl/time_slice.h"

#include <cstdint>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {

namespace {

// The first version of the kernel's struct sched_attr; glibc has no wrapper for the calls.
struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime_ns; // for the fair policies: the slice asked for, 0 for the default
  uint64_t deadline_ns;
  uint64_t period_ns;
};

// Long enough that the program thread's bursts of emulation are rarely cut, short enough that
// a wake never waits behind a whole default slice.
constexpr uint64_t SHORT_SLICE_NS = 1000000;

} // namespace

bool askShortTimeSlice(bool shortSlice) {
#if defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
  SchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return false;
  if (attr.policy != SCHED_OTHER && attr.policy != SCHED_BATCH) return true;
  attr.size = sizeof attr;
  attr.flags = 0;
  attr.runtime_ns = shortSlice ? SHORT_SLICE_NS : 0;
  attr.deadline_ns = attr.period_ns = 0;
  return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
#else
  (void)shortSlice;
  return false;
#endif
}

bool neverTakeTheWakersCore() {
  sched_param param{};
  return sched_setscheduler(0, SCHED_BATCH, &param) == 0;
}

} // namespace host
