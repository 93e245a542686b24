#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and starts Vantor: ./run.sh [host options] [program words]
# What it is doing goes to stderr: the packages it installs, the configuring, the build's progress.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/build"
source "$here/tools/setup/packages.sh"
say() { echo "run.sh: $*" >&2; }

# shellcheck disable=SC2086
vantor_install_packages $VANTOR_BUILD_PACKAGES >&2

mkdir -p "$build"
log="$build/run.log"
say "configuring the build in $build"
# build/ is test.sh's too: a new one leaves out the tests and benchmarks (their packages may be
# missing), one that test.sh configured keeps them, and only the program is built here.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -f "$build/CMakeCache.txt" ] || flags+=(-DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF)
if ! cmake -S "$here" -B "$build" "${flags[@]}" >"$log" 2>&1; then
  cat "$log" >&2
  say "configuring failed (the whole output is in $log)"
  exit 1
fi

# The build's own lines go to the log; the terminal gets one line that counts up, or a line per
# tenth of the work when stderr is no terminal.
say "building vantor"
progress() {
  local last=-10 line percent
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ $line =~ ^\[\ *([0-9]+)%\] ]] || continue
    percent=${BASH_REMATCH[1]}
    if [ -t 2 ]; then
      printf '\rrun.sh: building: %3d%%' "$percent" >&2
    elif [ "$percent" -ge $((last + 10)) ]; then
      say "building: $percent%"
      last=$percent
    fi
  done
  [ -t 2 ] && printf '\n' >&2
  return 0
}
if ! cmake --build "$build" --target vantor -j"$(nproc)" 2>&1 | progress; then
  grep -E "error|Error" "$log" | head -20 >&2 || true
  say "the build failed (the whole output is in $log)"
  exit 1
fi
say "starting $build/vantor $*"
exec "$build/vantor" "$@"
