// SPDX-License-Identifier: GPL-2.0-or-later
// The display's connection can break under any call into SDL's video, on either of the window's
// threads. SDL goes on with a broken connection after Xlib reports it, and crashes on what its
// next calls return; so Xlib's handler leaves the call under way on the thread that met the
// break, and nothing of SDL's video is called again.
#pragma once
#include <csetjmp>

namespace host {

// Whether the display is gone (the connection broke, or the server erred on the window).
bool displayLost();
// Marks it gone; true the first time.
bool markDisplayLost();
// A new window starts on a display that works.
void forgetLostDisplay();
// Called by Xlib's handler: leaves the guarded call this thread is in, if any.
void leaveLostDisplayCall();

struct LostDisplayExit {
  std::jmp_buf at;
  bool armed = false;
};
LostDisplayExit& lostDisplayExit(); // this thread's

// Runs one call into SDL's video so that a broken connection ends it at once. Nothing between
// here and Xlib owns anything that needs unwinding: the window's state is plain records, and a
// lock the caller holds is taken outside.
template <typename Call>
void leavingOnLostDisplay(Call call) {
  LostDisplayExit& exit = lostDisplayExit();
  if (setjmp(exit.at) != 0) {
    exit.armed = false;
    return;
  }
  exit.armed = true;
  call();
  exit.armed = false;
}

} // namespace host
