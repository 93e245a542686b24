#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# kill -9 at KILLS random moments (default 1000) of a session that saves a chord library and the
# settings, on the program built in BUILD (default build): tools/kill_saves.sh [KILLS] [BUILD]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
VANTOR_KILLS="${1:-1000}" "$here/${2:-build}/vantor_tests" --gtest_filter='KillDuringSaves.*'
