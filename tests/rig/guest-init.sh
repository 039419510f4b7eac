#!/bin/busybox sh
# The rig guest's first process (busybox, from its initramfs). It loads the kernel's USB-serial
# and 9p modules, mounts the host's /usr and the build tree read-only (no device node behind
# them can be opened: nodev), makes a root of its own around them with the guest's own /dev,
# /proc and /sys, waits for the USB adapter and for the host's panels, then runs the command
# the host wrote into the run folder and powers off. Its console (ttyS0) is a file the host
# reads: what the command prints, the requests it makes of the host, and its exit status.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

say() { echo "RIG-GUEST $*"; }
finish() {
  echo "RIG-EXIT $1"
  sync
  poweroff -f
}

for m in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio \
  virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci \
  9pnet 9pnet_virtio netfs fscache 9p; do
  insmod "/lib/modules/$m.ko" || { say "module $m did not load"; finish 90; }
done

arg() { sed -n "s/.*\\<dln7w\\.$1=\\([^ ]*\\).*/\\1/p" /proc/cmdline; }
build=$(arg build)
run=$(arg run)
[ -n "$build" ] && [ -n "$run" ] || { say "no build or run folder on the command line"; finish 91; }

root=/newroot
mount -t tmpfs -o mode=0755 tmpfs "$root"
mkdir -p "$root/usr" "$root/proc" "$root/sys" "$root/dev" "$root/tmp" "$root/etc"
for link in bin lib lib64 sbin; do ln -s "usr/$link" "$root/$link"; done
# First, so that a build tree under /tmp is mounted on top of it rather than hidden.
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mkdir -p "$root$build"
share() { mount -t 9p -o trans=virtio,version=9p2000.L,ro,nodev,nosuid,msize=262144 "$1" "$2"; }
share usr "$root/usr" && share build "$root$build" || { say "the host's folders did not mount"; finish 92; }
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t devtmpfs devtmpfs "$root/dev"
mkdir -p "$root/dev/pts" && mount -t devpts -o ptmxmode=0666 devpts "$root/dev/pts"
echo "root:x:0:0:root:/tmp:/bin/sh" >"$root/etc/passwd"
printf 'root:x:0:\ndialout:x:20:\n' >"$root/etc/group"

# The adapter enumerates a few seconds after its driver loads (longer without KVM).
waited=0
until [ -e /dev/ttyUSB0 ] || [ $waited -ge 60 ]; do sleep 1; waited=$((waited + 1)); done
[ -e /dev/ttyUSB0 ] || { say "no /dev/ttyUSB0 after ${waited} s"; finish 93; }
waited=0
until [ -e "$root$run/host-ready" ] || [ $waited -ge 60 ]; do sleep 1; waited=$((waited + 1)); done
[ -e "$root$run/host-ready" ] || { say "the host's panels did not start"; finish 94; }
say "ready after $(cut -d' ' -f1 /proc/uptime) s"

# guest.env: the command and its environment, written by the host.
. "$root$run/guest.env"
chroot "$root" /usr/bin/env -i PATH=/usr/bin HOME=/tmp LANG=C.UTF-8 \
  XDG_RUNTIME_DIR=/tmp/run XDG_STATE_HOME=/tmp/state XDG_DATA_HOME=/tmp/data \
  QT_QPA_PLATFORM=offscreen $RIG_ENV /bin/sh -c "mkdir -m 0700 -p /tmp/run && $RIG_COMMAND"
finish $?
