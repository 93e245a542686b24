// SPDX-License-Identifier: GPL-2.0-or-later
// The host's commands over the training journal of drive C: the report (--stats) and the replay
// of a training's questions (--replay-seed).
#pragma once
#include <string>

#include "host/options.h"

namespace host {

// Prints the summary of DIR/VANTOR/JOURNAL.TXT and writes the page when one was named. The exit
// status: 0, 1 when there is no journal, 2 when the drive or the page cannot be used.
int runStatsCommand(const Options& options, const std::string& driveC);

// Turns --replay-seed (a seed, or a session id looked up in the journal) into the program words
// `seed N`. False with a message when it is neither.
bool addReplaySeed(Options& options, const std::string& driveC, std::string& error);

} // namespace host
