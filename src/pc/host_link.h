// SPDX-License-Identifier: GPL-2.0-or-later
// The one door from the emulated PC to the host: a front end is a record of functions (SDL window,
// headless), chosen by the host when it builds the machine. The null front end does nothing.
#pragma once
#include <cstdint>

#include "pc/cpu/clock.h"

namespace pc {

struct Frontend {
  const char* name;
  // Take host events (keys, mouse, window close) into the machine. Called at safe points, at most
  // once per millisecond of host time.
  void (*pollEvents)();
  // Real time only: sleep until a host event arrives or `max_ns` has passed.
  void (*idleWait)(TimeNs max_ns);
  // A new frame is due (vertical retrace); the front end composes and shows it when it wants.
  void (*frameDue)();
};

extern const Frontend NULL_FRONTEND;

void setFrontend(const Frontend* frontend);
const Frontend& frontend();

void hostIdleWait(TimeNs max_ns);

} // namespace pc
