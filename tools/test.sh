#!/usr/bin/env bash
# Builds the door and runs every test: once as built, then the Debian package built and
# played, then once more under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh --test
jobs=${FIVEDRAW_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -n "${FIVEDRAW_JOBS:-}" ] || [ "$jobs" -le 4 ] || jobs=4

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"
# The Debian package: built, checked by lintian, unpacked and played.
tools/package_test.sh

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFIVEDRAW_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
echo "All tests passed."
