# orvik --korvaneClean on a SATA drive of the NAS line whose reads of chosen
# sectors fail (BAD_READS_LBAS, QEMU's blkdebug under the drive).
#
# What QEMU's drive gives the clean, as this check shows with peers: a read
# of a chosen sector fails with ABRT (no uncorrectable error, no LBA); a READ
# VERIFY over it succeeds, as QEMU verifies without reading the medium; the
# drive keeps no pending, grown or self-test list (no general-purpose logs,
# no pending attribute) and orvik finds no self-test on it. So the clean has
# no LBA to look at: it must write nothing, keep no repair log and answer 4
# (it cannot clean this drive), as the simulated-drive test of such a drive
# says. LBAs 0-7 and the sectors around the failing ones read back unchanged
# with dd. The handling of a verify that fails (time-out, abort, failed
# ioctl) after a list named a sector cannot be shown here: the simulated
# drives' tests show it.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

need_orvik
if ! scsi_device_with_model dev "${BAD_READS_HDD_MODEL:0:16}"; then
  fail "no SCSI device with model '${BAD_READS_HDD_MODEL:0:16}'"
  finish
fi
sg_node sg "$dev"
block_node sd "$dev"
vpd_serial serial "$dev"
expect_eq "drive serial" "$BAD_READS_HDD_SERIAL" "$serial"

# Sixteen sectors of a pattern, written over LBAs 0-15 and over the eight
# sectors before and after each failing one (writes are not failed).
pattern=$GUEST_SCRATCH/pattern
head -c 8192 /dev/urandom >"$pattern"
starts=(0)
for lba in $BAD_READS_LBAS; do starts+=($((lba - 8))); done
for start in "${starts[@]}"; do
  dd if="$pattern" of="$sd" bs=512 seek="$start" count=16 oflag=direct conv=notrunc status=none ||
    fail "writing the pattern at LBA $start"
done

# The fault is there: a read of each chosen sector fails; QEMU's READ
# VERIFY over it does not.
for lba in $BAD_READS_LBAS; do
  if dd if="$sd" of=/dev/null bs=512 skip="$lba" count=1 iflag=direct status=none 2>/dev/null; then
    fail "a read of LBA $lba succeeded"
  else
    echo "ok   a read of LBA $lba fails"
  fi
  sg_verify --lba="$lba" --count=1 "$sg" && echo "ok   READ VERIFY of LBA $lba passes" ||
    fail "READ VERIFY of LBA $lba failed"
done
# ... and the drive answers the read with an abort: READ SECTORS EXT of the
# first one through ATA PASS-THROUGH (16).
first=${BAD_READS_LBAS%% *}
cdb=(85 09 2e 00 00 00 01 00 00 00 00 00 00 40 24 00)
printf -v cdb[8] '%02x' $((first & 0xFF))
printf -v cdb[10] '%02x' $(((first >> 8) & 0xFF))
printf -v cdb[12] '%02x' $(((first >> 16) & 0xFF))
raw=$(sg_raw -r 512 "$sg" "${cdb[@]}" 2>&1)
printf '    %s\n' "${raw//$'\n'/$'\n'    }"
[[ $raw == *"Aborted Command"* ]] && echo "ok   the drive aborts the read" || fail "the read was not aborted"

out=$GUEST_SCRATCH/out
mkdir -p "$out"
echo "\$ $orvik -d $sg --korvaneClean --confirm ... --outputPath $out -v 1"
rc=0
output=$("$orvik" -d "$sg" --korvaneClean --confirm "$phrase" --outputPath "$out" -v 1 2>&1) || rc=$?
printf '    %s\n' "${output//$'\n'/$'\n'    }"
expect_eq "exit status" 4 "$rc"
# The clean asks whether the drive has a self-test before it reviews any log
# or starts anything, so "not supported" is its only word.
expected=$'Korvane Clean\nKorvane Clean is not supported on this device'
section=""
[[ $output == *$'\nKorvane Clean\n'* ]] && section="Korvane Clean"$'\n'"${output#*$'\n'Korvane Clean$'\n'}"
expect_eq "printed lines" "$expected" "$section"
files=("$out"/*)
[ -e "${files[0]}" ] && fail "files left: ${files[*]}" || echo "ok   no repair log, no other file"

# Read back: LBAs 0-15 whole, the sectors around each failing one.
back=$GUEST_SCRATCH/back
dd if="$sd" of="$back" bs=512 count=16 iflag=direct status=none && cmp "$back" "$pattern" &&
  echo "ok   LBAs 0-15 unchanged" || fail "LBAs 0-15 changed"
for lba in $BAD_READS_LBAS; do
  dd if="$sd" of="$back" bs=512 skip=$((lba - 8)) count=8 iflag=direct status=none && cmp -n 4096 "$back" "$pattern" &&
    echo "ok   LBAs $((lba - 8))-$((lba - 1)) unchanged" || fail "LBAs $((lba - 8))-$((lba - 1)) changed"
  dd if="$sd" of="$back" bs=512 skip=$((lba + 1)) count=7 iflag=direct status=none &&
    cmp -n 3584 -i 0:4608 "$back" "$pattern" &&
    echo "ok   LBAs $((lba + 1))-$((lba + 7)) unchanged" || fail "LBAs $((lba + 1))-$((lba + 7)) changed"
done
finish
