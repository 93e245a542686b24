#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and runs every test: ./test.sh [--sanitize]
# --sanitize builds in build-sanitize with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/tools/setup/packages.sh"
# shellcheck disable=SC2086
vantor_install_packages $VANTOR_BUILD_PACKAGES $VANTOR_TEST_PACKAGES
dir="$here/build"
# The tests and benchmarks are asked for by name: run.sh may have configured build/ without them.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOR_TESTS=ON -DVANTOR_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$here/build-sanitize"
  flags+=(-DVANTOR_SANITIZE=ON -DVANTOR_BENCH=OFF)
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
cmake -S "$here" -B "$dir" "${flags[@]}"
cmake --build "$dir" -j"$(nproc)"
# A run that finds no test is a failure, not a pass.
cd "$dir" && ctest --output-on-failure --no-tests=error -j"$(nproc)"
