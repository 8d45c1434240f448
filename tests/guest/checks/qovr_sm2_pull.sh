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

# shellcheck source=../sim_target_lib.sh
. "$TESSALY_SOURCE_DIR/tests/guest/sim_target_lib.sh"

qovr=$TESSALY_BINARY_DIR/older_utility/qovr/bellacrin_qovr
[ -x "$qovr" ] || { fail "$qovr is not built"; finish; }
serial=ZA1SIMTGT
work=${GUEST_SCRATCH:-$PWD}
drive_dir=$work/drive
out=$work/qov-out
mkdir -p "$out" && chmod 0755 "$out"

sim_target_up sm2drive 9 naa.5001405c0ffee001 naa.5001405c0ffee002 "$drive_dir" "$serial"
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
