#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with mingw-w64 against a static Qt that is built once from
# Debian's own qt6-base source and kept in a cache folder named after the hash of its recipe.
#
#   scripts/build-windows.sh [options]
#
# Options:
#   --smoke-only       build the Qt cache and the smoke programs, never the console
#   --project          cross-build the console and the release zip (the default; kept for scripts)
#   --qt-only          only make sure the Qt cache exists
#   --no-install       never run apt-get; stop with the apt-get line if something is missing
#   --jobs N           parallel jobs for the Qt and program builds (default 2)
#   --keep-work        keep Qt's build tree (2.5 GB) after a successful install
#   --check            then run the smoke programs under scripts/wine-sandbox.sh: the window on
#                      Xvfb (screenshot and Qt's own grab as PNGs) and the serial probe on a pty
#   --test             then run the Windows test suites under Wine (ctest in build-win/)
#   --no-smoke         leave the smoke programs out
#   --print-qt-prefix  print the Qt cache folder for the current recipe and exit (builds nothing)
#   -h, --help         this text
#
# Environment: XDG_CACHE_HOME (cache root, default ~/.cache), DLN7W_CACHE_DIR (overrides the
# whole ${XDG_CACHE_HOME}/dln7w folder).
#
# Cache: <cache>/qt-<qt version>-mingw-<hash>/ is the installed Qt (CMAKE_PREFIX_PATH for
# cross builds); <hash> is the first 12 hex digits of the SHA-256 over the files under
# packaging/windows/qt/, cmake/mingw-w64-x86_64.cmake, the qt6-base source version and the
# mingw g++ version. It is built in <cache>/.work-<name>/ (resumed if interrupted) and renamed
# into place only after a complete install.
#
# Outputs: build-win/src/console/dln7w-console.exe (static, stripped: one file), the release
# build-win/dln7w-console-<version>-win64.zip (the .exe and packaging/windows/README.txt), the
# test programs in build-win/tests/windows/, and build-win-smoke/ (dln7w-smoke.exe,
# comm-probe.exe; with --check also smoke-screen.png, smoke-grab.png, smoke-info.txt,
# comm-probe.txt, comm-echo.log).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
recipe_dir="$root/packaging/windows/qt"
smoke_dir="$root/packaging/windows/smoke"
cache_root=${DLN7W_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/dln7w}
triplet=x86_64-w64-mingw32

mode=auto        # auto | smoke-only | project | qt-only
allow_install=1
jobs=2
keep_work=0
print_prefix=0
run_check=0
run_tests=0
smoke=1

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while (($#)); do
  case "$1" in
    --smoke-only) mode=smoke-only ;;
    --project) mode=project ;;
    --qt-only) mode=qt-only ;;
    --no-install) allow_install=0 ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    --keep-work) keep_work=1 ;;
    --print-qt-prefix) print_prefix=1 ;;
    --check) run_check=1 ;;
    --test) run_tests=1 ;;
    --no-smoke) smoke=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "build-windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "build-windows.sh: --jobs wants a positive number" >&2; exit 2; }

log() { printf '== %s\n' "$*"; }
as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}
can_be_root() { [[ $(id -u) -eq 0 ]] || command -v sudo >/dev/null 2>&1; }

# --- packages ---------------------------------------------------------------------------------

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  cmake ninja-build perl python3 dpkg-dev xz-utils
  qt6-base-dev qt6-base-dev-tools        # host Qt: moc, rcc, uic and their CMake packages
  wine wine64 xvfb xauth x11-apps imagemagick util-linux  # running and looking at the .exe
)

ensure_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  if ((!allow_install)) || ! can_be_root; then
    echo "These Debian packages are missing:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  log "installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# apt-get source needs a deb-src entry. It goes into its own .sources file, built from the
# mirror the machine already uses, so the existing entries stay as they are.
deb_src_file=/etc/apt/sources.list.d/dln7w-deb-src.sources

ensure_deb_src() {
  if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base'; then
    return 0
  fi
  if ((!allow_install)) || ! can_be_root; then
    echo "apt has no deb-src entry for qt6-base; add one (Types: deb-src) and run apt-get update." >&2
    exit 1
  fi
  local codename uri="" keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    uri=$(awk '/^URIs:/ && !/security/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z "$uri" && -f /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" && !/security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
      /etc/apt/sources.list)
  fi
  uri=${uri:-http://deb.debian.org/debian}
  log "adding $deb_src_file ($uri $codename)"
  local tmp
  tmp=$(mktemp)
  {
    echo "Types: deb-src"
    echo "URIs: $uri"
    echo "Suites: $codename $codename-updates"
    echo "Components: main"
    [[ -f "$keyring" ]] && echo "Signed-By: $keyring"
  } >"$tmp"
  as_root install -m 0644 "$tmp" "$deb_src_file"
  rm -f "$tmp"
  as_root apt-get update -qq
}

# --- the Qt cache -----------------------------------------------------------------------------

# The target Qt must be the same version as the host Qt whose tools (moc, rcc, uic) it uses.
qt_source_version() { dpkg-query -W -f='${source:Version}' qt6-base-dev; }

# Recipe: every file under packaging/windows/qt/, the toolchain file, the Debian source version
# and the cross compiler's version. Any change names a new folder; old ones stay until removed.
recipe_hash() {
  {
    local f
    while IFS= read -r f; do
      printf '== %s\n' "${f#"$root"/}"
      cat "$f"
    done < <(find "$recipe_dir" -type f | LC_ALL=C sort; echo "$toolchain")
    printf '== qt6-base source %s\n' "$(qt_source_version)"
    printf '== %s\n' "$($triplet-g++-posix -dumpfullversion)"
  } | sha256sum | cut -c1-12
}

qt_prefix() {
  local v
  v=$(qt_source_version)
  v=${v%%[+~-]*}
  echo "$cache_root/qt-$v-mingw-$(recipe_hash)"
}

# Reads configure.options: configure arguments, then "--", then CMake arguments.
read_configure_args() {
  local line
  configure_args=()
  while IFS= read -r line || [[ -n "$line" ]]; do
    line=${line%%#*}
    line=${line#"${line%%[![:space:]]*}"}
    line=${line%"${line##*[![:space:]]}"}
    [[ -z "$line" ]] && continue
    configure_args+=("${line//@TOOLCHAIN_FILE@/$toolchain}")
  done <"$recipe_dir/configure.options"
}

# Builds in a work folder beside the cache, installs into a staging copy of the final path and
# renames that into place only once everything succeeded: a folder with the final name is always
# a whole Qt. An interrupted build leaves only the work folder, which the next run resumes.
ensure_qt() {
  local prefix name work lock
  prefix=$(qt_prefix)
  name=$(basename "$prefix")
  if [[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; then
    log "Qt cache: $prefix"
    return 0
  fi
  mkdir -p "$cache_root"
  work="$cache_root/.work-$name"
  lock="$cache_root/.lock-$name"
  exec 9>"$lock"
  if ! flock -n 9; then
    log "another run is building $name; waiting"
    flock 9
  fi
  if [[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; then
    log "Qt cache: $prefix"
    return 0
  fi
  mkdir -p "$work"
  local started=$SECONDS srcver
  srcver=$(qt_source_version)

  if [[ ! -f "$work/src/.extracted" ]]; then
    log "fetching and unpacking qt6-base $srcver source"
    rm -rf "$work/src"
    mkdir -p "$work/src"
    (cd "$work/src" && apt-get source -qq "qt6-base=$srcver" >"$work/source.log" 2>&1) || {
      tail -20 "$work/source.log" >&2
      exit 1
    }
    touch "$work/src/.extracted"
  fi
  local srcdir
  srcdir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  [[ -x "$srcdir/configure" ]] || { echo "no qtbase source under $work/src" >&2; exit 1; }

  read_configure_args
  local -a conf=()
  local a placed=0
  for a in "${configure_args[@]}"; do
    if [[ "$a" == "--" && $placed -eq 0 ]]; then
      conf+=(-prefix "$prefix" --)
      placed=1
    else
      conf+=("$a")
    fi
  done
  ((placed)) || conf+=(-prefix "$prefix")

  if [[ ! -f "$work/build/build.ninja" ]]; then
    log "configuring Qt (log: $work/configure.log)"
    rm -rf "$work/build"
    mkdir -p "$work/build"
    printf '%q ' "$srcdir/configure" "${conf[@]}" >"$work/configure-line.txt"
    echo >>"$work/configure-line.txt"
    (cd "$work/build" && nice -n 19 "$srcdir/configure" "${conf[@]}" >"$work/configure.log" 2>&1) || {
      tail -40 "$work/configure.log" >&2
      rm -f "$work/build/build.ninja"
      exit 1
    }
  fi

  log "building Qt with $jobs jobs at nice 19 (log: $work/build.log; about 35 minutes on 2 cores)"
  nice -n 19 cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 || {
    tail -40 "$work/build.log" >&2
    exit 1
  }

  log "installing Qt"
  rm -rf "$work/stage"
  DESTDIR="$work/stage" cmake --install "$work/build" >"$work/install.log" 2>&1 || {
    tail -20 "$work/install.log" >&2
    exit 1
  }
  local staged="$work/stage$prefix"
  mkdir -p "$staged/dln7w-recipe"
  cp -a "$recipe_dir/." "$staged/dln7w-recipe/"
  cp "$toolchain" "$work/configure-line.txt" "$staged/dln7w-recipe/"
  {
    echo "qt6-base source: $srcver"
    echo "compiler: $($triplet-g++-posix --version | head -1)"
    echo "built: $(date -u +%Y-%m-%dT%H:%M:%SZ) in $((SECONDS - started)) s with $jobs jobs"
  } >"$staged/dln7w-recipe/build-info.txt"
  mv -T "$staged" "$prefix"
  log "Qt cache ready: $prefix ($((SECONDS - started)) s)"
  if ((keep_work)); then
    log "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}

# --- programs ---------------------------------------------------------------------------------

cmake_cross_args() {
  local prefix=$1
  echo "-DCMAKE_TOOLCHAIN_FILE=$toolchain"
  echo "-DCMAKE_PREFIX_PATH=$prefix"
  echo "-DQT_HOST_PATH=/usr"
  echo "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake"
}

build_smoke() {
  local prefix=$1 out="$root/build-win-smoke"
  local -a args
  mapfile -t args < <(cmake_cross_args "$prefix")
  log "cross-building the smoke programs into $out"
  cmake -S "$smoke_dir" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release "${args[@]}" >/dev/null
  cmake --build "$out" --parallel "$jobs"
  ls -l "$out"/*.exe
}

# Runs both smoke programs under Wine in the sandbox and leaves what they showed beside them.
check_smoke() {
  local out="$root/build-win-smoke" sandbox="$root/scripts/wine-sandbox.sh"
  log "dln7w-smoke.exe under Wine on Xvfb"
  rm -f "$out"/smoke-screen.png "$out"/smoke-grab.png
  "$sandbox" --xvfb --timeout 120 --screenshot "8:$out/smoke-screen.png" -- \
    wine "$out/dln7w-smoke.exe" --info --quit-after 10000 --grab "Z:$out/smoke-grab.png" \
    | tee "$out/smoke-info.txt"
  [[ -s "$out/smoke-screen.png" && -s "$out/smoke-grab.png" ]] || { echo "smoke: no picture" >&2; exit 1; }
  log "comm-probe.exe on COM5, a pty whose master echoes"
  "$sandbox" --timeout 120 --pty 5 \
    --helper "exec python3 '$smoke_dir/pty-echo.py' --fd \$DLN7W_COM5_MASTER_FD --log '$out/comm-echo.log'" \
    -- wine "$out/comm-probe.exe" COM5 | tee "$out/comm-probe.txt"
  log "pictures: $out/smoke-screen.png $out/smoke-grab.png"
}

# The console's own Windows build with its test programs; the emulator runs them under Wine in
# the sandbox. Benchmarks, fuzzing and the Debian packaging stay Linux-only (CMakeLists.txt).
cross_build_project() {
  local prefix=$1 out="$root/build-win"
  local -a args
  mapfile -t args < <(cmake_cross_args "$prefix")
  log "cross-building the console and its tests into $out"
  cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release "${args[@]}" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$root/scripts/wine-sandbox.sh;wine" >/dev/null
  nice cmake --build "$out" --parallel "$jobs"
  ls -l "$out/src/console/dln7w-console.exe"
}

# The release zip: the program and the Russian/English readme (CRLF, as Windows editors expect).
make_zip() {
  local out="$root/build-win" version stage zip
  version=$(sed -n 's/^project(dln7w-console VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  zip="$out/dln7w-console-$version-win64.zip"
  stage=$(mktemp -d)
  cp "$out/src/console/dln7w-console.exe" "$stage/"
  sed 's/$/\r/' "$root/packaging/windows/README.txt" >"$stage/README.txt"
  rm -f "$zip"
  (cd "$stage" && cmake -E tar cf "$zip" --format=zip "--mtime=2026-01-01 00:00:00 UTC" dln7w-console.exe README.txt)
  rm -rf "$stage"
  log "release: $zip ($(stat -c %s "$zip") bytes)"
}

run_windows_tests() {
  log "Windows test suites under Wine"
  (cd "$root/build-win" && ctest --output-on-failure)
}

# --- main -------------------------------------------------------------------------------------

if ((print_prefix)); then
  qt_prefix
  exit 0
fi

run_started=$SECONDS
ensure_packages
ensure_deb_src
ensure_qt
prefix=$(qt_prefix)
[[ "$mode" == qt-only ]] && exit 0

((smoke)) && build_smoke "$prefix"
((smoke && run_check)) && check_smoke
if [[ "$mode" != smoke-only ]]; then
  cross_build_project "$prefix"
  make_zip
  ((run_tests)) && run_windows_tests
fi
log "done in $((SECONDS - run_started)) s"
