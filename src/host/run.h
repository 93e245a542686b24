// SPDX-License-Identifier: GPL-2.0-or-later
// The host's whole run: options, drive C:, the machine, the program, the exit status.
#pragma once

namespace host {
int runHost(int argc, char** argv);
}
