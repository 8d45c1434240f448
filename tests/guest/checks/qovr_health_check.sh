# bellacrin_qovr's drive-health run (--qov) on the guest's drives: the
# emulated SATA hard drive of the NAS line answers the log directory without
# the vendor logs A2h and A1h, so the SM2 pull is refused as not supported and
# the run ends with status 4 and its message; the NVMe drive, outside the
# line, is skipped with status 4. Neither leaves a file in the output folder.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

qovr=$TESSALY_BINARY_DIR/older_utility/qovr/bellacrin_qovr
[ -x "$qovr" ] || { fail "$qovr is not built"; finish; }
out=${GUEST_SCRATCH:-$PWD}/qov-out
mkdir -p "$out" && chmod 0755 "$out"

# expect_run <what> <status> <line> <handle>: bellacrin_qovr -d <handle> --qov
# ends with the status and prints the line; the output folder stays empty.
expect_run() {
  local output rc=0 left
  echo "\$ $qovr -d $4 --qov --outputPath $out"
  output=$("$qovr" -d "$4" --qov --outputPath "$out" 2>&1) || rc=$?
  printf '    %s\n' "${output//$'\n'/$'\n'    }"
  expect_eq "$1 exit status" "$2" "$rc"
  [[ $output == *"$3"* ]] || fail "$1: no line '$3'"
  left=$(ls -A "$out")
  expect_eq "$1 files left" "" "$left"
}

if scsi_device_with_model hdd "${ATA_HDD_MODEL:0:16}"; then
  sg_node hdd_sg "$hdd"
  expect_run "SATA HDD" 4 "SM2 log not supported on this device" "$hdd_sg"
else
  fail "SATA HDD: no SCSI device with model '${ATA_HDD_MODEL:0:16}'"
fi
expect_run "NVMe drive" 4 "Skipping /dev/nvme0n1 - This drive ($NVME_MODEL) is not a supported Korvane device." /dev/nvme0n1
finish
