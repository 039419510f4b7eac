#!/usr/bin/env bash
# packaging/check-package.sh <build-dir>: builds the Debian package in the build tree with cpack
# and checks it: contents and permissions, control fields, lintian (errors fail, warnings are
# printed), the desktop entry, the manual pages, and both programs started from a scratch
# install (the console on the offscreen platform, the panel on a pseudo-terminal, dln7w beside
# it).
# A missing build tree is configured without tests and benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: packaging/check-package.sh <build-dir>}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

if [[ ! -f "$dir/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$dir" -G Ninja -DDLN7W_BUILD_TESTS=OFF -DDLN7W_BUILD_BENCH=OFF >/dev/null
fi
dir=$(cd "$dir" && pwd)
cache() { sed -n "s/^$1:[A-Z]*=//p" "$dir/CMakeCache.txt"; }
if [[ -n "$(cache DLN7W_SANITIZE)" ]]; then
  echo "$dir is a sanitizer build; packages are made from ordinary builds" >&2
  exit 2
fi
if [[ "$(cache DLN7W_BUILD_CONSOLE)" == OFF ]]; then
  echo "$dir is configured without the console (DLN7W_BUILD_CONSOLE=OFF)" >&2
  exit 2
fi

work=$(mktemp -d)
panel_pid=
cleanup() {
  [[ -n "$panel_pid" ]] && kill -TERM "$panel_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# --- build --------------------------------------------------------------------------------
cmake --build "$dir" -j2 >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  exit 1
}
(cd "$dir" && cpack -G DEB) >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  exit 1
}
version=$(cache CMAKE_PROJECT_VERSION)
arch=$(dpkg --print-architecture)
deb="$dir/dln7w-console_${version}_${arch}.deb"
[[ -f "$deb" ]] || {
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack made no $deb" >&2
  exit 1
}
ok "built $(basename "$deb")"

# --- contents and permissions ---------------------------------------------------------------
dpkg-deb -c "$deb" | tee "$work/contents"
expected_files=(
  ./usr/bin/dln7w
  ./usr/bin/dln7w-console
  ./usr/bin/dln7w-panel
  ./usr/share/applications/dln7w-console.desktop
  ./usr/share/bash-completion/completions/dln7w
  ./usr/share/doc/dln7w-console/changelog.gz
  ./usr/share/doc/dln7w-console/copyright
  ./usr/share/icons/hicolor/scalable/apps/dln7w-console.svg
  ./usr/share/man/man1/dln7w.1.gz
  ./usr/share/man/man1/dln7w-console.1.gz
  ./usr/share/man/man1/dln7w-panel.1.gz
)
declare -A expected=()
for f in "${expected_files[@]}"; do
  expected[$f]=1
  awk -v p="$f" '$6 == p { found = 1 } END { exit !found }' "$work/contents" || fail "missing $f"
done
while read -r mode owner _size _date _time path _rest; do
  [[ "$owner" == root/root ]] || fail "$path is owned by $owner"
  case "$mode" in
    d*)
      [[ "$mode" == drwxr-xr-x ]] || fail "$path has mode $mode, not drwxr-xr-x"
      ;;
    -*)
      want=-rw-r--r--
      [[ "$path" == ./usr/bin/* ]] && want=-rwxr-xr-x
      [[ "$mode" == "$want" ]] || fail "$path has mode $mode, not $want"
      [[ -n "${expected[$path]:-}" ]] || fail "unexpected file $path"
      ;;
    *) fail "unexpected entry $mode $path" ;;
  esac
done <"$work/contents"
ok "contents and permissions"

# --- control fields -------------------------------------------------------------------------
dpkg-deb -f "$deb" | tee "$work/control"
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == dln7w-console ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ "$(field Depends)" == *libqt6widgets6* ]] || fail "Depends lacks libqt6widgets6: '$(field Depends)'"
[[ "$(field Depends)" == *qt6-translations-l10n* ]] || fail "Depends lacks qt6-translations-l10n: '$(field Depends)'"
[[ -n "$(field Section)" ]] || fail "no Section"
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer is '$(field Maintainer)'"
description=$(field Description)
[[ "$(head -n1 <<<"$description")" == *DLN-7W* ]] || fail "Description has no summary line"
grep -q 'ДЛН-7W' <<<"$description" || fail "Description has no Russian part"
ok "control fields"

# --- lintian --------------------------------------------------------------------------------
# Lintian's own note about running as root is no finding about the package.
lintian_rc=0
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || lintian_rc=$?
grep -v 'running with root privileges is not recommended' "$work/lintian" || true
if ((lintian_rc != 0)) || grep -q '^E: ' "$work/lintian"; then
  fail "lintian reports errors"
else
  ok "lintian: no errors ($(grep -c '^W: ' "$work/lintian" || true) warnings)"
fi

# --- scratch install, desktop entry, manual pages -------------------------------------------
dest="$work/root"
dpkg -x "$deb" "$dest"
desktop="$dest/usr/share/applications/dln7w-console.desktop"
if out=$(desktop-file-validate "$desktop" 2>&1) && ! grep -qiE 'error|warning' <<<"$out"; then
  [[ -n "$out" ]] && echo "$out"
  ok "desktop entry"
else
  echo "$out" >&2
  fail "desktop-file-validate"
fi
for page in "$dest"/usr/share/man/man1/*.1.gz; do
  name=$(basename "$page")
  # The invocation lintian uses for its manual-page check.
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man -l $name failed"
  [[ -z "$warnings" ]] || fail "$name renders with warnings: $warnings"
  # A terminal without Cyrillic gets the transliteration, not missing-glyph warnings.
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $name"
  [[ -z "$warnings" ]] || fail "$name renders with warnings in the C locale: $warnings"
  lexgrog "$page" >/dev/null || fail "$name has no NAME line for whatis"
done
ok "manual pages"

# --- the installed programs -----------------------------------------------------------------
for prog in dln7w dln7w-console dln7w-panel; do
  [[ "$(file -b "$dest/usr/bin/$prog")" == *", stripped"* ]] || fail "$prog is not stripped"
done
# Their own folders for whatever they write, the virtual-port folder included.
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

if "$dest/usr/bin/dln7w-panel" --help >"$work/panel-help" 2>&1 && grep -q -- '--address' "$work/panel-help"; then
  ok "dln7w-panel --help"
else
  cat "$work/panel-help" >&2
  fail "dln7w-panel --help"
fi

# The panel registers ttyV0, and removes it again on SIGTERM.
"$dest/usr/bin/dln7w-panel" --machine --quiet --lang en >"$work/panel.out" 2>&1 &
panel_pid=$!
for _ in $(seq 100); do
  grep -q '^PORT ' "$work/panel.out" && break
  kill -0 "$panel_pid" 2>/dev/null || break
  sleep 0.1
done
link=$(sed -n 's/^PORT .*link=\([^ ]*\).*/\1/p' "$work/panel.out")
[[ -n "$link" && -L "$link" ]] || fail "dln7w-panel registered no port link"

# dln7w lists the panel's port and sends it a frame; its scan looks at an empty tree only.
mkdir -p "$work/ports/dev" "$work/ports/sys/class/tty"
if XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" "$dest/usr/bin/dln7w" ports --port-root "$work/ports" \
  >"$work/dln7w.out" 2>&1 && grep -q '^COM241 ' "$work/dln7w.out" &&
  XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" "$dest/usr/bin/dln7w" send COM241 green 12 \
    --port-root "$work/ports" >>"$work/dln7w.out" 2>&1; then
  ok "dln7w listed COM241 and sent it a frame"
else
  cat "$work/dln7w.out" >&2
  fail "dln7w ports / send"
fi
kill -TERM "$panel_pid" 2>/dev/null || true
panel_rc=0
wait "$panel_pid" || panel_rc=$?
panel_pid=
if ((panel_rc == 0)) && [[ -n "$link" && ! -e "$link" && ! -L "$link" ]] && grep -q '^STATS end' "$work/panel.out"; then
  ok "dln7w-panel ran on $(basename "$link") and stopped cleanly"
else
  cat "$work/panel.out" >&2
  fail "dln7w-panel run (exit $panel_rc)"
fi

# The console shows its window and leaves.
console_rc=0
# Its port scan looks at an empty tree, never at this machine's own serial ports.
QT_QPA_PLATFORM=offscreen XDG_STATE_HOME="$work/state" timeout -s TERM 60 \
  "$dest/usr/bin/dln7w-console" --quit-after-show --port-root "$work/ports" \
  >"$work/console.out" 2>&1 || console_rc=$?
want_rc=0
if ((console_rc == want_rc)); then
  ok "dln7w-console started offscreen (exit $console_rc)"
else
  cat "$work/console.out" >&2
  fail "dln7w-console exited with $console_rc, expected $want_rc"
fi

if ((failures > 0)); then
  echo "packaging: $failures check(s) failed" >&2
  exit 1
fi
echo "packaging: all checks passed"
