#!/usr/bin/env bash
# The one way this project runs Windows programs under Wine: inside a private mount, PID and
# network namespace whose /dev holds only null, zero, random, urandom, a new devpts instance
# (ptmx, pts/), shm and the fd links, with every other mount remounted nodev, and a fresh Wine
# prefix whose COM ports point only at pseudo-terminals chosen here. It refuses to run if any
# /dev/ttyS* (or any other tty, console or hardware character device) is reachable inside.
#
#   scripts/wine-sandbox.sh [options] [--] command [args...]
#   e.g. scripts/wine-sandbox.sh --xvfb wine build-win-smoke/dln7w-smoke.exe --quit-after 2000
#
# Options:
#   --xvfb                 start Xvfb inside and set DISPLAY (otherwise there is no display)
#   --screen WxHxD         Xvfb screen size (default 1024x768x24)
#   --screenshot S:FILE    after S seconds (decimals allowed) save the Xvfb screen as PNG FILE
#                          (repeatable; needs --xvfb)
#   --com N=PATH           make COMN the host pseudo-terminal slave PATH (e.g. /dev/pts/7, made
#                          by the test with openpty(); the test keeps the master). Only pty
#                          slaves are accepted. Inside, the slave is /dev/wine-comN.
#   --pty N                make a new pty pair inside and COMN its slave. Helpers and the
#                          command get DLN7W_COMN_MASTER_FD (open master descriptor),
#                          DLN7W_COMN_SLAVE (slave path inside) and DLN7W_COMN_SLAVE_FD.
#   --helper CMD           run the shell command CMD inside the sandbox in the background before
#                          the command (repeatable), e.g. a panel simulator on a --pty master
#   --prefix DIR           use and keep the Wine prefix DIR (made if missing) instead of a fresh
#                          throw-away copy of the cached template prefix
#   --timeout S            stop the command after S seconds (default 300); exit status 124
#   --check-only           set the sandbox up, run the checks, list /dev and exit
#   --init-template        only make sure the cached template prefix exists
#   -h, --help             this text
#
# Inside: WINEPREFIX, WINEARCH=win64, WINEDEBUG (default -all, a caller's value is kept),
# WINEDLLOVERRIDES with mscoree and mshtml off (no Mono/Gecko download prompts) and
# winemenubuilder off (nothing written into the user's menus, MIME types or icons),
# DLN7W_SANDBOX=1 and DISPLAY with --xvfb. The network namespace has no interfaces but lo.
# Files: the template prefix is kept in ${XDG_CACHE_HOME:-~/.cache}/dln7w/wine-prefix-<wine
# version>-r<N>; a run's prefix is an overlay on it in a tmpfs that goes away with the run.
# Exit status: the command's; 97 when the sandbox refused to start (something forbidden is
# reachable); 98 when this machine cannot give it what it needs (namespaces or mounts refused,
# as in a chroot); 2 for usage errors. Wine never starts in either case.
# DLN7W_SANDBOX_SELFTEST=name|major adds a harmless forbidden node (a /dev/null named ttyS0,
# or an unopened node of /dev/fuse's number), =devtmpfs mounts the devtmpfs read-only and
# nodev on the staging folder, to show that the checks refuse (tests/windows/sandbox-refusals.sh).
set -euo pipefail

self=$(readlink -f "$0")
cache_root=${DLN7W_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/dln7w}
template_rev=3 # bump when the template setup below changes
stage=${DLN7W_SANDBOX_STAGE:-outer}

die() { echo "wine-sandbox: $*" >&2; exit 2; }
refuse() { echo "wine-sandbox: refusing to run: $*" >&2; exit 97; }
cannot() { echo "wine-sandbox: cannot build the sandbox on this machine: $*" >&2; exit 98; }
# A step the sandbox cannot do without: its failure is the machine's, told as such.
need() {
  local out
  out=$("$@" 2>&1) || cannot "$* failed${out:+: $out}"
}
usage() { sed -n '2,/^set -euo/p' "$self" | sed '$d; s/^# \{0,1\}//'; }

xvfb=0 screen=1024x768x24 timeout_s=300 prefix_dir="" check_only=0 init_template=0
coms=() ptys=() helpers=() shots=() cmd=()
orig_args=("$@")
while (($#)); do
  case "$1" in
    --xvfb) xvfb=1 ;;
    --screen) screen=${2:?--screen needs WxHxD}; shift ;;
    --screenshot) shots+=("${2:?--screenshot needs S:FILE}"); shift ;;
    --com) coms+=("${2:?--com needs N=PATH}"); shift ;;
    --pty) ptys+=("${2:?--pty needs N}"); shift ;;
    --helper) helpers+=("${2:?--helper needs a command}"); shift ;;
    --prefix) prefix_dir=${2:?--prefix needs a folder}; shift ;;
    --timeout) timeout_s=${2:?--timeout needs seconds}; shift ;;
    --check-only) check_only=1 ;;
    --init-template) init_template=1 ;;
    -h | --help) usage; exit 0 ;;
    --) shift; cmd=("$@"); break ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) cmd=("$@"); break ;;
  esac
  shift
done

valid_port() { [[ "$1" =~ ^[1-9][0-9]{0,2}$ ]] && (($1 <= 256)); }
for p in "${ptys[@]}"; do valid_port "$p" || die "--pty wants a port number 1..256, not $p"; done
for s in "${shots[@]}"; do
  [[ "$s" =~ ^[0-9]+(\.[0-9]+)?:.+ ]] || die "--screenshot wants SECONDS:FILE, not $s"
  ((xvfb)) || die "--screenshot needs --xvfb"
done
[[ "$timeout_s" =~ ^[1-9][0-9]*$ ]] || die "--timeout wants whole seconds"
if ((!check_only && !init_template)) && ((${#cmd[@]} == 0)); then
  die "no command given (see --help)"
fi

wine_version() { wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n' '_' | head -1; }
template_dir() { echo "$cache_root/wine-prefix-$(wine_version)-r$template_rev"; }

# Character devices allowed to be reachable inside: memory devices (1:*), ptmx (5:2) and
# pseudo-terminal slaves (136..143:*). Anything else (ttyS* 4:64+, virtual consoles 4:*,
# /dev/tty 5:0, /dev/console 5:1, USB serial ...) is refused.
allowed_char_dev() {
  local major=$1 minor=$2
  ((major == 1)) && return 0
  ((major == 5 && minor == 2)) && return 0
  ((major >= 136 && major <= 143)) && return 0
  return 1
}

# ---------------------------------------------------------------------------------------------
# outer: runs on the host, checks the arguments and enters the namespaces.
# ---------------------------------------------------------------------------------------------
if [[ "$stage" == outer ]]; then
  [[ $(id -u) -eq 0 ]] || die "needs root for its mount namespace (try: sudo $0 ...)"
  command -v unshare >/dev/null || die "unshare (util-linux) is missing"
  ((check_only)) || command -v wine >/dev/null || die "wine is missing (scripts/build-windows.sh installs it)"
  ((xvfb)) && { command -v Xvfb >/dev/null || die "Xvfb is missing (apt-get install xvfb)"; }
  ((${#shots[@]})) && { command -v xwd >/dev/null && command -v convert >/dev/null ||
    die "--screenshot needs xwd and convert (apt-get install x11-apps imagemagick)"; }

  for c in "${coms[@]}"; do
    [[ "$c" =~ ^([0-9]+)=(/.+)$ ]] || die "--com wants N=/absolute/path, not $c"
    path=$(readlink -f "${BASH_REMATCH[2]}")
    valid_port "${c%%=*}" || die "--com wants a port number 1..256, not ${c%%=*}"
    [[ -c "$path" ]] || die "--com $c: $path is not a character device"
    read -r major minor <<<"$(stat -c '%t %T' "$path")"
    major=$((16#$major)) minor=$((16#$minor))
    ((major >= 136 && major <= 143)) || die "--com $c: $path is not a pseudo-terminal slave ($major:$minor)"
  done
  for p in "${ptys[@]}"; do
    for c in "${coms[@]}"; do [[ "${c%%=*}" == "$p" ]] && die "COM$p given by both --com and --pty"; done
  done

  # The template prefix is made once, itself inside the sandbox, in a work folder that is
  # renamed into place only when complete.
  tpl=$(template_dir)
  if ((!check_only)) && [[ -z "$prefix_dir" && -z "${DLN7W_SANDBOX_MAKE_TEMPLATE:-}" && ! -f "$tpl/.complete" ]]; then
    mkdir -p "$cache_root"
    exec 8>"$cache_root/.lock-wine-prefix"
    flock 8
    if [[ ! -f "$tpl/.complete" ]]; then
      work="$cache_root/.work-$(basename "$tpl")"
      rm -rf "$work"
      t0=$(date +%s%N)
      DLN7W_SANDBOX_MAKE_TEMPLATE="$work" "$self" --timeout 600 --init-template
      touch "$work/.complete"
      t1=$(date +%s%N)
      printf '%d.%03d\n' $(((t1 - t0) / 1000000000)) $(((t1 - t0) / 1000000 % 1000)) >"$work/.init-seconds"
      mv -T "$work" "$tpl"
      echo "wine-sandbox: template prefix ready in $(cat "$tpl/.init-seconds") s: $tpl" >&2
    fi
    exec 8>&-
  fi
  if ((init_template)) && [[ -z "${DLN7W_SANDBOX_MAKE_TEMPLATE:-}" ]]; then
    exit 0
  fi

  # A chroot whose root is no mount point, or a container without the right to make
  # namespaces, is told apart from a sandbox that refuses.
  need unshare --mount --net --pid --fork --mount-proc --propagation private -- true
  staging=$(mktemp -d /tmp/dln7w-sandbox.XXXXXX)
  rc=0
  DLN7W_SANDBOX_STAGE=inner DLN7W_SANDBOX_STAGING="$staging" DLN7W_SANDBOX_TEMPLATE="$tpl" \
    unshare --mount --net --pid --fork --mount-proc --propagation private -- \
    "$self" "${orig_args[@]}" || rc=$?
  rmdir "$staging" 2>/dev/null || true
  exit "$rc"
fi

# ---------------------------------------------------------------------------------------------
# inner: PID 1 of the new namespaces. Builds /dev, hides everything else, then checks.
# ---------------------------------------------------------------------------------------------
if [[ "$stage" == inner ]]; then
  need mount --make-rprivate /
  new=$DLN7W_SANDBOX_STAGING
  need mount -t tmpfs -o mode=0755,nosuid,size=16m dln7w-dev "$new"
  need mknod -m 0666 "$new/null" c 1 3
  mknod -m 0666 "$new/zero" c 1 5
  mknod -m 0666 "$new/random" c 1 8
  mknod -m 0666 "$new/urandom" c 1 9
  mkdir -m 0755 "$new/pts"
  need mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$new/pts"
  ln -s pts/ptmx "$new/ptmx"
  mkdir -m 1777 "$new/shm"
  mount -t tmpfs -o mode=1777,nosuid,nodev dln7w-shm "$new/shm"
  ln -s /proc/self/fd "$new/fd"
  ln -s /proc/self/fd/0 "$new/stdin"
  ln -s /proc/self/fd/1 "$new/stdout"
  ln -s /proc/self/fd/2 "$new/stderr"
  for c in "${coms[@]}"; do
    n=${c%%=*}
    touch "$new/wine-com$n"
    mount --bind "$(readlink -f "${c#*=}")" "$new/wine-com$n"
  done
  case "${DLN7W_SANDBOX_SELFTEST:-}" in
    name) mknod -m 0600 "$new/ttyS0" c 1 3 ;;
    major) mknod -m 0600 "$new/selftest-node" c 10 229 ;;
  esac
  need umount -l /dev
  need mount --move "$new" /dev
  [[ "${DLN7W_SANDBOX_SELFTEST:-}" == devtmpfs ]] &&
    mount -t devtmpfs -o ro,nodev,noexec,nosuid dln7w-selftest "$DLN7W_SANDBOX_STAGING"

  # Device nodes anywhere else (a stray ttyS0 on some disk) cannot be opened: nodev on every
  # other mount, keeping its other per-mount flags.
  while read -r _ _ _ _ mp opts _; do
    mp=$(printf '%b' "${mp//\\/\\0}")
    case "$mp" in /dev | /dev/*) continue ;; esac
    keep=$(tr ',' '\n' <<<"$opts" | grep -xE 'ro|nosuid|noexec|noatime|nodiratime|relatime' | paste -sd, -)
    mount -o "remount,bind,nodev${keep:+,$keep}" "$mp"
  done < <(cat /proc/self/mountinfo)

  # Private X socket and wineserver folders: nothing of the host's shows up, nothing leaks out.
  mkdir -p /tmp/.X11-unix "/tmp/.wine-$(id -u)"
  mount -t tmpfs -o mode=1777,nosuid,nodev dln7w-x11 /tmp/.X11-unix
  mount -t tmpfs -o mode=0700,nosuid,nodev dln7w-wineserver "/tmp/.wine-$(id -u)"
  ip link set lo up 2>/dev/null || true

  # Pseudo-terminals of their own: a small Python step opens them and comes back here with the
  # descriptors inherited.
  if ((${#ptys[@]})); then
    exec env DLN7W_SANDBOX_STAGE=run python3 -c '
import os, sys, tty
self_path, rest = sys.argv[1], sys.argv[2:]
cut = rest.index("--")
ports, args = rest[:cut], rest[cut + 1:]
for n in ports:
    master, slave = os.openpty()
    tty.setraw(slave)
    os.set_inheritable(master, True)
    os.set_inheritable(slave, True)
    os.environ["DLN7W_COM%s_MASTER_FD" % n] = str(master)
    os.environ["DLN7W_COM%s_SLAVE_FD" % n] = str(slave)
    os.environ["DLN7W_COM%s_SLAVE" % n] = os.ttyname(slave)
os.execv(self_path, [self_path] + args)
' "$self" "${ptys[@]}" -- "${orig_args[@]}"
  fi
  stage=run
fi

# ---------------------------------------------------------------------------------------------
# run: still PID 1 inside. Checks, then prefix, display, helpers and the command.
# ---------------------------------------------------------------------------------------------
[[ "$stage" == run ]] || die "unknown stage $stage"

check_sandbox() {
  shopt -s nullglob
  local f major minor mp
  local serial=(/dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/serial*)
  ((${#serial[@]} == 0)) || refuse "${serial[*]} visible inside"
  while IFS= read -r f; do
    read -r major minor <<<"$(stat -c '%t %T' "$f")"
    allowed_char_dev $((16#$major)) $((16#$minor)) ||
      refuse "$f ($((16#$major)):$((16#$minor))) is a character device other than a pty or memory device"
  done < <(find /dev -type c)
  # A devtmpfs is the host's whole /dev (a chroot's /dev left mounted, say): name where.
  local devtmpfs
  devtmpfs=$(awk '{ for (i = 7; $i != "-"; i++); if ($(i + 1) == "devtmpfs") print $5 }' /proc/self/mountinfo |
    while IFS= read -r mp; do printf '%b\n' "${mp//\\/\\0}"; done | paste -sd ' ')
  [[ -z "$devtmpfs" ]] ||
    refuse "a devtmpfs (the host's devices) is mounted at $devtmpfs; unmount it (umount $devtmpfs) and run again"
  # Only the topmost mount on each path can be reached; later lines cover earlier ones.
  local -A top=()
  while read -r _ _ _ _ mp opts _; do top[$mp]=$opts; done </proc/self/mountinfo
  for mp in "${!top[@]}"; do
    case "$mp" in /dev | /dev/*) continue ;; esac
    [[ ",${top[$mp]}," == *,nodev,* ]] || refuse "$mp is mounted without nodev"
  done
  # Inherited descriptors: a caller's stdin or stdout could be the serial console itself.
  for f in /proc/$$/fd/*; do
    [[ -c "$f" ]] || continue
    read -r major minor <<<"$(stat -L -c '%t %T' "$f")"
    allowed_char_dev $((16#$major)) $((16#$minor)) ||
      refuse "inherited descriptor ${f##*/} is a tty or other device ($((16#$major)):$((16#$minor)))"
  done
  shopt -u nullglob
}
check_sandbox

if ((check_only)); then
  echo "sandbox /dev:"
  ls -la /dev /dev/pts
  echo "mounts:"
  awk '{print $5, $6, $9}' /proc/self/mountinfo
  echo "checks passed"
  exit 0
fi

export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts, and no menu builder: it would write menu entries, menu
# files and MIME types for the prefix's programs into the user's own desktop folders.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export DLN7W_SANDBOX=1
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY

persistent=0
if [[ -n "${DLN7W_SANDBOX_MAKE_TEMPLATE:-}" ]]; then
  export WINEPREFIX=$DLN7W_SANDBOX_MAKE_TEMPLATE
  persistent=1
elif [[ -n "$prefix_dir" ]]; then
  mkdir -p "$prefix_dir"
  export WINEPREFIX=$(readlink -f "$prefix_dir")
  persistent=1
else
  # Throw-away prefix: an overlay on the template, its changes in a tmpfs.
  run=$DLN7W_SANDBOX_STAGING
  mount -t tmpfs -o mode=0700,nosuid,nodev dln7w-run "$run"
  mkdir "$run/upper" "$run/work" "$run/prefix"
  mount -t overlay overlay -o "lowerdir=$DLN7W_SANDBOX_TEMPLATE,upperdir=$run/upper,workdir=$run/work" "$run/prefix"
  export WINEPREFIX=$run/prefix
fi

if [[ -n "${DLN7W_SANDBOX_MAKE_TEMPLATE:-}" || ! -d "$WINEPREFIX/dosdevices" ]]; then
  wine wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  [[ -f "$WINEPREFIX/system.reg" ]] || { echo "wine-sandbox: wineboot made no prefix" >&2; exit 1; }
  # Text smoothing on (ClearType), as Windows ships. Wine's default draws without it, and
  # hinted glyphs of small fonts then may come out as no pixels at all: the log's "!" in the
  # fallback for Tahoma at 8 pt did.
  smoothing=$(mktemp /tmp/dln7w-smoothing.XXXXXX.reg)
  printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Control Panel\Desktop]' \
    '"FontSmoothing"="2"' '"FontSmoothingType"=dword:00000002' >"$smoothing"
  wine regedit /S "$smoothing" >/dev/null 2>&1 || true
  wineserver -w
  rm -f "$smoothing"
  grep -q '"FontSmoothingType"=dword:00000002' "$WINEPREFIX/user.reg" ||
    { echo "wine-sandbox: could not switch text smoothing on" >&2; exit 1; }
fi

# COM ports: none but the ones asked for. Each is linked in dosdevices (enough for CreateFile)
# and named in HKLM\Software\Wine\Ports, from which Wine's mount manager also lists it in
# HARDWARE\DEVICEMAP\SERIALCOMM and QueryDosDevice, as a port enumeration expects.
rm -f "$WINEPREFIX"/dosdevices/com[0-9]*
port_values=()
for c in "${coms[@]}"; do
  ln -s "/dev/wine-com${c%%=*}" "$WINEPREFIX/dosdevices/com${c%%=*}"
  port_values+=("\"COM${c%%=*}\"=\"/dev/wine-com${c%%=*}\"")
done
for p in "${ptys[@]}"; do
  var="DLN7W_COM${p}_SLAVE"
  ln -s "${!var}" "$WINEPREFIX/dosdevices/com$p"
  port_values+=("\"COM$p\"=\"${!var}\"")
done
if ((${#port_values[@]})); then
  # The registry file is edited before any Wine process of this prefix runs.
  wineserver -k 2>/dev/null || true
  awk -v values="$(printf '%s\n' "${port_values[@]}")" '
    function emit() { printf "%s\n", values; done = 1 }
    pending && !/^#time=/ { emit(); pending = 0 }
    { print }
    pending && /^#time=/ { emit(); pending = 0 }
    /^\[Software\\\\Wine\\\\Ports\] / { pending = 1 }
    END { if (pending) emit(); if (!done) printf "\n[Software\\\\Wine\\\\Ports]\n%s", values }
  ' "$WINEPREFIX/system.reg" >"$WINEPREFIX/system.reg.new"
  mv "$WINEPREFIX/system.reg.new" "$WINEPREFIX/system.reg"
fi
[[ -n "${DLN7W_SANDBOX_MAKE_TEMPLATE:-}" ]] && exit 0

if ((xvfb)); then
  dfile=$(mktemp /tmp/.X11-unix/.displayfd.XXXXXX)
  Xvfb -displayfd 5 -screen 0 "$screen" -nolisten tcp 5>"$dfile" >/dev/null 2>&1 &
  for _ in $(seq 100); do
    [[ -s "$dfile" ]] && break
    sleep 0.1
  done
  [[ -s "$dfile" ]] || { echo "wine-sandbox: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(tr -d '\n' <"$dfile")
fi

shot_pids=()
for s in "${shots[@]}"; do
  delay=${s%%:*} file=${s#*:}
  (sleep "$delay" && xwd -root -silent -display "$DISPLAY" | convert xwd:- "png:$file") &
  shot_pids+=($!)
done
for h in "${helpers[@]}"; do
  bash -c "$h" &
done

rc=0
timeout --kill-after=5 "$timeout_s" "${cmd[@]}" || rc=$?
# Let screenshots still pending finish; helpers and servers end with the namespace.
for p in "${shot_pids[@]}"; do wait "$p" || echo "wine-sandbox: a screenshot failed" >&2; done
if ((persistent)); then
  timeout 30 wineserver -w || true
else
  wineserver -k 2>/dev/null || true
fi
exit "$rc"
