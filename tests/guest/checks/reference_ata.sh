# smartctl reads the two SATA drives' IDENTIFY data through their SCSI generic
# nodes (ATA PASS-THROUGH), and what it shows agrees with sysfs.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

# check_ata <what> <model> <serial or empty for QEMU's own>
check_ata() {
  local dev sg
  if ! dev=$(scsi_device_with_model "${2:0:16}"); then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return 1
  fi
  sg=$(sg_node "$dev")
  run_tool smartctl -i -d sat "$sg"
  expect_eq "$1 model" "$2" "$(field "Device Model" <<<"$tool_output")"
  expect_eq "$1 serial agrees with sysfs" "$(vpd_serial "$dev")" "$(field "Serial Number" <<<"$tool_output")"
  expect_eq "$1 firmware agrees with sysfs" "$(sysfs_attr "$dev/rev")" \
    "$(field "Firmware Version" <<<"$tool_output" | cut -c1-4)"
  [ -z "$3" ] || expect_eq "$1 serial" "$3" "$(field "Serial Number" <<<"$tool_output")"
}

check_ata "SATA HDD" "$ATA_HDD_MODEL" "$ATA_HDD_SERIAL" &&
  expect_eq "SATA HDD firmware" "$ATA_HDD_FIRMWARE" "$(field "Firmware Version" <<<"$tool_output")"
check_ata "SATA SSD" "$ATA_SSD_MODEL" "" &&
  expect_eq "SATA SSD rotation rate" "Solid State Device" "$(field "Rotation Rate" <<<"$tool_output")"
finish
