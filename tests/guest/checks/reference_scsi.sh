# sg_inq reads the SCSI and the USB drive's INQUIRY data and unit serial
# number through their SCSI generic nodes, and they agree with sysfs.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

# check_inquiry <what> <vendor> <product> <serial>
check_inquiry() {
  local dev
  if ! dev=$(scsi_device_with_model "$3"); then
    fail "$1: no SCSI device with model '$3'"
    return
  fi
  run_tool sg_inq "$(sg_node "$dev")"
  local vendor product revision serial
  vendor=$(field "Vendor identification" <<<"$tool_output")
  product=$(field "Product identification" <<<"$tool_output")
  revision=$(field "Product revision level" <<<"$tool_output")
  serial=$(field "Unit serial number" <<<"$tool_output")
  expect_eq "$1 vendor" "$2" "$vendor"
  expect_eq "$1 product" "$3" "$product"
  expect_eq "$1 serial" "$4" "$serial"
  expect_eq "$1 vendor agrees with sysfs" "$(sysfs_attr "$dev/vendor")" "$vendor"
  expect_eq "$1 revision agrees with sysfs" "$(sysfs_attr "$dev/rev")" "$revision"
  expect_eq "$1 serial agrees with sysfs" "$(vpd_serial "$dev")" "$serial"
}

check_inquiry "SCSI drive" "$SAS_VENDOR" "$SAS_PRODUCT" "$SAS_SERIAL"
# QEMU's USB disk was given no serial: it has no unit serial number page.
check_inquiry "USB drive" "$USB_VENDOR" "$USB_PRODUCT" ""
finish
