# The capacity of a SAS drive too large for READ CAPACITY (10), through the
# real kernel: the project's simulated drive behind the kernel's user-space
# SCSI target (guest_sim_target cap16-cut and cap16-refused), 7814037168
# blocks of 512 bytes, so that READ CAPACITY (10) names FFFFFFFFh ("too large,
# ask the 16-byte form"). QEMU's own disks always answer READ CAPACITY (16)
# whole, hence the simulated drive.
#
# cap16-cut: READ CAPACITY (16) ends GOOD with 12 of its 32 bytes moved, the
# last LBA and the block length. sg_raw must see 12 bytes (the residual
# reaches user space); orvik -i must print the true capacity, 512 x
# 7814037167 bytes = 4.00 TB / 3.64 TiB, and MaxLBA 7814037167, never the
# 10-byte form's 4294967295 nor 2.20 TB.
#
# cap16-refused: READ CAPACITY (16) is refused. The capacity is unknown:
# orvik -i prints "Not Reported" for it and for the last LBA. The drive's
# background scan names a medium error at LBA 5000000000, past what the
# 10-byte form can say: --korvaneClean must not report success on it (exit
# status not 0, no line saying "successfully", no "No bad LBAs detected").
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"
# shellcheck source=../sim_target_lib.sh
. "$TESSALY_SOURCE_DIR/tests/guest/sim_target_lib.sh"

need_orvik
work=${GUEST_SCRATCH:-$PWD}

# sg_raw of a READ CAPACITY form, its output shown indented in raw.
read_capacity_raw() {
  echo "\$ sg_raw -r $1 $sim_sg ${*:2}"
  raw=$(sg_raw -r "$1" "$sim_sg" "${@:2}" 2>&1)
  printf '    %s\n' "${raw//$'\n'/$'\n'    }"
}

# orvik -i of the drive; its lines in tool_fields.
drive_information() {
  run_tool "$orvik" -d "$sim_sg" -i
  for word in 4294967295 "2.20/2.00"; do
    [[ $tool_output != *"$word"* ]] && echo "ok   no '$word'" || fail "'$word' printed: READ CAPACITY (10)'s marker"
  done
}

# --- READ CAPACITY (16) moving 12 bytes --------------------------------------
sim_target_up capcut 11 naa.5001405c0ffee021 naa.5001405c0ffee022 "$work/cut" SASCAPC01 cap16-cut
sg_node sim_sg "$sim_dev"
read_capacity_raw 8 25 00 00 00 00 00 00 00 00 00
[[ $raw == *"ff ff ff ff 00 00 02 00"* ]] && echo "ok   READ CAPACITY (10): FFFFFFFFh, 512-byte blocks" ||
  fail "READ CAPACITY (10) did not name FFFFFFFFh"
read_capacity_raw 32 9e 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00
[[ $raw == *"Received 12 bytes of data"* ]] && echo "ok   READ CAPACITY (16): 12 bytes, the residual reached user space" ||
  fail "READ CAPACITY (16) did not come back as 12 bytes"
# sg_raw sets the second group of eight bytes apart with two blanks.
[[ $raw == *"00 00 00 01 d1 c0 be af  00 00 02 00"* ]] &&
  echo "ok   READ CAPACITY (16): last LBA 1D1C0BEAFh, 512-byte blocks" ||
  fail "READ CAPACITY (16) does not hold the last LBA 1D1C0BEAFh and 512-byte blocks"
drive_information
expect_eq "capacity" "4.00/3.64" "${tool_fields[Drive Capacity (TB/TiB)]:-}"
expect_eq "last LBA" "7814037167" "${tool_fields[MaxLBA]:-}"
expect_eq "logical sector size" "512" "${tool_fields[Logical Sector Size (B)]:-}"
sim_target_down
sim_lun="" sim_target_pid="" sim_backstore=""

# --- READ CAPACITY (16) refused ----------------------------------------------
sim_target_up capnone 12 naa.5001405c0ffee031 naa.5001405c0ffee032 "$work/refused" SASCAPR01 cap16-refused
sg_node sim_sg "$sim_dev"
read_capacity_raw 32 9e 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00
[[ $raw == *"Illegal Request"* ]] && echo "ok   READ CAPACITY (16) refused" || fail "READ CAPACITY (16) was not refused"
drive_information
expect_eq "capacity" "Not Reported" "${tool_fields[Drive Capacity]:-}"
expect_eq "last LBA" "Not Reported" "${tool_fields[MaxLBA]:-}"

out=$work/clean
mkdir -p "$out"
echo "\$ $orvik -d $sim_sg --korvaneClean --confirm ... --outputPath $out -v 1"
rc=0
output=$("$orvik" -d "$sim_sg" --korvaneClean --confirm "$phrase" --outputPath "$out" -v 1 2>&1) || rc=$?
printf '    %s\n' "${output//$'\n'/$'\n'    }"
[ "$rc" -ne 0 ] && echo "ok   exit status $rc: no success" || fail "exit status 0 past an unknown capacity"
for word in "successfully" "No bad LBAs detected"; do
  [[ $output != *"$word"* ]] && echo "ok   no '$word'" || fail "'$word' printed past an unknown capacity"
done
finish
