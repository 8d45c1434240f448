# orvik's drive health check (--qov) on the guest's drives: the emulated SATA
# hard drive of the NAS line answers the log directory without the vendor
# logs A2h and A1h, so the SM2 pull is refused as not supported and the check
# ends with status 4 and its message - not a crash and not a healthy answer;
# the NVMe and USB drives, outside the line, end with status 9 before any log
# is asked for. The SATA solid-state drive of the line, with SMART switched
# off, has no SMART data to judge: the check fails with status 3 (never 0,
# 190 or 220, the answers of a judged drive); SMART is switched back on
# afterwards.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }

# expect_check <what> <status> <last line> <handle>: orvik -d <handle> --qov
# (no health CSV) ends with the status, its last message line as given.
expect_check() {
  local output rc=0 last
  echo "\$ $orvik -d $4 --qov --noCSV"
  output=$("$orvik" -d "$4" --qov --noCSV 2>&1) || rc=$?
  printf '    %s\n' "${output//$'\n'/$'\n'    }"
  last=${output##*$'\n'}
  expect_eq "$1 exit status" "$2" "$rc"
  expect_eq "$1 last line" "$3" "$last"
}

if scsi_device_with_model hdd "${ATA_HDD_MODEL:0:16}"; then
  sg_node hdd_sg "$hdd"
  expect_check "SATA HDD" 4 "SM2 log not supported on this device." "$hdd_sg"
else
  fail "SATA HDD: no SCSI device with model '${ATA_HDD_MODEL:0:16}'"
fi

if scsi_device_with_model ssd "${ATA_SSD_MODEL:0:16}"; then
  sg_node ssd_sg "$ssd"
  run_tool smartctl -s off -d sat "$ssd_sg"
  expect_check "SATA SSD with SMART off" 3 "Failed to pull SMART log." "$ssd_sg"
  run_tool smartctl -s on -d sat "$ssd_sg"
  run_tool smartctl -i -d sat "$ssd_sg"
  [[ $tool_output == *"SMART support is: Enabled"* ]] &&
    echo "ok   SATA SSD: SMART switched back on" || fail "SATA SSD: SMART not switched back on"
else
  fail "SATA SSD: no SCSI device with model '${ATA_SSD_MODEL:0:16}'"
fi

expect_check "NVMe drive" 9 "/dev/nvme0n1 - This drive ($NVME_MODEL) is not Korvane Halvekor NAS drive" /dev/nvme0n1
if scsi_device_with_model usb "$USB_PRODUCT"; then
  sg_node usb_sg "$usb"
  expect_check "USB drive" 9 "$usb_sg - This drive ($USB_PRODUCT) is not Korvane Halvekor NAS drive" "$usb_sg"
else
  fail "USB drive: no SCSI device with model '$USB_PRODUCT'"
fi
finish
