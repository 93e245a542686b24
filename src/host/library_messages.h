// SPDX-License-Identifier: GPL-2.0-or-later
// The libraries beneath the host (ALSA's, which SDL's audio and RtMidi load, and JACK's) print
// their own diagnostics on stderr; the host says what matters in its own line instead.
#pragma once

namespace host {

// Silences ALSA's and JACK's messages for the whole process. Safe to call more than once.
void quietLibraryMessages();

} // namespace host
