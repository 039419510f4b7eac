#!/usr/bin/env bash
# scripts/serial-rig.sh hands QEMU no host device: a serial line, chardev or monitor that names
# one is refused before QEMU starts, and the refusal says what. Only the check runs here.
#   rig-refusals.sh PATH/TO/serial-rig.sh
set -uo pipefail
rig=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ln -s /dev/ttyS0 "$dir/console-link"
mkdir "$dir/logs" && ln -s /dev "$dir/devices"

failed=0
check() {  # expected-status | what the refusal must name | QEMU arguments...
  local want=$1 says=$2 out rc
  shift 2
  out=$("$rig" --check-qemu-args "$@" 2>&1)
  rc=$?
  if [[ $rc -eq $want ]] && grep -qE -- "$says" <<<"$out"; then
    echo "ok: $*"
  else
    echo "FAIL: $*: status $rc, wanted $want and /$says/; said: $out" >&2
    failed=1
  fi
}

# Host serial devices, however they are named.
check 2 "serial line '/dev/ttyS0'" -serial /dev/ttyS0
check 2 "serial line '/dev/ttyUSB0'" --serial /dev/ttyUSB0
check 2 "serial line 'stdio'" -serial stdio
check 2 "chardev backend 'serial'" -chardev serial,id=s,path=/dev/ttyS0 -serial chardev:s
check 2 "chardev backend 'tty'" -chardev tty,id=s,path=/dev/ttyS1
check 2 "chardev backend 'pipe'" -chardev pipe,id=p,path=$dir/pipe
check 2 "chardev backend 'socket'" -chardev socket,id=s,host=127.0.0.1,port=4444
check 2 "device or kernel tree" -chardev file,id=f,path=/dev/ttyS0
check 2 "device or kernel tree" -serial file:/dev/ttyS0
check 2 "is a link" -chardev "file,id=f,path=$dir/console-link"
check 2 "the folder of .* is a link" -chardev "file,id=f,path=$dir/devices/ttyS0"
check 2 "climbs with" -chardev "file,id=f,path=$dir/logs/../devices/ttyS0"
check 2 "is not absolute" -serial file:console.log
check 2 "no plain file" -chardev "file,id=f,path=$dir/logs"
check 2 "names no pty or file chardev" -serial chardev:nowhere
check 2 "names no pty or file chardev" -device usb-serial,chardev=nowhere
check 2 "monitor '/dev/ttyS0'" -monitor /dev/ttyS0
check 2 "monitor 'stdio'" -monitor stdio
check 2 "option '-parallel'" -parallel /dev/parport0
check 2 "would hand a host device" -device usb-host,hostbus=1,hostaddr=2
check 2 "option '-netdev'" -netdev user,id=n
check 2 "chardev .* has no id" -chardev pty
# What the rig itself uses.
check 0 accepted -chardev pty,id=a -serial chardev:a -device usb-serial,id=u,chardev=a
check 0 accepted -serial chardev:c -chardev "file,id=c,path=$dir/logs/console.log"
check 0 accepted -serial pty -serial none -monitor "unix:$dir/monitor.sock,server,nowait"
check 0 accepted -device qemu-xhci,id=xhci -m 1024 -smp 2
exit "$failed"
