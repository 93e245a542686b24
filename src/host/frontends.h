// SPDX-License-Identifier: GPL-2.0-or-later
// The host's front ends: the SDL window, or headless (the null front end) with --headless.
#pragma once
#include <string>

#include "host/options.h"
#include "pc/host_link.h"

namespace host {

// The front end the options ask for; null with the reason in `error` when the window cannot be
// opened (no display), for the caller to end the run with.
const pc::Frontend* openFrontend(const Options& options, std::string& error);
void closeFrontend();

} // namespace host
