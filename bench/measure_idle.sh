#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# What an idle Vantor costs on this host: the program is started in real time on a fresh drive C:,
# left 3 s to reach its main screen, and then watched for 10 s while it waits for the user -
# first headless, then in a window on a virtual X display (xvfb-run). For each run it prints the
# share of one core the process used (utime + stime from /proc/PID/stat, and the scheduler's
# nanosecond count of all its threads), its peak memory (VmHWM) and the wall time from its start
# to the main screen's first frame (VANTOR_TRACE_STARTUP=1), and the CPU of the first 3 s (start-up and
# the fade-in). Then the CPU and peak memory of a whole headless run from start to quit, the
# script quitting half a second after the start, once the main screen is up.
#
# Usage: bench/measure_idle.sh [path/to/vantor [host options...]]
#   (default: build/vantor; nothing is built; the host options go to every run, e.g.
#   --midi synth=/usr/share/sounds/sf2/FluidR3_GM.sf2)
# The runs keep the synthesizer's levels in a cache folder of their own (XDG_CACHE_HOME).
set -eu

SETTLE_S=3
SAMPLE_S=10

here=$(cd "$(dirname "$0")" && pwd)

# utime + stime in clock ticks; the fields after the command name, which may hold spaces.
cpuTicks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }

# Nanoseconds on a CPU, summed over the process's threads.
cpuNs() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }

# One run: $1 the label, the rest host options.
measure() {
  label=$1
  shift
  drive=$(mktemp -d)
  VANTOR_TRACE_STARTUP=1 XDG_CACHE_HOME="$drive/cache" "$exe" --drive "C=$drive" --install "$@" >"$drive/stdout" 2>"$drive/stderr" &
  pid=$!
  sleep "$SETTLE_S"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$label: vantor ended before the measurement:" >&2
    cat "$drive/stderr" >&2
    rm -rf "$drive"
    return 1
  fi
  ticks0=$(cpuTicks "$pid")
  ns0=$(cpuNs "$pid")
  awk -v label="$label" -v ns="$ns0" -v s="$SETTLE_S" 'BEGIN {
      printf "%s: CPU in the first %d s (start-up and the fade-in): %.0f ms\n", label, s, ns / 1e6 }'
  wall0=$(date +%s%N)
  sleep "$SAMPLE_S"
  ticks1=$(cpuTicks "$pid")
  ns1=$(cpuNs "$pid")
  wall1=$(date +%s%N)
  hwm=$(awk '/^VmHWM:/ { print $2 " " $3 }' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true

  hz=$(getconf CLK_TCK)
  awk -v label="$label" -v t="$((ticks1 - ticks0))" -v hz="$hz" -v ns="$((ns1 - ns0))" \
    -v wall="$((wall1 - wall0))" -v hwm="$hwm" 'BEGIN {
      printf "%s: idle CPU %.2f %% of one core (utime+stime: %d ticks of %d ms; scheduler: %.3f %%), VmHWM %s\n",
        label, 100 * t / hz * 1e9 / wall, t, 1000 / hz, 100 * ns / wall, hwm
    }'
  first=$(sed -n 's/^first main-screen frame at \([0-9]*\) ms$/\1/p' "$drive/stderr")
  if [ -n "$first" ]; then
    echo "$label: first main-screen frame at $first ms after start"
  else
    echo "$label: no main-screen frame seen"
  fi
  if grep -q "no sound" "$drive/stderr"; then echo "$label: no audio device (the mixer's long period applies)"; fi
  if grep -q "no display" "$drive/stderr"; then echo "$label: the window could not open: $(cat "$drive/stderr")"; fi
  rm -rf "$drive"
}

# Start to quit: the CPU of all the process's threads and its peak memory, as the kernel counts
# them for a child that has ended (wait4).
startToQuit() {
  drive=$(mktemp -d)
  printf 'wait 500ms\nquit\n' >"$drive/quit.txt"
  XDG_CACHE_HOME="$drive/cache" python3 -c '
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
print("headless: start to quit: CPU %.0f ms (user %.0f, system %.0f), peak memory %d kB, exit %d" % (
    (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_utime * 1000, usage.ru_stime * 1000, usage.ru_maxrss,
    os.waitstatus_to_exitcode(status)))' "$exe" --headless --drive "C=$drive" --install --script "$drive/quit.txt" "$@"
  rm -rf "$drive"
}

if [ "${1:-}" = "--in-window" ]; then
  exe=$2
  shift 2
  measure window "$@"
  exit
fi

exe=${1:-$here/../build/vantor}
[ $# -gt 0 ] && shift
if [ ! -x "$exe" ]; then
  echo "measure_idle.sh: no program at $exe (build it first, or give its path)" >&2
  exit 2
fi
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

measure headless --headless "$@"
startToQuit "$@"
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a sh "$here/measure_idle.sh" --in-window "$exe" "$@"
else
  echo "window: skipped (xvfb-run is in Debian's xvfb package)"
fi
