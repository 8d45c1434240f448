# bellacrin_qovr's SM2 file of a drive whose log A2h is not a whole number
# of transfer chunks, through the real kernel's SG_IO path. The emulated
# drives keep no vendor logs, so the drive here is the project's simulated
# SATA drive (tests/support) behind the kernel's user-space SCSI target: a
# TCMU backstore served by guest_sim_target, reached through a tcm_loop LUN,
# all set up through configfs. Its A2h holds 1,120 pages - eight 128-page
# chunks of the 64 KiB transfer and 96 pages over - and A1h 20 pages. The
# pulled file must equal the drive's log laid out byte for byte: the first
# 368 bytes of the SMART thresholds, the SMART data, 80 zero bytes, the tester
# block ("Pimbrask", version 09h, the host's equipment text), A2h, the A1
# header and A1h: 1024 + 1120 x 512 + 32 + 20 x 512 = 584,736 bytes, with no
# padding after A2h.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

qovr=$TESSALY_BINARY_DIR/older_utility/qovr/bellacrin_qovr
target=$TESSALY_BINARY_DIR/tests/guest/guest_sim_target
[ -x "$qovr" ] || { fail "$qovr is not built"; finish; }
[ -x "$target" ] || { fail "$target is not built"; finish; }
serial=ZA1SIMTGT
work=${GUEST_SCRATCH:-$PWD}
drive_dir=$work/drive
out=$work/qov-out
mkdir -p "$drive_dir" "$out" && chmod 0755 "$out"

config=/sys/kernel/config
backstore=$config/target/core/user_9/sm2drive
wwn=naa.5001405c0ffee001
tpg=$config/target/loopback/$wwn/tpgt_1
lun=$tpg/lun/lun_0
target_pid=""

# The LUN first, so the kernel sends the target nothing more; then the
# target and its backstore.
teardown() {
  [ -L "$lun/sm2drive" ] && rm -f "$lun/sm2drive"
  [ -d "$lun" ] && rmdir "$lun"
  [ -d "$tpg" ] && rmdir "$tpg"
  [ -d "$config/target/loopback/$wwn" ] && rmdir "$config/target/loopback/$wwn"
  if [ -n "$target_pid" ]; then
    kill "$target_pid" 2>/dev/null
    wait "$target_pid" 2>/dev/null
  fi
  [ -d "$backstore" ] && rmdir "$backstore"
  [ -d "${backstore%/*}" ] && rmdir "${backstore%/*}"
  return 0
}
trap teardown EXIT
trap 'exit 1' TERM INT

# wait_for <tries> <command...>: until the command succeeds, a fifth of a
# second between tries.
wait_for() {
  local tries=$1
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.2
  done
}

grep -q " $config configfs " /proc/mounts || mount -t configfs configfs "$config" ||
  { fail "cannot mount configfs"; finish; }
echo "\$ configfs: user backstore $backstore, loopback $wwn"
mkdir -p "$backstore" || { fail "no user backstore (target_core_user)"; finish; }
echo -n "dev_config=sm2drive/sim" >"$backstore/control"
echo -n "dev_size=$((7814037168 * 512))" >"$backstore/control"
echo 1 >"$backstore/enable" || { fail "cannot enable the user backstore"; finish; }

uio=""
for dev in /sys/class/uio/uio*; do
  attr name "$dev/name"
  [[ $name == tcm-user* ]] && uio=/dev/${dev##*/}
done
[ -n "$uio" ] || { fail "the user backstore has no uio device"; finish; }
"$target" "$uio" "$drive_dir" >"$work/target.log" 2>&1 &
target_pid=$!
wait_for 50 test -e "$drive_dir/ready" || { cat "$work/target.log"; fail "$target did not start"; finish; }
echo "    $(cat "$work/target.log")"

# The nexus before the LUN: the kernel scans the LUN as soon as it is linked.
mkdir -p "$tpg" && echo -n naa.5001405c0ffee002 >"$tpg/nexus" && mkdir "$lun" && ln -s "$backstore" "$lun/sm2drive" ||
  { fail "cannot set up the tcm_loop LUN"; finish; }

# find_sim_drive: the SCSI device of the simulated drive, by its serial.
find_sim_drive() {
  local dev value
  for dev in /sys/class/scsi_generic/*/device; do
    vpd_serial value "$dev"
    [ "$value" = "$serial" ] || continue
    sim_dev=$(readlink -f "$dev")
    return 0
  done
  return 1
}
wait_for 50 find_sim_drive || { fail "no SCSI device with serial $serial"; finish; }
sg_node sim_sg "$sim_dev"
attr vendor "$sim_dev/vendor"
expect_eq "INQUIRY vendor of the simulated drive" ATA "$vendor"

echo "\$ $qovr -d $sim_sg --qov --outputPath $out"
rc=0
output=$("$qovr" -d "$sim_sg" --qov --outputPath "$out" 2>&1) || rc=$?
printf '    %s\n' "${output//$'\n'/$'\n'    }"
expect_eq "exit status" 0 "$rc"
[[ $output == *"Successfully pulled SM2 log for device"* ]] || fail "no line 'Successfully pulled SM2 log for device'"

pulled=""
for file in "$out/${serial}_SMART_"*.SM2; do
  [ -f "$file" ] && pulled=$file
done
[ -n "$pulled" ] || { fail "no ${serial}_SMART_<time>.SM2 in $out"; finish; }

# The tester block: name (16 bytes), version 09h 00h 00h 00h, 4 zero bytes
# and the equipment text "%-13s%-8s%-16s" of "Linux", "x86_64" and the
# kernel release's four numbers, NUL-padded to 40 bytes.
release=$(uname -r)
[[ $release =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)-([0-9]+) ]] || fail "kernel release '$release' has not four numbers"
version="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.${BASH_REMATCH[3]}-${BASH_REMATCH[4]}"
expected=$work/expected.SM2
{
  head -c 368 "$drive_dir/smart_thresholds.bin"
  cat "$drive_dir/smart_data.bin"
  head -c 80 /dev/zero
  printf 'Pimbrask'
  head -c 8 /dev/zero
  printf '\x09\x00\x00\x00'
  head -c 4 /dev/zero
  printf '%-13s%-8s%-16s' Linux x86_64 "${version:0:16}"
  head -c 3 /dev/zero
  cat "$drive_dir/log_a2.bin"
  printf '\x00A1 LOG'
  head -c 25 /dev/zero
  cat "$drive_dir/log_a1.bin"
} >"$expected"
expect_eq "length of the expected log" 584736 "$(stat -c %s "$expected")"
expect_eq "length of the pulled SM2 file" 584736 "$(stat -c %s "$pulled")"
if cmp "$expected" "$pulled"; then
  echo "ok   the pulled SM2 file is the drive's log byte for byte"
else
  fail "the pulled SM2 file differs from the drive's log"
fi
finish
