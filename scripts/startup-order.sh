#!/bin/bash
# Writes app/startup.order: the functions hart-tool runs from its start until it sits idle with
# its first page shown, then those its first exchanges add, which the linker lays out together in
# front of the rest of the program's code (see the top-level CMakeLists.txt). Run it after a change to what the first page builds or
# paints, on a build made with GCC; it needs valgrind.
#   scripts/startup-order.sh [BUILD_DIR]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# hart-tool under callgrind, stopped once its window has long been idle; and hart-bench's probe
# of it (tool-window), which builds the window as hart-tool does and measures it at its first
# frame, so that the probe's own functions sit with the code it measures.
profile() { # PROGRAM ARGS...: the program's functions that ran, one mangled name a line
    local program=$1
    QT_QPA_PLATFORM=offscreen timeout -s TERM 120 \
        valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" "$@" \
        >/dev/null 2>&1 || true
    callgrind_annotate --threshold=100 "$work/profile" \
        | grep -F " [$program]" \
        | sed -E 's/^ *[0-9,]+ \([^)]*\) +//; s/ \[[^]]*\]$//; s/^.*:([^:]+)$/\1/; s/'"'"'[0-9]+$//' \
        | grep -E '^[A-Za-z_][A-Za-z0-9_.$]*$'
}
tool=$build/app/hart-tool
probe=$build/bench/tool-window
profile "$tool" >"$work/tool"
test -s "$work/tool" || { echo "startup-order: no profile of $tool" >&2; exit 1; }
if test -x "$probe"; then profile "$probe" --memory-map 1 >"$work/probe" || true; fi
# Then the probe sending each command once to hart-sim, so that the code of an exchange (the
# runner, the reply's decoding and explanations, the other pages) follows the start-up code.
if test -x "$probe" && test -x "$build/sim/hart-sim"; then
    coproc SIM { exec "$build/sim/hart-sim" --turnaround 0; }
    read -r -t 10 -u "${SIM[0]}" pty
    HART_COM3=$pty profile "$probe" --clicks 1 --wait 100 >"$work/clicks" || true
    kill "$SIM_PID"
fi

# Every name at a function's address: a constructor or destructor runs under one name (C1, D1)
# and sits in the section of the other (C2, D2).
symbols() { nm --defined-only "$1" | awk '$2 ~ /^[tTwW]$/ { print $1, $3 }'; }
names() { # RUN PROGRAM: every name at the address of a function in RUN
    symbols "$2" | awk 'NR == FNR { run[$1] = 1; next }
        { names[$1] = names[$1] " " $2; if ($2 in run) hit[$1] = 1 }
        END { for (a in hit) { n = split(names[a], list, " "); for (i = 1; i <= n; ++i) print list[i] } }' \
        "$1" -
}
{
    names "$work/tool" "$tool"
    if test -s "$work/probe"; then names "$work/probe" "$probe"; fi
} | sort -u >"$work/start"
if test -s "$work/clicks"; then
    names "$work/clicks" "$probe" | sort -u | grep -vxF -f "$work/start" >"$work/exchange" || true
fi
cat "$work/start" "$work/exchange" 2>/dev/null >"$work/names"

{
    echo "# The functions hart-tool (and hart-bench's probe of it) runs from its start to its first"
    echo "# frame, then those its first exchanges add, one mangled name a line, for the linker to lay"
    echo "# out together in this order (see the top-level CMakeLists.txt). Written by"
    echo "# scripts/startup-order.sh; a name no longer in the program is skipped, a new one missing"
    echo "# here only costs a page."
    cat "$work/names"
} >"$root/app/startup.order"
echo "app/startup.order: $(wc -l <"$work/start") functions to the first frame, $(cat "$work/exchange" 2>/dev/null | wc -l) more in exchanges"
