#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets in build-fuzz (clang, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for SECONDS (default 25) on its corpus: tools/fuzz.sh [SECONDS] [TARGET...]
# The seeds in tests/fuzz/corpus/TARGET are only read; what a run finds stays in
# build-fuzz/corpus/TARGET, and a crash, hang or leak stops the script with its input kept there.
# VANTOR_FUZZ_SEED fixes libFuzzer's seed (0, the default, draws one), so that CI repeats its run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/tools/setup/packages.sh"
# shellcheck disable=SC2086
vantor_install_packages $VANTOR_BUILD_PACKAGES $VANTOR_FUZZ_PACKAGES
seconds="${1:-25}"
shift || true
dir="$here/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTOR_FUZZ=ON -DVANTOR_TESTS=OFF -DVANTOR_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$here"/tests/fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  work="$dir/corpus/$target"
  mkdir -p "$work" "$dir/crashes/$target"
  echo "fuzzing $target for ${seconds}s"
  "$dir/${target}_fuzzer" -max_total_time="$seconds" -seed="${VANTOR_FUZZ_SEED:-0}" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$dir/crashes/$target/" "$work" "$here/tests/fuzz/corpus/$target" \
    >"$dir/$target.log" 2>&1 || { tail -n 60 "$dir/$target.log"; exit 1; }
  grep -E '^#[0-9]+.*DONE' "$dir/$target.log" | tail -n 1
done
