#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The long monkey run: SEEDS seeds (default 10) of SECONDS machine seconds each (default 3600), in
# parallel, on the program built in BUILD (default build; build-sanitize for the sanitizers):
# tools/monkey.sh [SECONDS] [SEEDS] [BUILD]. Each seed's summary line and any failure are printed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-3600}"
seeds="${2:-10}"
build="$here/${3:-build}"
export VANTOR_MONKEY_SECONDS="$seconds" VANTOR_MONKEY_SEEDS="$seeds"
pids=()
for ((n = 0; n < seeds; ++n)); do
  "$build/vantor_tests" --gtest_filter="Seeds/MonkeyTest.*/$n" >"$build/monkey-$n.log" 2>&1 &
  pids+=($!)
done
status=0
for ((n = 0; n < seeds; ++n)); do
  wait "${pids[$n]}" || status=1
  grep -E "monkey seed|Failure|FAILED|shot " "$build/monkey-$n.log" || true
done
exit $status
