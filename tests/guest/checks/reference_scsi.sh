# sg_inq reads the SCSI and the USB drive's INQUIRY data and unit serial
# number through their SCSI generic nodes, and they agree with sysfs.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

# check_inquiry <what> <vendor> <product> <serial>
check_inquiry() {
  local dev sg value
  if ! scsi_device_with_model dev "$3"; then
    fail "$1: no SCSI device with model '$3'"
    return
  fi
  sg_node sg "$dev"
  run_tool sg_inq "$sg"
  expect_eq "$1 vendor" "$2" "${tool_fields[Vendor identification]}"
  expect_eq "$1 product" "$3" "${tool_fields[Product identification]}"
  expect_eq "$1 serial" "$4" "${tool_fields[Unit serial number]}"
  attr value "$dev/vendor"
  expect_eq "$1 vendor agrees with sysfs" "$value" "${tool_fields[Vendor identification]}"
  attr value "$dev/rev"
  expect_eq "$1 revision agrees with sysfs" "$value" "${tool_fields[Product revision level]}"
  vpd_serial value "$dev"
  expect_eq "$1 serial agrees with sysfs" "$value" "${tool_fields[Unit serial number]}"
}

check_inquiry "SCSI drive" "$SAS_VENDOR" "$SAS_PRODUCT" "$SAS_SERIAL"
# QEMU's USB disk was given no serial: it has no unit serial number page.
check_inquiry "USB drive" "$USB_VENDOR" "$USB_PRODUCT" ""
finish
