#!/usr/bin/env bash
# Builds the Debian package hart-tool_<version>_<arch>.deb from a release build in
# build-package/ (PACKAGE_BUILD_DIR overrides), with the runtime dependencies computed by
# dpkg-shlibdeps. Install it with: sudo apt install ./build-package/hart-tool_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${PACKAGE_BUILD_DIR:-$root/build-package}

"$root/scripts/deps.sh" dpkg-dev file
# cpack builds nothing itself (no dependency of its install step on "all"): only what the
# package holds is built here.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHART_BUILD_TESTS=OFF \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target hart-installables
(cd "$build" && cpack -G DEB)
ls "$build"/hart-tool_*.deb
