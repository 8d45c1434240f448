# A SCSI data-in answer that ends GOOD but short, through the real kernel:
# the in-drive diagnostic's status page (RECEIVE DIAGNOSTIC RESULTS, page 98h)
# of a SAS drive of the NAS line's second set, whose last diagnostic ended
# with its read element failed (status 7). QEMU's own SCSI disks always move
# the whole buffer, so the drive here is the project's simulated drive behind
# the kernel's user-space SCSI target (guest_sim_target short-idd), which
# hands the kernel the length it really moved. The drive answers the page
# whole once, then with its 4-byte header only. sg_raw must see 12 bytes,
# then 4 (the kernel's residual reaches user space); orvik's IDD progress
# read of the cut page must then be a failure (exit 3) and no status of the
# diagnostic, least of all "completed without error", may be printed.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"
# shellcheck source=../sim_target_lib.sh
. "$TESSALY_SOURCE_DIR/tests/guest/sim_target_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }
serial=SASSHRT01
work=${GUEST_SCRATCH:-$PWD}

sim_target_up shortdrive 10 naa.5001405c0ffee011 naa.5001405c0ffee012 "$work/drive" "$serial" short-idd
sg_node sim_sg "$sim_dev"
attr product "$sim_dev/model"
expect_eq "INQUIRY product of the simulated drive" "$SAS_PRODUCT" "$product"

# RECEIVE DIAGNOSTIC RESULTS, PCV, page 98h, allocation length 512.
cdb=(1c 01 98 02 00 00)
run_sg_raw() {
  echo "\$ sg_raw -r 512 $sim_sg ${cdb[*]}"
  raw=$(sg_raw -r 512 "$sim_sg" "${cdb[@]}" 2>&1)
  printf '    %s\n' "${raw//$'\n'/$'\n'    }"
}
run_sg_raw
[[ $raw == *"Received 12 bytes of data"* ]] && echo "ok   the whole page: 12 bytes" ||
  fail "the whole page did not come back as 12 bytes"
[[ $raw == *"98 00 00 08 07"* ]] && echo "ok   the page holds status 7" || fail "the whole page does not hold status 7"
run_sg_raw
[[ $raw == *"Received 4 bytes of data"* ]] && echo "ok   the cut page: 4 bytes, the residual reached user space" ||
  fail "the cut page did not come back as 4 bytes"

echo "\$ $orvik -d $sim_sg --progress idd"
rc=0
output=$("$orvik" -d "$sim_sg" --progress idd 2>&1) || rc=$?
printf '    %s\n' "${output//$'\n'/$'\n'    }"
expect_eq "exit status" 3 "$rc"
for word in "completed without error" "IDD routine" "in progress"; do
  [[ $output != *"$word"* ]] && echo "ok   no '$word'" || fail "'$word' printed from a page the drive did not send"
done
finish
