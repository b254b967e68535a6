#!/usr/bin/env bash
# Installs the build into a scratch prefix and builds the Debian package from it, then checks
# what a user gets: the three programs and nothing else in bin/, the desktop entry, the icon,
# the metainfo, the manual pages (each option of --help documented), --version, and the
# package's file list and control fields.
#
# Environment: HART_BUILD_DIR (a built build directory), HART_VERSION (the project version),
# HART_WITH_CLI (1 when hart-cli is built), HART_TREND_PLUGIN (the trend window's plugin under
# the prefix, e.g. lib/hart-tool/libhart-trend.so; empty when it is not built), HART_HARTIP_PLUGIN
# (the HART-IP link's plugin, e.g. lib/hart-tool/libhart-hartip.so). Exits 77 (skipped) when the build has not made the
# manual pages yet, 1 on the first failed check.
set -euo pipefail

build=${HART_BUILD_DIR:?HART_BUILD_DIR is not set}
version=${HART_VERSION:?HART_VERSION is not set}
with_cli=${HART_WITH_CLI:-0}
trend_plugin=${HART_TREND_PLUGIN:-}
hartip_plugin=${HART_HARTIP_PLUGIN:?HART_HARTIP_PLUGIN is not set}
plugins=("$hartip_plugin")
[ -n "$trend_plugin" ] && plugins+=("$trend_plugin")
app_id=org.example.HartTool

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
skip() { echo "skipped: $*"; }

[ -f "$build/packaging/man/hart-tool.1.gz" ] || [ -f "$build/packaging/man/hart-tool.1" ] || {
  echo "the manual pages are not built: build the whole tree first" >&2; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

programs=(hart-tool hart-sim)
[ "$with_cli" = 1 ] && programs+=(hart-cli)

# --- cmake --install into a scratch prefix ----------------------------------------------------
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

expected=()
for p in "${programs[@]}"; do
  expected+=("bin/$p" "share/man/man1/$p.1.gz")
done
expected+=("share/applications/$app_id.desktop"
           "share/icons/hicolor/scalable/apps/$app_id.svg"
           "share/metainfo/$app_id.metainfo.xml")
expected+=("${plugins[@]}")
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$installed" = "$wanted" ]; then
  pass "install tree holds exactly the programs, manual pages and desktop files"
else
  fail "install tree differs from the expected list:"
  diff <(echo "$wanted") <(echo "$installed") >&2 || true
fi
for p in "${programs[@]}"; do
  [ -x "$prefix/bin/$p" ] || fail "bin/$p is not executable"
done
# A Qt module that only a plugin links, never hart-tool itself:
#   only_in_plugin MODULE NAME PLUGIN WHICH   (e.g. Qt6Charts "Qt Charts" lib/.../x.so trend)
only_in_plugin() {
  local module=$1 name=$2 plugin=$3 which=$4
  if objdump -p "$prefix/bin/hart-tool" | grep -q "NEEDED.*$module"; then
    fail "hart-tool links $name itself"
  elif ! objdump -p "$prefix/$plugin" | grep -q "NEEDED.*$module"; then
    fail "$plugin does not link $name"
  else
    pass "$name only in the $which plugin, $plugin"
  fi
}
# The trend window's plugin brings Qt Charts, the HART-IP plugin QtNetwork (and the Kerberos
# and proxy libraries it brings).
if command -v objdump >/dev/null; then
  [ -n "$trend_plugin" ] && only_in_plugin Qt6Charts "Qt Charts" "$trend_plugin" trend
  only_in_plugin Qt6Network QtNetwork "$hartip_plugin" HART-IP
fi

# --- --version and --help ---------------------------------------------------------------------
# Each program runs with a bound (a window program that ignored the options would time out).
run_bounded() { QT_QPA_PLATFORM=offscreen timeout 8 "$@" </dev/null 2>&1; }

for p in "${programs[@]}"; do
  status=0
  out=$(run_bounded "$prefix/bin/$p" --version) || status=$?
  if [ "$status" = 0 ] && [ "$out" = "$p $version" ]; then
    pass "$p --version prints \"$p $version\""
  else
    fail "$p --version: status $status, printed \"$out\", wanted \"$p $version\""
  fi

  # Every option named in the program's --help is documented in its manual page.
  status=0
  help=$(run_bounded "$prefix/bin/$p" --help) || status=$?
  if [ "$status" != 0 ]; then
    fail "$p --help: status $status"
    continue
  fi
  page=$(gzip -dc "$prefix/share/man/man1/$p.1.gz" | sed 's/\\-/-/g')
  missing=()
  for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -qE -- "$option([^a-z-]|$)" <<<"$page" || missing+=("$option")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    pass "$p.1 documents every option of $p --help"
  else
    fail "$p.1 lacks ${missing[*]}"
  fi
done

# --- manual pages render without warnings -----------------------------------------------------
if command -v man >/dev/null; then
  for p in "${programs[@]}"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$p.1.gz" 2>&1 >/dev/null)
    if [ -z "$warnings" ]; then
      pass "$p.1 renders without warnings"
    else
      fail "$p.1 renders with warnings: $warnings"
    fi
  done
else
  skip "manual page rendering (no man)"
fi

# --- desktop entry and metainfo -----------------------------------------------------------------
desktop=$prefix/share/applications/$app_id.desktop
grep -qx 'Exec=hart-tool' "$desktop" || fail "desktop entry: Exec is not hart-tool"
grep -qx "Icon=$app_id" "$desktop" || fail "desktop entry: Icon is not $app_id"
grep -qx 'Name=HART Tool' "$desktop" || fail "desktop entry: no English name"
grep -q '^Name\[zh_CN\]=' "$desktop" || fail "desktop entry: no Chinese name"
grep -qx 'Categories=Development;Electronics;' "$desktop" || fail "desktop entry: categories"
if command -v desktop-file-validate >/dev/null; then
  if out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ]; then
    pass "desktop-file-validate"
  else
    fail "desktop-file-validate: $out"
  fi
else
  skip "desktop-file-validate (package desktop-file-utils not installed)"
fi
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo: no release $version"
if command -v appstreamcli >/dev/null; then
  if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    pass "appstreamcli validate"
  else
    fail "appstreamcli validate: $out"
  fi
else
  skip "appstreamcli validate (package appstream not installed)"
fi
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "icon is not SVG"

# --- the Debian package ---------------------------------------------------------------------------
if ! command -v dpkg-deb >/dev/null; then
  skip "Debian package (no dpkg-deb)"
else
  (cd "$build" && cpack -G DEB -B "$scratch/package") >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2; echo "FAIL: cpack -G DEB" >&2; exit 1; }
  arch=$(dpkg --print-architecture)
  deb=$scratch/package/hart-tool_${version}_$arch.deb
  if [ ! -f "$deb" ]; then
    fail "no $(basename "$deb"); cpack made: $(ls "$scratch/package")"
  else
    pass "cpack made $(basename "$deb")"
    field() { dpkg-deb -f "$deb" "$1"; }
    before=$failures
    [ "$(field Package)" = hart-tool ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), wanted $version"
    [ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
    [ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
    field Maintainer | grep -q '@example\.org' || fail "Maintainer: $(field Maintainer)"
    depends=$(field Depends)
    wanted_deps=(libqt6serialport6 libqt6widgets6 libqt6gui6 libqt6core6 libqt6network6 fonts-wqy-microhei)
    [ -n "$trend_plugin" ] && wanted_deps+=(libqt6charts6)
    for dep in "${wanted_deps[@]}"; do
      grep -qE "(^|[ ,|])$dep([ ,(]|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
    done
    [ -n "$(field Description)" ] || fail "no Description"
    [ "$failures" = "$before" ] \
      && pass "control fields: $(field Package) $(field Version) $(field Architecture), Depends: $depends"
    before=$failures

    contents=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
    for f in "${expected[@]}"; do
      grep -qx "/usr/$f" <<<"$contents" || fail "package lacks /usr/$f"
    done
    in_bin=$(grep -E '^/usr/bin/.+' <<<"$contents" | sed 's|^/usr/bin/||' | sort)
    [ "$in_bin" = "$(printf '%s\n' "${programs[@]}" | sort)" ] \
      || fail "package's /usr/bin holds: $(echo $in_bin)"
    # Beside /usr/bin and /usr/share only the plugins and the folders that hold them.
    allowed='^/usr/(bin|share)?(/|$)'
    for plugin in "${plugins[@]}"; do
      allowed+="|^/usr/$plugin\$"
      folder=$(dirname "$plugin")
      while [ "$folder" != . ]; do
        allowed+="|^/usr/$folder/?\$"
        folder=$(dirname "$folder")
      done
    done
    if grep -qvE "$allowed" <<<"$contents"; then
      fail "package installs outside /usr/bin and /usr/share: $(grep -vE "$allowed" <<<"$contents" | head -3)"
    fi
    [ "$failures" = "$before" ] && pass "package contents"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all install and package checks passed"
