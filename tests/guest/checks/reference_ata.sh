# smartctl reads the two SATA drives' IDENTIFY data through their SCSI generic
# nodes (ATA PASS-THROUGH), and what it shows agrees with sysfs.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

# check_ata <what> <model> <serial, or empty for QEMU's own>
check_ata() {
  local dev sg serial rev
  if ! scsi_device_with_model dev "${2:0:16}"; then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return 1
  fi
  sg_node sg "$dev"
  run_tool smartctl -i -d sat "$sg"
  vpd_serial serial "$dev"
  attr rev "$dev/rev"
  expect_eq "$1 model" "$2" "${tool_fields[Device Model]}"
  expect_eq "$1 serial agrees with sysfs" "$serial" "${tool_fields[Serial Number]}"
  # The SCSI revision holds the first four characters of the ATA firmware revision.
  expect_eq "$1 firmware agrees with sysfs" "$rev" "${tool_fields[Firmware Version]:0:4}"
  [ -z "$3" ] || expect_eq "$1 serial" "$3" "${tool_fields[Serial Number]}"
}

check_ata "SATA HDD" "$ATA_HDD_MODEL" "$ATA_HDD_SERIAL" &&
  expect_eq "SATA HDD firmware" "$ATA_HDD_FIRMWARE" "${tool_fields[Firmware Version]}"
check_ata "SATA SSD" "$ATA_SSD_MODEL" "" &&
  expect_eq "SATA SSD rotation rate" "Solid State Device" "${tool_fields[Rotation Rate]}"
finish
