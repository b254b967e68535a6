#!/usr/bin/env bash
# Compares two folders of page screenshots pixel for pixel (for example RAW_DIR of
# scripts/screenshots.sh before and after a change): prints, for every PNG of BEFORE, how many
# pixels differ in AFTER, writes a difference picture next to each that differs, and fails
# unless every picture is identical.
#   scripts/compare_shots.sh BEFORE AFTER [DIFF_DIR]
set -euo pipefail
before=$1 after=$2 diffs=${3:-$2/diff}
"$(dirname "$0")/deps.sh" imagemagick
status=0
for shot in "$before"/*.png; do
  name=$(basename "$shot")
  if [ ! -f "$after/$name" ]; then echo "$name: missing in $after"; status=1; continue; fi
  # compare prints the number of differing pixels (AE) on standard error and exits 1 when any differ.
  differing=$(compare -metric AE "$shot" "$after/$name" null: 2>&1 || true)
  if [ "$differing" = "0" ]; then
    echo "$name: identical"
  else
    mkdir -p "$diffs"
    compare "$shot" "$after/$name" "$diffs/$name" 2>/dev/null || true
    echo "$name: $differing pixels differ (see $diffs/$name)"
    status=1
  fi
done
exit $status
