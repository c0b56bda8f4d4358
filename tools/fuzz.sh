#!/usr/bin/env bash
# Runs both fuzzers for a bounded time, side by side, on a build under AddressSanitizer and
# UndefinedBehaviorSanitizer (build/fuzz): fuzz_calls plays whole calls of the door with
# random caller streams, and fuzz_filters (libFuzzer; only when clang++ with libFuzzer is
# installed) feeds the telnet and charset filters. What they find goes to build/fuzz/findings:
# a call as a script (replay it with build/fuzz/tests/fuzz/fuzz_calls --replay FILE), a filter
# input as a file (replay it with build/fuzz/tests/fuzz/fuzz_filters FILE).
#
#   tools/fuzz.sh [SECONDS]     each fuzzer runs that long (default 300)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh --test
seconds=${1:-300}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFIVEDRAW_SANITIZE=ON >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzzers
findings=build/fuzz/findings
mkdir -p "$findings" build/fuzz/corpus
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

calls_jobs=$((jobs > 1 ? jobs - 1 : 1))
build/fuzz/tests/fuzz/fuzz_calls --seconds "$seconds" --jobs "$calls_jobs" --exit-limit 10 \
  --seeds tests/fuzz/seeds/calls --failures "$findings" &
calls=$!

filters_status=0
if [ -x build/fuzz/tests/fuzz/fuzz_filters ]; then
  build/fuzz/tests/fuzz/fuzz_filters -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/" build/fuzz/corpus tests/fuzz/seeds/filters ||
    filters_status=$?
else
  echo "fuzz_filters was not built (clang++ with libFuzzer is missing): skipped"
fi
calls_status=0
wait "$calls" || calls_status=$?

if [ "$calls_status" -ne 0 ] || [ "$filters_status" -ne 0 ]; then
  echo "The fuzzers found something: see $findings"
  exit 1
fi
echo "The fuzzers found nothing in $seconds s."
