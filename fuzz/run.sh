#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan) and runs each for the given number of
# seconds on two workers, starting from the stored corpus. New finds are merged back and the
# corpus minimized (-merge=1 into an empty folder), so fuzz/corpus/<target> stays small.
# fuzz/regressions/<target> (inputs of fixed crashes) seeds the run and is left as it is.
# A crash is copied to fuzz/crashes/ and makes the script exit non-zero.
#
#   fuzz/run.sh [seconds per target, default 60] [target ...]   (targets: reply entry encoding
#                                                               frames device hartip
#                                                               hartip_server reception
#                                                               catalogue;
#                                                               default all)
# FUZZ_BUILD_DIR overrides the build folder (default: build-fuzz beside the source tree);
# FUZZ_JOBS the number of workers (default 2); FUZZ_MAX_FILES the most corpus files a target
# keeps before its corpus is minimized by edge coverage alone (default 300).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${FUZZ_BUILD_DIR:-$(dirname "$root")/build-fuzz}
jobs=${FUZZ_JOBS:-2}
max_files=${FUZZ_MAX_FILES:-300}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(reply entry encoding frames device hartip hartip_server reception catalogue)

# Longest inputs: reply takes 3 bytes, up to 255 received and 462 stale bytes (a control text
# may come first); the others read what the comments atop fuzz_<target>.cpp give.
declare -A max_len=([reply]=800 [entry]=256 [encoding]=256 [frames]=1024 [device]=1024 [hartip]=1024
                    [hartip_server]=1024 [reception]=512 [catalogue]=2048)

"$root/scripts/deps.sh" clang libclang-rt-14-dev

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DHART_FUZZ=ON -DHART_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/#/fuzz_}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
total=0
printf '%-9s %12s %8s %8s %9s %8s\n' target executed seconds files bytes crashes > "$work/summary"
for t in "${targets[@]}"; do
  fuzzer="$build/fuzz/fuzz_$t"
  corpus="$here/corpus/$t"
  mkdir -p "$corpus" "$work/$t/live" "$work/$t/logs" "$work/$t/merged" "$work/$t/crashes"
  cp -r "$corpus/." "$work/$t/live/"
  [ -d "$here/regressions/$t" ] && cp -r "$here/regressions/$t/." "$work/$t/live/"
  options=(-max_len="${max_len[$t]}" -timeout=10 -print_final_stats=1
           -artifact_prefix="$work/$t/crashes/")
  [ -f "$here/$t.dict" ] && options+=(-dict="$here/$t.dict")

  start=$(date +%s)
  # Each worker logs to fuzz-<n>.log in the current folder.
  (cd "$work/$t/logs" && "$fuzzer" "${options[@]}" -jobs="$jobs" -workers="$jobs" \
      -max_total_time="$seconds" "$work/$t/live" >/dev/null 2>&1) || true
  elapsed=$(( $(date +%s) - start ))
  executed=$(cat "$work/$t"/logs/fuzz-*.log | awk '/^stat::number_of_executed_units:/ {n += $2} END {print n + 0}')

  # Keep the smallest set of inputs that covers all that the old corpus and the new finds cover
  # (edges and hit counts); when that is still more than max_files, edges alone.
  "$fuzzer" -merge=1 -max_len="${max_len[$t]}" "$work/$t/merged" "$work/$t/live" \
      >"$work/$t/merge.log" 2>&1
  if [ "$(find "$work/$t/merged" -type f | wc -l)" -gt "$max_files" ]; then
    rm -rf "$work/$t/merged" && mkdir "$work/$t/merged"
    "$fuzzer" -merge=1 -use_counters=0 -max_len="${max_len[$t]}" "$work/$t/merged" "$work/$t/live" \
        >>"$work/$t/merge.log" 2>&1
  fi
  find "$corpus" -type f -delete
  cp "$work/$t/merged/." "$corpus/" -r

  crashes=$(find "$work/$t/crashes" -type f | wc -l)
  if [ "$crashes" -gt 0 ]; then
    mkdir -p "$here/crashes"
    for f in "$work/$t/crashes"/*; do cp "$f" "$here/crashes/$t-$(basename "$f")"; done
    grep -h -A30 -E 'invariant broken|ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)' \
        "$work/$t"/logs/fuzz-*.log | head -60 >&2 || true
    status=1
  fi
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(find "$corpus" -type f -printf '%s\n' | awk '{n += $1} END {print n + 0}')
  total=$((total + executed))
  printf '%-9s %12d %8d %8d %9d %8d\n' "$t" "$executed" "$elapsed" "$files" "$bytes" "$crashes" \
      >> "$work/summary"
done
printf '%-9s %12d\n' total "$total" >> "$work/summary"
cat "$work/summary"
[ "$status" -eq 0 ] || echo "crash inputs are in $here/crashes/" >&2
exit "$status"
