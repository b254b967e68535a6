#!/usr/bin/env bash
# Takes a screenshot of every page of hart-tool talking to the simulated device, on a virtual
# X display (Xvfb): opens COM3, presses a few command buttons on each command page and the
# convert/compose buttons of the two tool pages, and saves one PNG a page, reduced to a
# 64-colour palette and optimised, in OUTPUT_DIR. The three pages the README shows are copied
# to docs/screenshots/ as well.
#
#   scripts/screenshots.sh [OUTPUT_DIR]      (default build/screenshots)
#
# RAW_DIR=DIR also keeps each page's picture as taken (24-bit, before the palette), for comparing
# two builds pixel for pixel with scripts/compare_shots.sh; SIM_OPTIONS adds options to hart-sim
# (for such a comparison "--pv 20" holds the pressure, which otherwise drifts from one shot to
# the next).
#
# The clicks go to fixed points of the window's fixed layout (1255 x 747 client area, as drawn
# with the fonts scripts/deps.sh installs); the pauses let each 1000 ms exchange finish and the
# window repaint before the next click or the picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots}
readme_shots=(1-commands-0-1-2-3-6 4-commands-34-43 7-calculators 8-trend 8-all-commands)

"$root/scripts/deps.sh" xvfb xdotool imagemagick optipng
if [ ! -x "$build/app/hart-tool" ] || [ ! -x "$build/sim/hart-sim" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j"$(nproc)" --target hart-tool hart-sim
fi
mkdir -p "$out"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1; shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# A virtual display; Xvfb picks a free display number and writes it to the descriptor given.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for 100 test -s "$work/display" || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

link=$work/com3
# shellcheck disable=SC2086 # SIM_OPTIONS holds separate options
"$build/sim/hart-sim" --link "$link" ${SIM_OPTIONS:-} >"$work/sim.log" 2>&1 &
pids+=($!)
wait_for 50 test -e "$link" || { echo "the simulator did not start" >&2; exit 1; }

# A fixed language and look, whatever the caller's desktop settings are.
LANG=C.UTF-8 QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion HART_COM3=$link \
  "$build/app/hart-tool" >"$work/tool.log" 2>&1 &
pids+=($!)
find_window() { xdotool search --onlyvisible --name '调试软件' | head -1 | grep .; }
wait_for 150 find_window || { cat "$work/tool.log" >&2; echo "no hart-tool window" >&2; exit 1; }
window=$(find_window)
sleep 1   # the first page's pictures and grids are painted

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# A command button: the click, then its exchange (1000 ms) and the repaint.
command_button() { click "$1" "$2"; sleep 1.5; }
# A page's tab along the bottom edge.
page() { click "$1" 733; sleep 0.8; }
shot() {
  local name=$1
  import -window "$window" "$work/$name.png"
  if [ -n "${RAW_DIR:-}" ]; then mkdir -p "$RAW_DIR" && cp "$work/$name.png" "$RAW_DIR/"; fi
  convert "$work/$name.png" +dither -colors 64 "PNG8:$out/$name.png"
  optipng -quiet -o2 -strip all "$out/$name.png"
  echo "$out/$name.png"
}

# Page 1: open COM3, then commands 0, 1, 2 and 3.
click 141 36; sleep 0.5
for x in 103 286 478 670; do command_button "$x" 700; done
shot 1-commands-0-1-2-3-6

# Page 2: commands 11-15.
page 128
for x in 103 294 540 788 1036; do command_button "$x" 701; done
shot 2-commands-11-15

# Page 3: command 16 and the writes 17, 18, 19 with their default texts.
page 230
for x in 103 294 540 788; do command_button "$x" 701; done
shot 3-commands-16-19

# Page 4: damping, range, fixed current (0: leave fixed mode), self test.
page 340
for x in 103 294 542 728; do command_button "$x" 701; done
shot 4-commands-34-43

# Page 5: DAC trims 4 and 20 mA, transfer function, preambles.
page 458
command_button 284 686
command_button 477 687
command_button 674 688
command_button 1058 688
shot 5-commands-44-59

# Page 6: the four converters.
page 537
for y in 115 203 291 379; do
  x=134; [ "$y" = 203 ] && x=256; [ "$y" = 379 ] && x=206
  click "$x" "$y"; sleep 0.3
done
shot 6-converters

# Page 7: the three byte calculators.
page 588
click 579 319; sleep 0.3
click 431 514; sleep 0.3
click 949 473; sleep 0.3
shot 7-calculators

# The trend: back on page 1, C3's grid's right-click menu, "连续读取并显示趋势"; 20 rounds at
# the default 1 s interval, then the trend window alone.
page 40
xdotool mousemove --window "$window" 670 300 click 3; sleep 0.5
xdotool mousemove --window "$window" 690 310 click 1
find_trend() { xdotool search --onlyvisible --name '^趋势' | head -1 | grep .; }
wait_for 100 find_trend || { cat "$work/tool.log" >&2; echo "no trend window" >&2; exit 1; }
sleep 20
window=$(find_trend)
shot 8-trend
# The all-commands page: a HART 7 device with more status to tell; 短帧C0 读 on page 1, then
# command 48 chosen through the list's filter and sent.
kill "${pids[-1]}" "${pids[-2]}"; wait "${pids[-1]}" "${pids[-2]}" 2>/dev/null || true
rm -f "$link"
"$build/sim/hart-sim" --link "$link" --revision 7 --more-status "04 00 00 00 00 00 11 00 81 00 00 00 00 00" \
  >"$work/sim7.log" 2>&1 &
pids+=($!)
wait_for 50 test -e "$link" || { echo "the simulator did not start" >&2; exit 1; }
LANG=C.UTF-8 QT_QPA_PLATFORM=xcb QT_STYLE_OVERRIDE=Fusion HART_COM3=$link \
  "$build/app/hart-tool" --all-commands --long-address auto >"$work/tool7.log" 2>&1 &
pids+=($!)
wait_for 150 find_window || { cat "$work/tool7.log" >&2; echo "no hart-tool window" >&2; exit 1; }
window=$(find_window)
sleep 1
click 141 36; sleep 0.5
command_button 103 700
page 585
click 193 107; sleep 0.3
xdotool type --window "$window" 48; sleep 0.5
click 100 160; sleep 0.5
command_button 566 627
xdotool mousemove --window "$window" 1240 90; sleep 0.5   # no tooltip in the picture
shot 8-all-commands

mkdir -p "$root/docs/screenshots"
for name in "${readme_shots[@]}"; do cp "$out/$name.png" "$root/docs/screenshots/"; done
