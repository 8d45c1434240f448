# The native maximum LBA the drive operations read agrees with hdparm on the
# same SATA drive: where IDENTIFY offers the Accessible Max Address feature
# or the Host Protected Area, it is the native max address hdparm -N reads;
# where it offers neither (hdparm -I lists neither feature), the operation
# answers "not supported" with all ones and sends nothing.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_erase_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# check_native <what> <model>
check_native() {
  local dev sg block native features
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
  echo "\$ hdparm -I $block | grep -E 'Host Protected Area|Accessible Max Address'"
  features=$(hdparm -I "$block" 2>&1 | grep -E 'Host Protected Area|Accessible Max Address' || true)
  printf '    %s\n' "${features//$'\n'/$'\n'    }"
  run_tool "$probe" native "$sg"
  if [ -n "$features" ]; then
    expect_eq "$1 native max status" 0 "${tool_fields[Native max status]}"
    expect_eq "$1 native max sectors" "$native" "${tool_fields[Native max sectors]}"
  else
    expect_eq "$1 native max status without either feature" 2 "${tool_fields[Native max status]}"
    expect_eq "$1 native max LBA without either feature" 18446744073709551615 "${tool_fields[Native max LBA]}"
  fi
}

check_native "SATA HDD" "$ATA_HDD_MODEL"
check_native "SATA SSD" "$ATA_SSD_MODEL"
finish
