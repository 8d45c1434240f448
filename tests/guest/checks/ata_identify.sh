# The toolkit's own ATA identification of the two SATA drives (IDENTIFY
# DEVICE in ATA PASS-THROUGH through their SCSI generic nodes) gives the
# model, serial number, firmware and capacity that smartctl reports.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/transport/ata_identify_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# check_identify <what> <model>
check_identify() {
  local dev sg capacity
  local -A reference
  if ! scsi_device_with_model dev "${2:0:16}"; then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return 1
  fi
  sg_node sg "$dev"
  run_tool smartctl -i -d sat "$sg"
  for key in "Device Model" "Serial Number" "Firmware Version" "User Capacity"; do
    reference[$key]=${tool_fields[$key]}
  done
  run_tool "$probe" "$sg"
  expect_eq "$1 model" "${reference[Device Model]}" "${tool_fields[Model]}"
  expect_eq "$1 serial" "${reference[Serial Number]}" "${tool_fields[Serial]}"
  expect_eq "$1 firmware" "${reference[Firmware Version]}" "${tool_fields[Firmware]}"
  # "4,000,787,030,016 bytes [4.00 TB]"
  capacity=${reference[User Capacity]%% *}
  expect_eq "$1 capacity" "${capacity//[,.]/}" "${tool_fields[Capacity]}"
}

check_identify "SATA HDD" "$ATA_HDD_MODEL"
check_identify "SATA SSD" "$ATA_SSD_MODEL" &&
  expect_eq "SATA SSD is solid state" "yes" "${tool_fields[Solid state]}"
finish
