#!/bin/sh
# Builds the picture tool and takes docs/explained-row.png: hart-tool's window against hart-sim
# on an Xvfb display, the tooltip of a command 35 reply's response code row shown.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
cmake -S "$root" -B "$build" -DHART_DOCS=ON >/dev/null
cmake --build "$build" -j2 --target explained-row-shot hart-sim
link=$(mktemp -u /tmp/hart-shot.XXXXXX)
"$build/sim/hart-sim" --link "$link" &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e "$link" ] && break; sleep 0.2; done
HART_COM3=$link QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1400x900x24" \
    "$build/docs/screenshot/explained-row-shot" "$root/docs/explained-row.png"
command -v optipng >/dev/null && optipng -quiet -o5 "$root/docs/explained-row.png"
echo "$root/docs/explained-row.png"
