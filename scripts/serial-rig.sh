#!/usr/bin/env bash
# The console on the kernel's own serial drivers, without hardware: a QEMU guest running
# Debian 12's kernel with an emulated FTDI USB-serial adapter (ftdi_sio, /dev/ttyUSB0 = COM33)
# and a 16550 UART (8250, /dev/ttyS1 = COM2), each wired to a pseudo-terminal on this machine
# where a virtual panel (dln7w-panel --device --echo) serves the bus. The guest runs this
# build's own programs, reached read-only over 9p, and the suite tests/rig/rig_guest_test
# against its two ports; its console is a file here. QEMU's monitor unplugs and replugs the
# adapter when the guest asks. No host serial device is ever named: every chardev is a
# pseudo-terminal or a file, and the command line is checked for that before QEMU starts.
#
#   scripts/serial-rig.sh [--build-dir DIR] [--bench [SECONDS]] [--smp N] [--accel auto|kvm|tcg]
#                         [--keep] [-- EXTRA-QEMU-ARGS...]
#   scripts/serial-rig.sh --check-qemu-args QEMU-ARGS...   (only the check; exit 2 when refused)
#
# --bench runs the wake-up benchmark in the guest after the suite; DLN7W_RIG_COMMAND, when set,
# runs that command line (programs of the build tree) in the guest instead of the suite. Exit
# status: 0 when the suite passed, 1 when it failed, 77 when this machine cannot run QEMU at all
# (said why).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=$root/build
bench=""
smp=1
accel=tcg
keep=0
extra=()
check_only=0
memory=1024
limit=900  # seconds the guest may run before it counts as hung

usage() { sed -n '11,18p' "$0" | sed 's/^# \{0,1\}//'; }

while (($#)); do
  case $1 in
    --build-dir) build=$(cd "$2" && pwd); shift 2 ;;
    --bench)
      bench=10
      if [[ ${2:-} =~ ^[0-9]+$ ]]; then bench=$2; shift; fi
      shift ;;
    --smp) smp=$2; shift 2 ;;
    --accel) accel=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --check-qemu-args) check_only=1; shift; extra=("$@"); break ;;
    --) shift; extra=("$@"); break ;;
    -h | --help) usage; exit 0 ;;
    *) echo "serial-rig: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
  esac
done

# ---- the check: every character device QEMU opens is a pseudo-terminal or a plain file ------

refusal=""
refuse() { refusal=$1; return 1; }

# A file chardev's path: absolute, outside the kernel's own trees, no link, nothing but a plain
# file if it is there at all, in a folder that is no link either.
check_file_path() {
  local path=$1
  [[ $path == /* ]] || { refuse "file path '$path' is not absolute"; return; }
  [[ $path != *..* ]] || { refuse "file path '$path' climbs with .."; return; }
  case $path in /dev/* | /proc/* | /sys/* | /run/udev/*)
    refuse "file path '$path' is in a device or kernel tree"; return ;;
  esac
  local dir
  dir=$(dirname "$path")
  [[ ! -L $dir ]] || { refuse "the folder of '$path' is a link"; return; }
  case $(realpath -m "$dir") in /dev | /dev/* | /proc | /proc/* | /sys | /sys/*)
    refuse "file path '$path' leads into a device or kernel tree"; return ;;
  esac
  [[ ! -L $path ]] || { refuse "file path '$path' is a link"; return; }
  [[ ! -e $path || -f $path ]] || { refuse "file path '$path' is no plain file"; return; }
}

# The value of key=... in a comma-separated option list.
option_value() { tr ',' '\n' <<<"$1" | sed -n "s/^$2=//p" | head -n1; }

declare -A chardevs=()
check_chardev() {
  local spec=$1 backend=${1%%,*} id
  id=$(option_value "$spec" id)
  [[ -n $id ]] || { refuse "chardev '$spec' has no id"; return; }
  case $backend in
    pty) ;;
    file) check_file_path "$(option_value "$spec" path)" || return ;;
    *) refuse "chardev backend '$backend' (only pty and file are allowed)"; return ;;
  esac
  chardevs[$id]=$backend
}

check_serial() {
  case $1 in
    chardev:*) [[ -n ${chardevs[${1#chardev:}]:-} ]] || refuse "serial line '$1' names no pty or file chardev" ;;
    pty | none | null) ;;
    file:*) check_file_path "${1#file:}" ;;
    *) refuse "serial line '$1' (only pty, file: or chardev: of a pty or file chardev)" ;;
  esac
}

check_monitor() {
  case $1 in
    none) ;;
    unix:*) check_file_path "$(cut -d, -f1 <<<"${1#unix:}")" ;;
    chardev:*) [[ -n ${chardevs[${1#chardev:}]:-} ]] || refuse "monitor '$1' names no pty or file chardev" ;;
    *) refuse "monitor '$1' (only a unix socket or none)" ;;
  esac
}

check_device() {
  local driver=${1%%,*} chardev
  case $driver in
    usb-host | vfio* | pci-assign | *-passthrough | usb-redir)
      refuse "device '$driver' would hand a host device to the guest"; return ;;
  esac
  chardev=$(option_value "$1" chardev)
  [[ -z $chardev || -n ${chardevs[$chardev]:-} ]] || refuse "device '$1' names no pty or file chardev"
}

# check_qemu_args ARGS...: true when QEMU would open no host device; else `refusal` says why.
check_qemu_args() {
  chardevs=()
  local args=("$@") i opt value
  # Chardevs first: -serial, -monitor and -device may name one defined later.
  for ((i = 0; i < ${#args[@]}; i++)); do
    opt=${args[i]/#--/-}
    [[ $opt == -chardev ]] || continue
    check_chardev "${args[i + 1]:-}" || return 1
  done
  for ((i = 0; i < ${#args[@]}; i++)); do
    opt=${args[i]/#--/-} value=${args[i + 1]:-}
    case $opt in
      -chardev) ;;
      -serial) check_serial "$value" || return 1 ;;
      -monitor | -qmp) check_monitor "$value" || return 1 ;;
      -mon) [[ -n ${chardevs[$(option_value "$value" chardev)]:-} ]] ||
        { refuse "monitor '$value' names no pty or file chardev"; return 1; } ;;
      -device) check_device "$value" || return 1 ;;
      -parallel | -debugcon | -gdb | -s | -usbdevice | -readconfig | -add-fd | -netdev | -net | \
        -nic | -virtioconsole | -incoming)
        refuse "option '$opt' is not allowed in the rig"; return 1 ;;
      *) continue ;;
    esac
  done
}

if ((check_only)); then
  if check_qemu_args "${extra[@]}"; then echo "accepted"; exit 0; fi
  echo "serial-rig: refused: $refusal" >&2
  exit 2
fi

# ---- what the rig needs --------------------------------------------------------------------

skip() { echo "SKIP: $*"; echo "0 passed, 0 failed, 1 skipped"; exit 77; }
fail() { echo "serial-rig: $*" >&2; echo "0 passed, 1 failed"; exit 1; }

[[ $build != *[[:space:]]* ]] || fail "the build folder's path must not hold blanks: $build"
guest_test=$build/tests/rig/rig_guest_test
guest_bench=$build/bench/rig/bench_wakeups
panel=$build/src/panel/dln7w-panel
[[ -x $guest_test && -x $panel ]] || fail "build first: $guest_test or $panel is missing"
[[ -z $bench || -x $guest_bench ]] || fail "build first: $guest_bench is missing"

[[ $(uname -m) == x86_64 ]] || skip "the rig runs an x86-64 guest; this machine is $(uname -m)"
apt_wait=(-o DPkg::Lock::Timeout=900)
as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo "$@"
  else return 1
  fi
}
missing=()
for p in qemu-system-x86 busybox-static cpio python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "serial-rig: installing ${missing[*]}"
  as_root apt-get "${apt_wait[@]}" update -qq &&
    as_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_wait[@]}" install -y -qq \
      --no-install-recommends "${missing[@]}" >/dev/null ||
    skip "QEMU cannot be installed here (needs root or sudo): apt-get install ${missing[*]}"
fi

# Debian 12's own kernel, downloaded once and kept unpacked: the image and the modules the guest
# loads, never installed on this machine.
modules=(drivers/usb/common/usb-common drivers/usb/core/usbcore drivers/usb/host/xhci-hcd
  drivers/usb/host/xhci-pci drivers/usb/serial/usbserial drivers/usb/serial/ftdi_sio
  drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev
  drivers/virtio/virtio_pci_modern_dev drivers/virtio/virtio_pci net/9p/9pnet
  net/9p/9pnet_virtio fs/netfs/netfs fs/fscache/fscache fs/9p/9p)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/dln7w/rig-kernel
mkdir -p "$cache"
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*-amd64\)$/\1/p' | head -n1
}
fetch_kernel() {
  local package=$1 version dir tmp
  version=$(apt-cache show --no-all-versions "$package" 2>/dev/null | sed -n 's/^Version: //p' | head -n1)
  [[ -n $version ]] || return 1
  dir=$cache/${package}_$version
  if [[ ! -e $dir/ready ]]; then
    echo "serial-rig: fetching $package $version into $cache"
    tmp=$(mktemp -d "$cache/.fetch.XXXXXX")
    # apt's download user cannot write here; the package is checked against its index all the same.
    (cd "$tmp" && apt-get download "$package=$version" 2>&1 | grep -v '^W: Download is performed unsandboxed') || true
    local deb
    deb=$(ls "$tmp"/*.deb 2>/dev/null | head -n1)
    [[ -n $deb ]] || { rm -rf "$tmp"; return 1; }
    mkdir -p "$tmp/unpacked" "$tmp/kernel/modules"
    dpkg-deb -x "$deb" "$tmp/unpacked"
    cp "$tmp"/unpacked/boot/vmlinuz-* "$tmp/kernel/vmlinuz"
    for m in "${modules[@]}"; do
      cp "$tmp"/unpacked/lib/modules/*/kernel/"$m".ko "$tmp/kernel/modules/" || { rm -rf "$tmp"; return 1; }
    done
    mv "$deb" "$tmp/kernel/"
    rm -rf "$dir" && mv "$tmp/kernel" "$dir" && rm -rf "$tmp"
    touch "$dir/ready"
  fi
  echo "$dir"
}
kdir=""
package=$(kernel_package || true)
[[ -n $package ]] && kdir=$(fetch_kernel "$package" | tail -n1 || true)
if [[ -z $kdir || ! -e $kdir/ready ]] && as_root apt-get "${apt_wait[@]}" update -qq 2>/dev/null; then
  # The package index was old: the version it named may be gone from the archive.
  package=$(kernel_package || true)
  [[ -n $package ]] && kdir=$(fetch_kernel "$package" | tail -n1 || true)
fi
if [[ -z $kdir || ! -e $kdir/ready ]]; then
  # No package index or no download: the newest kernel fetched before will do.
  kdir=$(ls -d "$cache"/linux-image-*/ready 2>/dev/null | sort -V | tail -n1 | xargs -r dirname)
  [[ -n $kdir ]] || skip "no Debian kernel package could be fetched and none is in $cache"
fi

case $accel in
  auto) if [[ -r /dev/kvm && -w /dev/kvm ]]; then accel=kvm; else accel=tcg; fi ;;
  kvm | tcg) ;;
  *) fail "--accel must be auto, kvm or tcg" ;;
esac

# ---- one run ------------------------------------------------------------------------------

run=$build/rig-run
exec 8>"$build/rig.lock"
flock -n 8 || fail "another rig runs on $build"
rm -rf "$run"
mkdir -p "$run/initrd"
pids=()
declare -A panels=()  # line name -> the pid of its panel
cleanup() {
  local p
  for p in "${pids[@]}" "${panels[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ((keep)) || rm -rf "$run/initrd" "$run/initrd.gz"
}
trap cleanup EXIT

# The initramfs: busybox, the modules and the first process.
(
  cd "$run/initrd"
  mkdir -p bin dev proc sys newroot lib/modules
  cp /bin/busybox bin/busybox
  cp "$kdir"/modules/*.ko lib/modules/
  cp "$root/tests/rig/guest-init.sh" init
  chmod 0755 init
  find . | cpio -o -H newc --quiet | gzip -1 >"$run/initrd.gz"
)

# What the guest runs, and with what: its panels' files are in this run folder.
command="$guest_test"
[[ -n ${DLN7W_RIG_COMMAND:-} ]] && command=$DLN7W_RIG_COMMAND
if [[ -n $bench ]]; then
  command="$guest_test; echo RIG-SUITE \$?; $guest_bench $bench"
fi
cat >"$run/guest.env" <<EOF
RIG_ENV="DLN7W_RIG_RUN=$run DLN7W_RIG_PANEL_USB=$run/panel-usb.log DLN7W_RIG_PANEL_UART=$run/panel-uart.log"
RIG_COMMAND="$command"
EOF

qemu=(qemu-system-x86_64 -machine q35 -accel "$accel" -nodefaults -no-user-config -display none
  -no-reboot -m "$memory" -smp "$smp"
  -kernel "$kdir/vmlinuz" -initrd "$run/initrd.gz"
  -append "console=ttyS0 quiet panic=-1 rdinit=/init dln7w.build=$build dln7w.run=$run"
  -chardev "file,id=console,path=$run/console.log" -serial chardev:console
  -chardev pty,id=uart1 -serial chardev:uart1
  -device qemu-xhci,id=xhci -chardev pty,id=usb1 -device usb-serial,id=adapter,chardev=usb1
  -fsdev "local,id=usr,path=/usr,security_model=none,readonly=on"
  -device virtio-9p-pci,fsdev=usr,mount_tag=usr
  -fsdev "local,id=build,path=$build,security_model=none,readonly=on"
  -device virtio-9p-pci,fsdev=build,mount_tag=build
  -monitor "unix:$run/monitor.sock,server,nowait"
  "${extra[@]}")
check_qemu_args "${qemu[@]:1}" || fail "refused: $refusal"

started=$SECONDS
echo "serial-rig: guest on $accel, $smp cores, kernel $(basename "$kdir")"
: >"$run/console.log"
# The load test's timing is the guest's, and a busy machine that takes the guest's processors
# away makes it miss ticks: where allowed, QEMU goes ahead of ordinary work.
priority=()
[[ $(id -u) -eq 0 ]] && priority=(nice -n -10)
"${priority[@]}" "${qemu[@]}" >"$run/qemu.log" 2>&1 &
qemu_pid=$!
pids+=("$qemu_pid")

# QEMU names the pseudo-terminals it made for the two lines.
pty_of() { sed -n "s|^char device redirected to \(/dev/pts/[0-9]*\) (label $1).*|\1|p" "$run/qemu.log"; }
for _ in $(seq 100); do
  [[ -n $(pty_of usb1) && -n $(pty_of uart1) ]] && break
  kill -0 "$qemu_pid" 2>/dev/null || { cat "$run/qemu.log" >&2; fail "QEMU did not start"; }
  sleep 0.1
done
usb_pty=$(pty_of usb1) uart_pty=$(pty_of uart1)
[[ -n $usb_pty && -n $uart_pty ]] || fail "QEMU named no pseudo-terminals"
declare -A ptys=([usb]=$usb_pty [uart]=$uart_pty)
# start_panels echo|quiet: (re)starts both lines' panels, each appending to its file, and says
# so in $run/panels ("echo 1", "quiet 2", …) once they serve their lines.
generation=0
start_panels() {
  local mode=$1 name echo=() ports
  [[ $mode == echo ]] && echo=(--echo)
  for name in "${!panels[@]}"; do kill -TERM "${panels[$name]}" 2>/dev/null || true; done
  for name in "${!panels[@]}"; do wait "${panels[$name]}" 2>/dev/null || true; done
  for name in usb uart; do
    ports=$(grep -c '^PORT ' "$run/panel-$name.log" 2>/dev/null || true)
    "$panel" --device "${ptys[$name]}" --machine --address 5 "${echo[@]}" \
      >>"$run/panel-$name.log" 2>>"$run/panel-$name.err" &
    panels[$name]=$!
    for _ in $(seq 100); do
      (($(grep -c '^PORT ' "$run/panel-$name.log") > ${ports:-0})) && break
      sleep 0.1
    done
    (($(grep -c '^PORT ' "$run/panel-$name.log") > ${ports:-0})) ||
      fail "the $name panel did not start: $(cat "$run/panel-$name.err")"
  done
  generation=$((generation + 1))
  echo "$mode $generation" >"$run/panels.new" && mv "$run/panels.new" "$run/panels"
}
start_panels echo
touch "$run/host-ready"

monitor() {
  python3 - "$run/monitor.sock" "$1" <<'EOF'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall((sys.argv[2] + "\n").encode())
time.sleep(0.5)
s.close()
EOF
}

# Follows the guest's console for its requests until it powers off.
seen=0
deadline=$((SECONDS + limit))
while kill -0 "$qemu_pid" 2>/dev/null && ((SECONDS < deadline)); do
  mapfile -t lines < <(tail -n +$((seen + 1)) "$run/console.log" | tr -d '\r')
  for l in "${lines[@]}"; do
    case $l in
      "RIG-REQUEST unplug") echo "serial-rig: unplugging the adapter"; monitor "device_del adapter" ;;
      "RIG-REQUEST replug") echo "serial-rig: plugging the adapter in again"
        monitor "device_add usb-serial,id=adapter,chardev=usb1,bus=xhci.0" ;;
      "RIG-REQUEST panels "*) echo "serial-rig: panels: ${l#RIG-REQUEST panels }"
        start_panels "${l#RIG-REQUEST panels }" ;;
    esac
  done
  seen=$((seen + ${#lines[@]}))
  sleep 0.2
done
if kill -0 "$qemu_pid" 2>/dev/null; then
  kill "$qemu_pid"
  echo "serial-rig: the guest did not finish within $limit s" >&2
fi
wait "$qemu_pid" 2>/dev/null || true
for p in "${panels[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=() panels=()

# What the guest said, without the kernel's and the rig's own lines.
grep -v -e '^RIG-GUEST ' -e '^\[ *[0-9.]*\]' "$run/console.log" | tr -d '\r' || true
grep '^RIG-GUEST ' "$run/console.log" | tr -d '\r' | sed 's/^RIG-GUEST /serial-rig: guest: /' || true
echo "serial-rig: guest ran $((SECONDS - started)) s; panels' output in $run"

result=$(grep -a '^RIG-EXIT ' "$run/console.log" | tail -n1 | tr -d '\r' | sed 's/^RIG-EXIT //')
totals=$(grep -a '^Totals: ' "$run/console.log" | tail -n1 | tr -d '\r')
passed=$(sed -n 's/^Totals: \([0-9]*\) passed.*/\1/p' <<<"$totals")
failed=$(sed -n 's/.* \([0-9]*\) failed.*/\1/p' <<<"$totals")
skipped=$(sed -n 's/.* \([0-9]*\) skipped.*/\1/p' <<<"$totals")
suite=$result
[[ -n $bench ]] && suite=$(grep -a '^RIG-SUITE ' "$run/console.log" | tr -d '\r' | sed 's/^RIG-SUITE //')
if [[ -z $totals ]]; then
  echo "serial-rig: the guest's suite did not report (exit ${result:-none})" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
echo "${passed:-0} passed, ${failed:-0} failed, ${skipped:-0} skipped"
[[ ${failed:-1} -eq 0 && ${passed:-0} -gt 0 && $suite == 0 ]]
