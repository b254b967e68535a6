#!/usr/bin/env bash
# Builds hart-tool and hart-sim, starts a simulated HART device behind COM3 and opens the tool.
# Press "打开" with COM3 selected to talk to the simulated device. The simulator stops with the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHART_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target hart-tool hart-sim

link=$(mktemp -u /tmp/hart-com3.XXXXXX)
"$build/sim/hart-sim" --link "$link" --line-time >/dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
[ -e "$link" ] || { echo "the simulator did not start" >&2; exit 1; }
echo "simulated device on $link (COM3)"
HART_COM3="$link" "$build/app/hart-tool"
