#!/usr/bin/env bash
# Builds the benchmarks and prints the performance table of hart-tool, hart-cli and hart-sim
# (markdown on standard output, progress on standard error). Takes about six minutes, most of it
# the 130 clicks (78 with the traffic log off, 52 with it on) that each wait the product's
# 1000 ms, hart-cli's 156 exchanges at 1200 baud and the live trend's 60 s of polling.
#   bench/run.sh [hart-bench options]     e.g. --start-runs 30, --clicks 5, --trend-seconds 5
# BUILD_DIR chooses the build folder (default: build-bench in the source tree).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHART_BUILD_TESTS=OFF >&2
cmake --build "$build" -j"$(nproc)" --target hart-bench >&2
QT_QPA_PLATFORM=offscreen exec "$build/bench/hart-bench" "$@"
