# READ NATIVE MAX ADDRESS (EXT) and CHECK POWER MODE sent through the
# toolkit's ATA builders read what hdparm -N and hdparm -C read on the same
# SATA drive.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_ata_state_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# check_state <what> <model>
check_state() {
  local dev sg block native state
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
  # " drive state is:  active/idle"
  run_tool hdparm -C "$block"
  state=""
  [[ $tool_output =~ drive\ state\ is:\ *([^[:space:]]+) ]] && state=${BASH_REMATCH[1]}
  run_tool "$probe" "$sg"
  expect_eq "$1 native max sectors" "$native" "${tool_fields[Native max sectors]}"
  expect_eq "$1 drive state" "$state" "${tool_fields[Drive state]}"
}

check_state "SATA HDD" "$ATA_HDD_MODEL"
check_state "SATA SSD" "$ATA_SSD_MODEL"
finish
