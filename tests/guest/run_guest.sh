#!/usr/bin/env bash
# Boots one QEMU machine with the five emulated drives below and runs every
# guest check in it against the real Linux kernel drivers.
#
#   run_guest.sh <source dir> <binary dir> <most seconds the guest may run>
#
# What it does, once per test run:
#   1. fetches the Debian kernel package that linux-image-amd64 depends on
#      (apt-get download, cached under <binary dir>/guest/kernel), unpacks it
#      and runs depmod on it;
#   2. lays out the drives (sparse images under <binary dir>/guest/images);
#   3. builds a busybox initramfs holding the modules the drives need, in the
#      order modprobe --show-depends gives;
#   4. boots it (TCG, bounded by GUEST_BOOT_TIMEOUT seconds, or the most the
#      guest may run when unset or larger: the bound the guest.boot test was
#      configured with). The guest mounts the host's root read-only over 9p,
#      mounts <binary dir>/guest/results writable at the same path, chroots
#      into the host root and runs tests/guest/run_checks.sh, which runs every
#      tests/guest/checks/*.sh, each bounded by GUEST_CHECK_TIMEOUT seconds
#      (120 unless set) at the guest's normal speed, scaled by its measured
#      one (check_bounds.sh), and all of them by the guest's own bound.
#
# Adding a check: drop a bash script into tests/guest/checks/ (its name, less
# .sh, names the CTest test "guest.<name>") and re-run cmake. It runs in the
# guest as root inside the host's root, so build-tree programs are at their
# host paths (a helper program of its own goes into tests/guest/CMakeLists.txt,
# like guest_transport_probe). It may source tests/guest/check_lib.sh for the
# drive identities, sysfs lookups, run_tool and expect_eq; keep the number of
# processes small, each costs ~0.1 s under TCG. Exit 0 for pass, anything else
# for fail; what it prints is shown with the result. Environment:
# TESSALY_SOURCE_DIR, TESSALY_BINARY_DIR, GUEST_RESULTS (a writable folder),
# GUEST_SCRATCH (its working folder, writable, in guest memory).
set -euo pipefail

source_dir=$(cd "$1" && pwd)
binary_dir=$(cd "$2" && pwd)
guest_dir=$binary_dir/guest
kernel_dir=$guest_dir/kernel
results=$guest_dir/results
most_timeout=${3:-1200}
boot_timeout=${GUEST_BOOT_TIMEOUT:-$most_timeout}
check_timeout=${GUEST_CHECK_TIMEOUT:-120}
# shellcheck source=drives.sh
. "$source_dir/tests/guest/drives.sh"

# Modules the guest needs: 9p root first, then the drive controllers, the SCSI
# upper drivers and USB storage.
modules=(virtio_pci 9pnet_virtio 9p ahci sd_mod sg nvme virtio_scsi xhci-pci usb-storage uas)
# The user-space SCSI target (TCMU, through uio) and its loopback fabric.
modules+=(target_core_user tcm_loop)

say() { printf 'guest: %s\n' "$*"; }
die() { printf 'guest: %s\n' "$*" >&2; exit 1; }
# A prerequisite this user cannot have: the boot and every check are skipped
# (status 77) with the reason, which report_check.sh shows for each check.
skip() {
  rm -rf "$results"
  mkdir -p "$results"
  printf 'guest checks skipped: %s\n' "$*" | tee "$results/.skipped"
  exit 77
}

rm -f "$results/.skipped"

for setting in GUEST_BOOT_TIMEOUT=$boot_timeout GUEST_CHECK_TIMEOUT=$check_timeout; do
  case ${setting#*=} in
    '' | *[!0-9]* | 0) die "$setting is no number of seconds" ;;
  esac
done
if [ "$boot_timeout" -gt "$most_timeout" ]; then
  say "GUEST_BOOT_TIMEOUT=$boot_timeout is more than the ${most_timeout}s the guest.boot test allows" \
    "(set it when cmake runs to raise that); ${most_timeout}s it is"
  boot_timeout=$most_timeout
fi

# depmod and modprobe live in the system folders a normal user's PATH leaves out.
PATH=$PATH:/usr/sbin:/sbin

for tool in qemu-system-x86_64 busybox cpio depmod modprobe dpkg-deb apt-get timeout; do
  command -v "$tool" >/dev/null || die "$tool is missing (tools/deps.sh installs it)"
done
busybox_bin=$(command -v busybox)

# --- 1. the kernel -----------------------------------------------------------

kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" { print $2; exit }'
}

apt_update() {
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null ||
      skip "the kernel package must be fetched, and refreshing the package lists needs root or sudo"
    sudo="sudo"
  fi
  say "refreshing the package lists"
  $sudo apt-get update -qq
}

download() {
  # As root, apt would drop to its sandbox user, who cannot write the build tree.
  local sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
  (cd "$kernel_dir" && apt-get download -q "${sandbox[@]}" "$1")
}

cached_deb() {
  find "$kernel_dir" -maxdepth 1 -name "${1}_*.deb" | sort | tail -n 1
}

fetch_kernel() {
  local pkg deb
  mkdir -p "$kernel_dir"
  pkg=$(kernel_package)
  if [ -z "$pkg" ]; then
    apt_update
    pkg=$(kernel_package)
  fi
  [ -n "$pkg" ] || die "cannot tell which kernel package linux-image-amd64 depends on"
  deb=$(cached_deb "$pkg")
  if [ -z "$deb" ]; then
    say "downloading $pkg"
    # Package lists older than the mirror can name a kernel that is gone.
    if ! download "$pkg"; then
      apt_update
      pkg=$(kernel_package)
      download "$pkg" || die "apt-get download $pkg failed"
    fi
    deb=$(cached_deb "$pkg")
    [ -n "$deb" ] || die "apt-get download left no $pkg package"
    find "$kernel_dir" -maxdepth 1 -name '*.deb' ! -name "${pkg}_*" -delete
  fi
  local root=$kernel_dir/root stamp=$kernel_dir/root.stamp
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$(basename "$deb")" ]; then
    say "unpacking $(basename "$deb")"
    rm -rf "$root" "$stamp"
    dpkg-deb -x "$deb" "$root"
    local version
    version=$(ls "$root/lib/modules")
    depmod -b "$root" "$version"
    basename "$deb" >"$stamp"
  fi
}

fetch_kernel
kroot=$kernel_dir/root
kversion=$(ls "$kroot/lib/modules")
vmlinuz=$kroot/boot/vmlinuz-$kversion
[ -f "$vmlinuz" ] || die "no kernel image in $kroot/boot"

# --- 2. the drives -----------------------------------------------------------

images=$guest_dir/images
mkdir -p "$images"
image() {
  local file=$images/$1.img
  [ -f "$file" ] || truncate -s 64M "$file"
  printf 'if=none,id=%s,file=%s,format=raw' "$1" "$file"
}

# The blkdebug rules of the drive whose reads of BAD_READS_LBAS fail: each
# read that touches one ends with EIO, which the emulated drive reports.
bad_reads_config=$guest_dir/bad_reads.blkdebug
: >"$bad_reads_config"
for lba in $BAD_READS_LBAS; do
  printf '[inject-error]\nevent = "read_aio"\niotype = "read"\nerrno = "5"\nsector = "%s"\n\n' "$lba" >>"$bad_reads_config"
done
[ -f "$images/bad_reads.img" ] || truncate -s 64M "$images/bad_reads.img"

drives=(
  # SATA hard drive of the NAS line, through the kernel's SCSI-to-ATA layer.
  -device ahci,id=ahci
  -drive "$(image ata_hdd)"
  -device "ide-hd,bus=ahci.0,drive=ata_hdd,model=$ATA_HDD_MODEL,serial=$ATA_HDD_SERIAL,ver=$ATA_HDD_FIRMWARE"
  # SATA solid-state drive of the NAS line.
  -drive "$(image ata_ssd)"
  -device "ide-hd,bus=ahci.1,drive=ata_ssd,model=$ATA_SSD_MODEL,rotation_rate=1"
  # SCSI drive of the NAS line's second set.
  -device virtio-scsi-pci,id=vscsi
  -drive "$(image sas)"
  -device "scsi-hd,bus=vscsi.0,drive=sas,vendor=$SAS_VENDOR,product=$SAS_PRODUCT,serial=$SAS_SERIAL"
  # NVMe drive, outside the line.
  -drive "$(image nvme)"
  -device "nvme,drive=nvme,serial=$NVME_SERIAL"
  # USB mass-storage (bulk-only) drive, outside the line.
  -device qemu-xhci,id=xhci
  -device usb-bot,bus=xhci.0,id=bot
  -drive "$(image usb)"
  -device scsi-hd,bus=bot.0,drive=usb
  # SATA hard drive of the NAS line whose reads of chosen sectors fail: the
  # raw format above blkdebug, whose rules fire on the raw layer's reads.
  -drive "driver=raw,file.driver=blkdebug,file.config=$bad_reads_config,file.image.filename=$images/bad_reads.img,if=none,id=bad_reads"
  -device "ide-hd,bus=ahci.2,drive=bad_reads,model=$BAD_READS_HDD_MODEL,serial=$BAD_READS_HDD_SERIAL"
)

# --- 3. the initramfs --------------------------------------------------------

initramfs_dir=$guest_dir/initramfs
rm -rf "$initramfs_dir"
mkdir -p "$initramfs_dir"/{bin,dev,proc,sys,host,modules}
cp "$busybox_bin" "$initramfs_dir/bin/busybox"
cp "$source_dir/tests/guest/guest_init.sh" "$initramfs_dir/init"
chmod 755 "$initramfs_dir/init" "$initramfs_dir/bin/busybox"

# Insmod order: each module's dependencies before it, each module once.
declare -A seen=()
: >"$initramfs_dir/modules.list"
for m in "${modules[@]}"; do
  deps=$(modprobe -d "$kroot" -S "$kversion" --show-depends "$m") || die "modprobe knows no module $m"
  # "insmod <path> [options]": the path may hold spaces and ends in .ko.
  while read -r kind rest; do
    [ "$kind" = insmod ] || continue
    path=${rest%%.ko*}.ko
    name=$(basename "$path")
    case $name in *.ko) ;; *) die "module $name is compressed: unpack it before insmod" ;; esac
    [ -z "${seen[$name]:-}" ] || continue
    seen[$name]=1
    cp "$path" "$initramfs_dir/modules/$name"
    echo "$name" >>"$initramfs_dir/modules.list"
  done <<<"$deps"
done

quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
{
  echo "SOURCE_DIR=$(quote "$source_dir")"
  echo "BINARY_DIR=$(quote "$binary_dir")"
  echo "RESULTS=$(quote "$results")"
  echo "EXPECTED_DISKS=$(grep -c '^-drive$' <(printf '%s\n' "${drives[@]}"))"
  echo "RUN_TIMEOUT=$boot_timeout"
  echo "CHECK_TIMEOUT=$check_timeout"
} >"$initramfs_dir/guest.conf"

initramfs=$guest_dir/initramfs.cpio
(cd "$initramfs_dir" && find . | LC_ALL=C sort | cpio -o -H newc --quiet) >"$initramfs"

# --- 4. the boot ---------------------------------------------------------------

rm -rf "$results"
mkdir -p "$results"

boot_log=$guest_dir/boot.log
say "booting kernel $kversion (at most ${boot_timeout}s)"
start=$SECONDS
rc=0
timeout -k 10 "$boot_timeout" qemu-system-x86_64 \
  -accel tcg -cpu max -smp 2 -m 1024 \
  -nodefaults -no-user-config -display none -monitor none -no-reboot \
  -serial "file:$boot_log" \
  -kernel "$vmlinuz" -initrd "$initramfs" \
  -append "console=ttyS0 panic=-1 oops=panic loglevel=4" \
  -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
  -virtfs "local,path=$results,mount_tag=results,security_model=none" \
  "${drives[@]}" || rc=$?
say "guest ran $((SECONDS - start))s"

if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
  cat "$boot_log" || true
  die "the guest did not power off within ${boot_timeout}s"
fi
if [ $rc -ne 0 ]; then
  cat "$boot_log" || true
  die "qemu failed with status $rc"
fi
if [ ! -f "$results/.complete" ]; then
  cat "$boot_log" || true
  die "the guest stopped before its checks were done"
fi

# One line per check; the checks' own CTest tests show their output.
failed=0
for check in "$source_dir"/tests/guest/checks/*.sh; do
  name=$(basename "$check" .sh)
  if [ ! -f "$results/$name.rc" ]; then
    say "$name: did not run"
    failed=1
  elif [ "$(cat "$results/$name.rc")" = 0 ]; then
    say "$name: pass"
  elif grep -Eq '^check (timed out|not run): ' "$results/$name.out"; then
    say "$name: FAIL ($(grep -E '^check (timed out|not run): ' "$results/$name.out" | tail -n 1 | cut -c7-))"
  else
    say "$name: FAIL (status $(cat "$results/$name.rc"))"
  fi
done
[ $failed -eq 0 ] || { cat "$boot_log"; die "some checks did not run"; }
exit 0
