// SPDX-License-Identifier: GPL-2.0-or-later
// How long the program takes to put its main screen up: with VANTOR_TRACE_STARTUP=1 the host
// writes one line "first main-screen frame at N ms" on stderr, N counted from the host's start.
//
// The main screen is built while the palette is all black and then faded in, so its first frame
// is the first one, in graphics mode 12h and after the DAC was seen all black there, that shows a
// pixel which is not black: the fade's first visible step.
#pragma once
#include <cstdio>

namespace host {

// Called after the machine is built: starts watching when the environment asks for it.
void traceStartupWhenAsked();

// Watches the machine just built and writes the line to `out` once the frame is there.
void watchStartup(std::FILE* out);

} // namespace host
