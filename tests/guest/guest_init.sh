#!/bin/busybox sh
# /init of the guest: loads the drive modules, mounts the host's root (read
# only) and the results folder over 9p, puts scratch memory over /tmp and
# /run (keeping a checkout or build tree there in sight), chroots into the
# host root, runs the checks and powers off. Whatever goes wrong, it powers
# off: the host judges the run by the files in the results folder.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

say() { echo "guest-init: $*"; }
stop() {
  sync
  poweroff -f
  sleep 30
}

. /guest.conf

while read -r m; do
  insmod "/modules/$m" || say "insmod $m failed"
done </modules.list

o9p=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o "$o9p,ro,cache=loose" hostroot /host || { say "cannot mount the host root"; stop; }
# A second view of the host root, which the scratch folders below do not hide.
mkdir -p /hostview
mount -o bind /host /hostview || { say "cannot bind the host root"; stop; }
mount -t proc proc /host/proc
mount -t sysfs sysfs /host/sys
mount -t devtmpfs devtmpfs /host/dev
# The checks run as root alone: a /tmp that only root may write keeps a
# checkout under /tmp a secure place for the report files they write.
mount -t tmpfs -o mode=0755 tmpfs /host/tmp
mount -t tmpfs tmpfs /host/run
# A checkout or build tree under /tmp or /run is brought back into sight.
for dir in "$SOURCE_DIR" "$BINARY_DIR"; do
  case $dir in /tmp/* | /run/*) ;; *) continue ;; esac
  [ -d "/host$dir" ] && continue
  mkdir -p "/host$dir" && mount -o bind "/hostview$dir" "/host$dir" || { say "cannot bind $dir"; stop; }
done
mount -t 9p -o "$o9p,cache=none" results "/host$RESULTS" || { say "cannot mount the results folder"; stop; }

# Disks are probed asynchronously (USB last): wait for all of them, 30 s at most.
disks() { echo /sys/block/sd* /sys/block/nvme* | tr ' ' '\n' | grep -v '\*$' | sed 's|.*/||'; }
tries=0
while [ "$(disks | wc -l)" -lt "$EXPECTED_DISKS" ] && [ $tries -lt 300 ]; do
  usleep 100000
  tries=$((tries + 1))
done
say "disks: $(disks | tr '\n' ' ')"

# The checks end RUN_TIMEOUT less half a minute after the kernel started
# (the host stops the guest RUN_TIMEOUT seconds after it started it), which
# leaves the last check its five seconds to die and the guest its power off.
chroot /host /usr/bin/env -i \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM=dumb \
  TESSALY_SOURCE_DIR="$SOURCE_DIR" TESSALY_BINARY_DIR="$BINARY_DIR" GUEST_RESULTS="$RESULTS" \
  GUEST_CHECK_TIMEOUT="$CHECK_TIMEOUT" GUEST_DEADLINE="$((RUN_TIMEOUT - 30))" \
  /bin/bash "$SOURCE_DIR/tests/guest/run_checks.sh"
say "checks finished with status $?"

umount "/host$RESULTS"
stop
