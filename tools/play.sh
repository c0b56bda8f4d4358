#!/usr/bin/env bash
# Builds the door (Release, without the tests, in build/door, as docs/SYSOP.md does) and
# starts it in local mode at this terminal, in the node folder run/ (made from the sample
# configuration and instructions on the first start). Options are passed to the door.
# FIVEDRAW_JOBS sets how many compile jobs run at once (default: the processors, at most 4).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=${FIVEDRAW_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ -n "${FIVEDRAW_JOBS:-}" ] || [ "$jobs" -le 4 ] || jobs=4
cmake -S . -B build/door -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIVEDRAW_TESTS=OFF >/dev/null
cmake --build build/door -j "$jobs"
mkdir -p run
[ -e run/FIVEDRAW.CFG ] || cp share/FIVEDRAW.CFG run/FIVEDRAW.CFG
[ -e run/FIVEDRAW.INS ] || cp share/FIVEDRAW.INS run/FIVEDRAW.INS
cd run
exec ../build/door/fivedraw "$@"
