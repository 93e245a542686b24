#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The sound as a desktop user hears it, quiet and with every core busy: runs the heard-sound test
# (the program in a window under Xvfb, a PulseAudio daemon of its own with a null sink whose
# monitor parec captures, compared with the virtual-time recording) RUNS times each way over
# intervals and a chord on all six devices, and prints its line for each run: the notes heard,
# the dropouts (runs of digital silence inside a note) and their length, the count the program
# said at exit, pitch against the recording and how far note-offs moved.
# Then key-to-sound at the sink (bench/key_to_sound.py), quiet and busy.
# Usage: bench/measure_dropouts.sh [BUILD_DIR] [RUNS] [PROGRAM]
#   PROGRAM: another build's vantor to measure with this build's test (default BUILD_DIR/vantor).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
program="${3:-$build/vantor}"
for load in none busy; do
  for ((i = 1; i <= runs; i++)); do
    VANTOR_HEARD_LOAD=$load VANTOR_HEARD_DEVICES=all VANTOR_HEARD_PROGRAM="$program" \
      "$build/vantor_tests" --gtest_filter='HeardSound.*' 2>&1 | grep '^heard:' || echo "heard: run $i ($load) failed"
  done
done
for load in none busy; do
  python3 "$here/key_to_sound.py" "$program" "$load"
done
