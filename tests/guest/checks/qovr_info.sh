# bellacrin_qovr -i on the guest's SATA drives names each drive as orvik -i
# does: the same model, serial number, firmware and capacity.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
qovr=$TESSALY_BINARY_DIR/older_utility/qovr/bellacrin_qovr
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }
[ -x "$qovr" ] || { fail "$qovr is not built"; finish; }

# check_sata <what> <model>
check_sata() {
  local folder sg key
  local -A reference=()
  if ! scsi_device_with_model folder "${2:0:16}"; then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return
  fi
  sg_node sg "$folder"
  run_tool "$orvik" -q -d "$sg" -i
  for key in "Model Number" "Serial Number" "Firmware Revision" "MaxLBA" "Logical Sector Size (B)"; do
    reference[$key]=${tool_fields[$key]:-}
  done
  run_tool "$qovr" -q -d "$sg" -i
  for key in "${!reference[@]}"; do
    expect_eq "$1 $key" "${reference[$key]}" "${tool_fields[$key]:-}"
  done
  expect_eq "$1 model is the drive's" "$2" "${tool_fields[Model Number]:-}"
}

check_sata "SATA HDD" "$ATA_HDD_MODEL"
check_sata "SATA SSD" "$ATA_SSD_MODEL"
finish
