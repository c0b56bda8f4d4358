#!/usr/bin/env bash
# Builds the door and starts it in local mode at this terminal, in the node folder run/
# (made from the sample configuration and instructions on the first start).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target fivedraw
mkdir -p run
[ -e run/FIVEDRAW.CFG ] || cp share/FIVEDRAW.CFG run/FIVEDRAW.CFG
[ -e run/FIVEDRAW.INS ] || cp share/FIVEDRAW.INS run/FIVEDRAW.INS
cd run
exec ../build/release/fivedraw "$@"
