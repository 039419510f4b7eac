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
#   --no-qt-build      never build Qt: use the cache or restore it from the archive, else fail
#                      with the command that rebuilds it (what CI does)
#   --pack-qt DIR      then write the Qt cache as DIR/<cache name>.tar.xz and print its SHA-256
#   --no-install       never run apt-get; stop with the apt-get line if something is missing
#   --jobs N           parallel jobs for the Qt and program builds (default 2)
#   --keep-work        keep Qt's build tree (2.5 GB) after a successful install
#   --check            then run the smoke programs under scripts/wine-sandbox.sh: the window on
#                      Xvfb (screenshot and Qt's own grab as PNGs) and the serial probe on a pty
#   --tidy             then run clang-tidy over the *_win.cpp sources with the cross-build's
#                      compile commands (packaging/windows/tidy-pending.txt: files left out)
#   --reproducible     then build the console a second time in build-win-repro/ and compare
#                      the two .exe files byte for byte
#   --test             then run the Windows test suites under Wine (ctest in build-win/)
#   --no-smoke         leave the smoke programs out
#   --print-qt-prefix  print the Qt cache folder for the current recipe and exit (builds nothing)
#   -h, --help         this text
#
# Environment: XDG_CACHE_HOME (cache root, default ~/.cache), DLN7W_CACHE_DIR (overrides the
# whole ${XDG_CACHE_HOME}/dln7w folder), DLN7W_QT_ARCHIVE_DIR (where prepared Qt archives are,
# default ../shared/cache beside the project). ccache, among the packages it installs, is used
# for the programs.
#
# Cache: <cache>/qt-<qt version>-mingw-<hash>/ is the installed Qt (CMAKE_PREFIX_PATH for
# cross builds); <hash> is the first 12 hex digits of the SHA-256 over the files under
# packaging/windows/qt/, cmake/mingw-w64-x86_64.cmake, the qt6-base source version and the
# mingw g++ version. When it is missing and the archive folder holds <name>.tar.xz, it is
# restored from there (packaging/windows/restore-qt.py checks the archive before unpacking it).
# Otherwise it is built in <cache>/.work-<name>/ (resumed if interrupted; about 90 minutes on
# two cores) and renamed into place only after a complete install. Building fetches Debian's
# source with apt-get source, through a deb-src entry that it adds only for as long as that
# takes (/etc/apt/sources.list.d/dln7w-deb-src.sources) when apt has none.
#
# Outputs: build-win/src/console/dln7w-console.exe (static, stripped: one file), the release
# build-win/dln7w-console-<version>-win64.zip (the .exe and packaging/windows/README.txt), the
# test programs in build-win/tests/windows/, and build-win-smoke/ (dln7w-smoke.exe,
# comm-probe.exe; with --check also smoke-screen.png, smoke-grab.png, smoke-info.txt,
# comm-probe.txt, comm-echo.log). Every step's time is printed at the end.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
recipe_dir="$root/packaging/windows/qt"
smoke_dir="$root/packaging/windows/smoke"
cache_root=${DLN7W_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/dln7w}
archive_dir=${DLN7W_QT_ARCHIVE_DIR:-$root/../shared/cache}
triplet=x86_64-w64-mingw32

mode=auto        # auto | smoke-only | project | qt-only
allow_install=1
qt_build=1
pack_dir=""
jobs=2
keep_work=0
print_prefix=0
run_check=0
run_tests=0
run_tidy=0
run_repro=0
smoke=1

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }

while (($#)); do
  case "$1" in
    --smoke-only) mode=smoke-only ;;
    --project) mode=project ;;
    --qt-only) mode=qt-only ;;
    --no-qt-build) qt_build=0 ;;
    --pack-qt) pack_dir=${2:?--pack-qt needs a folder}; shift ;;
    --no-install) allow_install=0 ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift ;;
    --jobs=*) jobs=${1#--jobs=} ;;
    --keep-work) keep_work=1 ;;
    --print-qt-prefix) print_prefix=1 ;;
    --check) run_check=1 ;;
    --test) run_tests=1 ;;
    --tidy) run_tidy=1 ;;
    --reproducible) run_repro=1 ;;
    --no-smoke) smoke=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "build-windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "build-windows.sh: --jobs wants a positive number" >&2; exit 2; }

log() { printf '== %s\n' "$*"; }
fail() {
  printf 'build-windows.sh: %s\n' "$1" >&2
  shift
  (($#)) && printf '%s\n' "$@" >&2
  exit 1
}

# Seconds per step, printed at the end: "step seconds" lines.
timings=()
timed() {
  local step=$1 t0=$SECONDS
  shift
  "$@"
  timings+=("$step $((SECONDS - t0))")
}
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
  x11-utils                              # xwininfo: the console test finds its window
  iproute2                               # the sandbox's loopback
  clang-tidy                             # --tidy
  ccache                                 # --reproducible's second build takes the first one's objects
)

# Another apt run on a shared machine holds the package lock for a while: wait for it.
apt_wait=(-o DPkg::Lock::Timeout=900)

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
  as_root apt-get "${apt_wait[@]}" update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_wait[@]}" install -y -qq "${missing[@]}" >/dev/null
}

# apt-get source needs a deb-src entry. When apt has none, one goes into a .sources file of
# its own, built from the mirror the machine already uses, for as long as the fetch takes:
# remove_deb_src takes it out again, so the machine's apt setup ends as it was.
deb_src_file=/etc/apt/sources.list.d/dln7w-deb-src.sources
deb_src_added=0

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
  deb_src_added=1  # taken out again by remove_deb_src, at the latest on exit
  as_root install -m 0644 "$tmp" "$deb_src_file"
  rm -f "$tmp"
  as_root apt-get "${apt_wait[@]}" update -qq
}

remove_deb_src() {
  ((deb_src_added)) || return 0
  deb_src_added=0
  log "removing $deb_src_file again"
  as_root rm -f "$deb_src_file"
  as_root apt-get "${apt_wait[@]}" update -qq || true
}

# --- the Qt cache -----------------------------------------------------------------------------

# The target Qt must be the same version as the host Qt whose tools (moc, rcc, uic) it uses.
qt_source_version() {
  dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null ||
    fail "qt6-base-dev is not installed: the recipe hash needs its version"
}

# Recipe: every file under packaging/windows/qt/, the toolchain file, the Debian source version
# and the cross compiler's version. Any change names a new folder; old ones stay until removed.
recipe_hash() {
  local gxx
  gxx=$($triplet-g++-posix -dumpfullversion 2>/dev/null) ||
    fail "$triplet-g++-posix is not installed: the recipe hash needs its version"
  {
    local f
    while IFS= read -r f; do
      printf '== %s\n' "${f#"$root"/}"
      cat "$f"
    done < <(find "$recipe_dir" -type f | LC_ALL=C sort; echo "$toolchain")
    printf '== qt6-base source %s\n' "$(qt_source_version)"
    printf '== %s\n' "$gxx"
  } | sha256sum | cut -c1-12
}

qt_prefix() {
  local v h
  v=$(qt_source_version)
  v=${v%%[+~-]*}
  h=$(recipe_hash)
  echo "$cache_root/qt-$v-mingw-$h"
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
  [[ -e "$prefix" ]] && fail "$prefix exists but holds no whole Qt; remove it and run again"
  local rc=0
  python3 "$root/packaging/windows/restore-qt.py" --archives "$archive_dir" --cache "$cache_root" \
    --name "$name" || rc=$?
  case $rc in
    0) log "Qt cache: $prefix (restored from $archive_dir/$name.tar.xz)"; return 0 ;;
    3) ;;  # no archive for this recipe
    *) fail "the archive $archive_dir/$name.tar.xz was refused (see above); replace it or remove it" ;;
  esac
  if ((!qt_build)); then
    fail "no static Qt for this recipe ($name): no cache folder and no archive of that name in" \
      "  $archive_dir" \
      "The recipe (packaging/windows/qt/, cmake/mingw-w64-x86_64.cmake, Debian's qt6-base source or" \
      "the mingw g++) differs from the one the archive was built from, or the archive is missing." \
      "Rebuild it (about 90 minutes on two cores) and supply the archive it writes:" \
      "  scripts/build-windows.sh --qt-only --pack-qt $archive_dir"
  fi
  mkdir -p "$work"
  local started=$SECONDS srcver
  srcver=$(qt_source_version)

  if [[ ! -f "$work/src/.extracted" ]]; then
    ensure_deb_src
    log "fetching and unpacking qt6-base $srcver source"
    rm -rf "$work/src"
    mkdir -p "$work/src"
    (cd "$work/src" && apt-get source -qq "qt6-base=$srcver" >"$work/source.log" 2>&1) || {
      tail -20 "$work/source.log" >&2
      exit 1
    }
    touch "$work/src/.extracted"
    remove_deb_src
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

  log "building Qt with $jobs jobs at nice 19 (log: $work/build.log; about 90 minutes on two cores)"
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

# The archive restore-qt.py takes: the one cache folder, files and folders only, in name
# order with fixed owners, so that the same Qt packs to the same bytes.
pack_qt() {
  local prefix=$1 name tmp
  name=$(basename "$prefix")
  [[ -z "$(find "$prefix" ! -type f ! -type d -print -quit)" ]] ||
    fail "$prefix holds links or special files; restore-qt.py would refuse them"
  mkdir -p "$pack_dir"
  tmp=$(mktemp "$pack_dir/.$name.XXXXXX")
  log "packing $prefix into $pack_dir/$name.tar.xz"
  tar -C "$(dirname "$prefix")" --sort=name --owner=0 --group=0 --numeric-owner \
    --mode=u+rw,go-w --mtime=2026-01-01T00:00:00Z -cf - "$name" | xz -T1 -9 >"$tmp"
  chmod 0644 "$tmp"
  mv -f "$tmp" "$pack_dir/$name.tar.xz"
  log "$pack_dir/$name.tar.xz: SHA-256 $(sha256sum <"$pack_dir/$name.tar.xz" | cut -c1-64)" \
    "(put it in $pack_dir/README.md as \"SHA-256: <digest>\" after a line naming the archive)"
}

# --- programs ---------------------------------------------------------------------------------

cmake_cross_args() {
  local prefix=$1
  echo "-DCMAKE_TOOLCHAIN_FILE=$toolchain"
  echo "-DCMAKE_PREFIX_PATH=$prefix"
  echo "-DQT_HOST_PATH=/usr"
  echo "-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake"
  # ccache when it is there (a caller's own launcher wins); paths below the project are hashed
  # relative to it, so that a second build folder reuses the first one's objects.
  if [[ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]] && command -v ccache >/dev/null; then
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache"
    echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}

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
  local prefix=$1 out=${2:-$root/build-win} target=${3:-all}
  local -a args
  mapfile -t args < <(cmake_cross_args "$prefix")
  log "cross-building ${target/#all/the console and its tests} into $out"
  # The preset holds the toolchain, Qt's host tools and the emulator; the folder may differ.
  DLN7W_QT_PREFIX=$prefix cmake -S "$root" --preset windows -B "$out" "${args[@]}" >/dev/null
  nice cmake --build "$out" --parallel "$jobs" --target "$target"
  ls -l "$out/src/console/dln7w-console.exe"
}

# A release is the same file byte for byte whoever builds it where: the console built again in
# a second folder (fast where ccache has the first build's objects, a full compile otherwise)
# must equal the first.
check_reproducible() {
  local prefix=$1 first="$root/build-win/src/console/dln7w-console.exe"
  local again="$root/build-win-repro/src/console/dln7w-console.exe"
  rm -f "$again"
  cross_build_project "$prefix" "$root/build-win-repro" dln7w-console
  if ! cmp "$first" "$again"; then
    cmp -l "$first" "$again" | head -20 >&2
    fail "two builds of the same tree gave different .exe files (bytes above: offset, octal values)"
  fi
  log "reproducible: $first and $again are the same $(stat -c %s "$first") bytes"
}

# clang-tidy (.clang-tidy's checks) over the Windows sources, with the cross-build's compile
# commands. clang is told the target and the mingw compiler's C++ library folders, which it
# does not find by itself (their version folder is named "12-posix"). Files listed in
# packaging/windows/tidy-pending.txt are left out until they are clean, and named.
run_tidy() {
  local out="$root/build-win" pending="$root/packaging/windows/tidy-pending.txt"
  local -a files=() skipped=() extra=(-extra-arg=--target=$triplet)
  local f dir
  while IFS= read -r dir; do
    extra+=("-extra-arg=-isystem$dir")
  done < <(echo | $triplet-g++-posix -x c++ -E -Wp,-v - 2>&1 >/dev/null | sed -n 's|^ \(/.*/include/c++.*\)|\1|p')
  while IFS= read -r f; do
    if [[ -f "$pending" ]] && grep -qxF "$f" <(sed 's/#.*//; s/[[:space:]]*$//' "$pending"); then
      skipped+=("$f")
    else
      files+=("$root/$f")
    fi
  done < <(cd "$root" && git ls-files 'src/*_win.cpp')
  log "clang-tidy: ${#files[@]} Windows sources${skipped[*]:+; left out until clean: ${skipped[*]}}"
  ((${#files[@]})) || return 0  # (with no file, run-clang-tidy would check every one)
  run-clang-tidy -quiet -p "$out" -j "$jobs" "${extra[@]}" "${files[@]}" >"$out/clang-tidy.log" 2>&1 || {
    sed 's/\x1b\[[0-9;]*m//g' "$out/clang-tidy.log" | grep -E 'warning:|error:' | sort -u >&2
    fail "clang-tidy found problems in the Windows sources (log: $out/clang-tidy.log)"
  }
  log "clang-tidy: clean"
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

on_exit() {
  remove_deb_src
  local t line=""
  for t in "${timings[@]}"; do line+="${t/ /=} "; done
  log "times (s): ${line}total=$((SECONDS - run_started))"
}

run_started=$SECONDS
trap on_exit EXIT
timed packages ensure_packages
timed qt-cache ensure_qt
prefix=$(qt_prefix)
[[ -n "$pack_dir" ]] && timed pack-qt pack_qt "$prefix"
[[ "$mode" == qt-only ]] && exit 0

((smoke)) && timed smoke build_smoke "$prefix"
((smoke && run_check)) && timed smoke-check check_smoke
if [[ "$mode" != smoke-only ]]; then
  timed build cross_build_project "$prefix"
  timed zip make_zip
  ((run_tidy)) && timed tidy run_tidy
  ((run_repro)) && timed reproducible check_reproducible "$prefix"
  ((run_tests)) && timed wine-tests run_windows_tests
fi
log "done"
