# orvik --korvaneClean through the real kernel on a SAS drive of the NAS line
# whose LBA 0 does not start a physical sector (guest_sim_target aligned-7):
# READ CAPACITY (16) names 512-byte LBAs, 8 to a physical sector (byte 13:
# exponent 3) and lowest aligned LBA 7 (bytes 14-15: 0007h), so its first
# physical sector holds LBAs 0-6 and LBA 7 starts the second. The kernel
# reads the same: an alignment offset of 7 x 512 = 3584 bytes. The newest
# self-test failed reading LBA 3, which does not read. The clean rewrites
# the LBAs of LBA 3's physical sector that exist - LBAs 0-6 - and nothing
# else (the drive's record of writes: one write of 7 LBAs at LBA 0), says
# "Korvane Clean completed successfully." and exits 0. Read back through the
# kernel's block node: LBAs 0-6 read again, as zeros; LBAs 7-15 keep the
# pattern written there before.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"
# shellcheck source=../sim_target_lib.sh
. "$TESSALY_SOURCE_DIR/tests/guest/sim_target_lib.sh"

need_orvik
work=${GUEST_SCRATCH:-$PWD}
folder=$work/drive

sim_target_up aligned 17 naa.5001405c0ffee171 naa.5001405c0ffee172 "$folder" SASALN01 aligned-7
sg_node sim_sg "$sim_dev"
sim_block_node sd

echo "\$ sg_raw -r 32 $sim_sg 9e 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00"
raw=$(sg_raw -r 32 "$sim_sg" 9e 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00 2>&1)
printf '    %s\n' "${raw//$'\n'/$'\n'    }"
# sg_raw sets the second group of eight bytes apart with two blanks.
[[ $raw == *"00 00 00 01 d1 c0 be af  00 00 02 00 00 03 00 07"* ]] &&
  echo "ok   READ CAPACITY (16): 512-byte LBAs, exponent 3, lowest aligned LBA 7" ||
  fail "READ CAPACITY (16) does not name exponent 3 and lowest aligned LBA 7"
attr offset "/sys/block/${sd#/dev/}/alignment_offset"
expect_eq "the kernel's alignment offset (bytes)" 3584 "$offset"

pattern=$work/pattern
head -c 4608 /dev/urandom >"$pattern"
dd if="$pattern" of="$sd" bs=512 seek=7 count=9 oflag=direct conv=notrunc status=none ||
  fail "writing the pattern over LBAs 7-15"
dd if="$sd" of=/dev/null bs=512 skip=3 count=1 iflag=direct status=none 2>/dev/null &&
  fail "LBA 3 reads before the clean" || echo "ok   LBA 3 does not read before the clean"

sim_clean "$folder"
expect_eq "exit status" 0 "$rc"
grep -qxF "Korvane Clean completed successfully." <<<"$output" &&
  echo "ok   'Korvane Clean completed successfully.'" || fail "no line 'Korvane Clean completed successfully.'"
expect_eq "the drive's writes during the clean (first LBA, blocks)" "0 7" "$clean_writes"

back=$work/back
if dd if="$sd" of="$back" bs=512 count=16 iflag=direct status=none; then
  cmp -n 3584 "$back" /dev/zero && echo "ok   LBAs 0-6 read back as zeros" || fail "LBAs 0-6 do not read back as zeros"
  cmp -n 4608 -i 3584:0 "$back" "$pattern" && echo "ok   LBAs 7-15 unchanged" || fail "LBAs 7-15 changed"
else
  fail "LBAs 0-15 do not read"
fi
sim_target_down

# The same drive, its self-test failing at its last LBA 7814037167, which
# the last physical sector holds alone (7814037167 = 7 + 8 x 976754645): the
# clean rewrites that LBA alone; LBAs 7814037159-7814037166, the physical
# sector before it, keep their pattern.
last=7814037167
folder=$work/last
sim_target_up alignedlast 18 naa.5001405c0ffee181 naa.5001405c0ffee182 "$folder" SASALN01 aligned-7-last
sg_node sim_sg "$sim_dev"
sim_block_node sd
dd if="$pattern" of="$sd" bs=512 seek=$((last - 8)) count=8 oflag=direct conv=notrunc status=none ||
  fail "writing the pattern over LBAs $((last - 8))-$((last - 1))"
dd if="$sd" of=/dev/null bs=512 skip=$last count=1 iflag=direct status=none 2>/dev/null &&
  fail "LBA $last reads before the clean" || echo "ok   LBA $last does not read before the clean"
sim_clean "$folder"
expect_eq "last LBA: exit status" 0 "$rc"
expect_eq "last LBA: the drive's writes during the clean (first LBA, blocks)" "$last 1" "$clean_writes"
if dd if="$sd" of="$back" bs=512 skip=$((last - 8)) count=9 iflag=direct status=none; then
  cmp -n 4096 "$back" "$pattern" && echo "ok   LBAs $((last - 8))-$((last - 1)) unchanged" ||
    fail "LBAs $((last - 8))-$((last - 1)) changed"
  cmp -n 512 -i 4096:0 "$back" /dev/zero && echo "ok   LBA $last reads back as zeros" || fail "LBA $last does not read back as zeros"
else
  fail "LBAs $((last - 8))-$last do not read"
fi
finish
