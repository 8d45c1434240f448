# The native maximum LBA the drive operations read (Accessible Max Address or
# Host Protected Area, whichever IDENTIFY offers) is the native max address
# hdparm -N reads on the same SATA drive.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_erase_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# check_native <what> <model>
check_native() {
  local dev sg block native
  if ! scsi_device_with_model dev "${2:0:16}"; then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return 1
  fi
  sg_node sg "$dev"
  block_node block "$dev"
  # " max sectors   = 7814037168/7814037168, ..." : accessible/native
  run_tool hdparm -N "$block"
  native=""
  [[ $tool_output =~ max\ sectors\ *=\ *([0-9]+)/([0-9]+) ]] && native=${BASH_REMATCH[2]}
  run_tool "$probe" native "$sg"
  expect_eq "$1 native max status" 0 "${tool_fields[Native max status]}"
  expect_eq "$1 native max sectors" "$native" "${tool_fields[Native max sectors]}"
}

check_native "SATA HDD" "$ATA_HDD_MODEL"
check_native "SATA SSD" "$ATA_SSD_MODEL"
finish
