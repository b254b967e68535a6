#!/usr/bin/env bash
# Builds everything and runs every test; then builds and runs the whole suite again under
# AddressSanitizer + UBSan (leak checking on). Exits non-zero on any failure.
# HART_SKIP_SANITIZERS=1 runs the plain build only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# The install and package test also validates the desktop entry and the metainfo and builds
# the Debian package.
"$root/scripts/deps.sh" desktop-file-utils appstream dpkg-dev file

run_suite() {
  local build=$1; shift
  cmake -S "$root" -B "$build" -DHART_BUILD_TESTS=ON "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  (cd "$build" && ctest --output-on-failure --no-tests=error -j"$jobs")
}

run_suite "${BUILD_DIR:-$root/build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${HART_SKIP_SANITIZERS:-0}" != 1 ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
  run_suite "${SANITIZE_BUILD_DIR:-$root/build-asan}" -DCMAKE_BUILD_TYPE=Debug -DHART_SANITIZE=ON
fi
