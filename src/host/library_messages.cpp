// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/library_messages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

namespace host {

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

} // namespace

void quietLibraryMessages() {
  // SDL opens ALSA through the same libasound the process links, so its handler is ours too.
  snd_lib_error_set_handler(quietAlsa);
  jack_set_error_function(quietJack);
  jack_set_info_function(quietJack);
}

} // namespace host
