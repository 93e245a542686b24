#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The sound as a desktop user hears it, quiet and with every core busy: runs the heard-sound test
# (the program in a window under Xvfb, a PulseAudio daemon of its own with a null sink whose
# monitor parec captures, compared with the virtual-time recording) RUNS times each way over
# intervals and a chord on all six devices, and prints its line for each run: the notes heard,
# the dropouts (runs of digital silence inside a note) and their length, the count the program
# said at exit, pitch against the recording and how far note-offs moved.
# Where SCHED_FIFO is allowed, bench/machine_pauses.py watches three CPUs through each run, and
# every dropout is shown beside the moment the whole machine stood still, if one came within
# 50 ms of it: on a virtual machine whose every core is busy the host may stop them all for
# several milliseconds, sound server included, and no priority inside it helps.
# Then key-to-sound at the sink (bench/key_to_sound.py), quiet and busy.
# Usage: bench/measure_dropouts.sh [BUILD_DIR] [RUNS] [PROGRAM]
#   PROGRAM: another build's vantor to measure with this build's test (default BUILD_DIR/vantor).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
program="${3:-$build/vantor}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
watch=1
python3 "$here/machine_pauses.py" 0.1 >/dev/null 2>&1 || { watch=0; echo "measure_dropouts: no SCHED_FIFO here, so the machine's own pauses go unwatched"; }
for load in none busy; do
  for ((i = 1; i <= runs; i++)); do
    if [ $watch = 1 ]; then python3 "$here/machine_pauses.py" 400 > "$work/pauses" & watcher=$!; fi
    VANTOR_HEARD_LOAD=$load VANTOR_HEARD_DEVICES=all VANTOR_HEARD_PROGRAM="$program" \
      "$build/vantor_tests" --gtest_filter='HeardSound.*' > "$work/run" 2>&1 || true
    if [ $watch = 1 ]; then kill "$watcher"; wait "$watcher" || true; fi
    grep -q '^heard:' "$work/run" || { echo "heard: run $i ($load) failed"; continue; }
    python3 - "$work/run" "$work/pauses" "$watch" <<'PY'
import re, sys
run, pauses, watch = open(sys.argv[1]).read().splitlines(), [], sys.argv[3] == "1"
if watch:
    for line in open(sys.argv[2]):
        m = re.match(r"pause at ([\d.]+) s, ([\d.]+) ms, cpus (\S+)", line)
        if m and "," in m.group(3): pauses.append((float(m.group(1)), float(m.group(2)) / 1000))
for line in run:
    if line.startswith("heard:"):
        print(line)
    m = re.search(r"dropout at .*, ([\d.]+) s on the clock\), ([\d.]+) ms", line)
    if m:
        t = float(m.group(1))
        near = [p for p in pauses if p[0] - 0.05 <= t <= p[0] + p[1] + 0.05]
        why = f"; the machine stood still {near[0][1] * 1000:.1f} ms at {near[0][0] - t:+.3f} s" if near else ""
        print(line + why)
if watch:
    print("  " + next((l for l in open(sys.argv[2]) if l.startswith("machine_pauses:")), "machine_pauses: no summary").strip())
PY
  done
done
for load in none busy; do
  python3 "$here/key_to_sound.py" "$program" "$load"
done
