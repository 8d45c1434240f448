# The toolkit's own ATA identification of the two SATA drives (IDENTIFY
# DEVICE in ATA PASS-THROUGH through their SCSI generic nodes) gives the
# model, serial number, firmware and capacity that smartctl reports.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/transport/ata_identify_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# check_identify <what> <model>
check_identify() {
  local dev sg reference
  if ! dev=$(scsi_device_with_model "${2:0:16}"); then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return
  fi
  sg=$(sg_node "$dev")
  run_tool smartctl -i -d sat "$sg"
  reference=$tool_output
  run_tool "$probe" "$sg"
  expect_eq "$1 model" "$(field "Device Model" <<<"$reference")" "$(field "Model" <<<"$tool_output")"
  expect_eq "$1 serial" "$(field "Serial Number" <<<"$reference")" "$(field "Serial" <<<"$tool_output")"
  expect_eq "$1 firmware" "$(field "Firmware Version" <<<"$reference")" "$(field "Firmware" <<<"$tool_output")"
  # "User Capacity:    4,000,787,030,016 bytes [4.00 TB]"
  expect_eq "$1 capacity" "$(field "User Capacity" <<<"$reference" | awk '{print $1}' | tr -d ',.')" \
    "$(field "Capacity" <<<"$tool_output")"
}

check_identify "SATA HDD" "$ATA_HDD_MODEL"
check_identify "SATA SSD" "$ATA_SSD_MODEL"
expect_eq "SATA SSD is solid state" "yes" "$(field "Solid state" <<<"$tool_output")"
finish
