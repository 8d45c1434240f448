# The SMART check's verdict on each emulated drive (SATA hard drive and SSD
# through ATA PASS-THROUGH, the SCSI drive, the NVMe drive) agrees with what
# smartctl -H says of the same drive, and its support test with what the peer
# tools read: for an ATA drive SMART enabled (smartctl -i), for a SCSI drive
# the informational-exceptions log page (2Fh, sg_logs) or its control mode
# page (1Ch, sg_modes). A SCSI drive that shows neither gives the check
# nothing to learn: then, and only then, the toolkit answers no verdict (36,
# UNAVAILABLE), where smartctl calls a REQUEST SENSE without an exception OK.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_smart_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# run_reference <command...>: like run_tool, for a tool whose exit status
# carries findings (smartctl): the status is shown, not judged.
run_reference() {
  local _line _rc=0
  echo "\$ $*"
  tool_output=$("$@" 2>&1) || _rc=$?
  echo "    (exit status $_rc)"
  while IFS= read -r _line; do echo "    $_line"; done <<<"$tool_output"
  return $_rc
}

# reference_verdict <var>: PASSED, FAILED or UNAVAILABLE from smartctl -H.
reference_verdict() {
  local _verdict=UNAVAILABLE
  case $tool_output in
    *"self-assessment test result: PASSED"* | *"SMART Health Status: OK"*) _verdict=PASSED ;;
    *"self-assessment test result: FAILED"* | *"SMART Health Status: "*) _verdict=FAILED ;;
  esac
  printf -v "$1" '%s' "$_verdict"
}

# check_health <what> <probe node> <support the peers read: yes|no> <smartctl -H verdict>
check_health() {
  local what=$1 node=$2 supported=$3 expected=$4
  run_tool "$probe" check "$node"
  expect_eq "$what SMART check support as the peers read it" "$supported" "${tool_fields[Check supported]:-}"
  if [ "$supported" = no ] && [ "$expected" = PASSED ]; then
    expect_eq "$what without informational exceptions: nothing learned" 36 "${tool_fields[SMART check status]:-}"
    return
  fi
  expect_eq "$what verdict agrees with smartctl -H" "$expected" "${tool_fields[SMART check]:-}"
}

# check_ata_side <what> <model>
check_ata_side() {
  local dev sg expected supported=no
  if ! scsi_device_with_model dev "${2:0:16}"; then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return
  fi
  sg_node sg "$dev"
  run_reference smartctl -i -H -d sat "$sg"
  reference_verdict expected
  [[ $tool_output != *"SMART support is: Enabled"* ]] || supported=yes
  # An ATA drive is judged by SMART RETURN STATUS: no verdict is never the answer
  # for a drive whose SMART is on.
  check_health "$1" "$sg" "$supported" "$expected"
}

# check_scsi_side <what> <model>
check_scsi_side() {
  local dev sg expected supported=no log=no mode=no page i
  if ! scsi_device_with_model dev "$2"; then
    fail "$1: no SCSI device with model '$2'"
    return
  fi
  sg_node sg "$dev"
  run_reference smartctl -H -d scsi "$sg"
  reference_verdict expected
  # The informational-exceptions log page, cumulative values.
  run_reference sg_logs --page=0x2f --control=1 "$sg" && log=yes
  # The control mode page, current values, without block descriptors (one
  # hex byte a line): page code 1Ch with a page length above 9.
  if run_reference sg_modes -R -d --page=0x1c "$sg"; then
    read -r -a page <<<"$(tr '\n' ' ' <<<"$tool_output")"
    for ((i = 0; i + 1 < ${#page[@]}; i++)); do
      if (((0x${page[i]} & 0x3F) == 0x1C && 0x${page[i + 1]} > 9)); then
        mode=yes
        break
      fi
    done
  fi
  echo "    informational exceptions: log page 2Fh $log, mode page 1Ch $mode"
  [ "$log" = no ] && [ "$mode" = no ] || supported=yes
  check_health "$1" "$sg" "$supported" "$expected"
}

check_ata_side "SATA HDD" "$ATA_HDD_MODEL"
check_ata_side "SATA SSD" "$ATA_SSD_MODEL"
check_scsi_side "SCSI drive" "$SAS_PRODUCT"
run_reference smartctl -H /dev/nvme0
reference_verdict nvme_verdict
# An NVMe drive always has its health log to judge.
check_health "NVMe drive" /dev/nvme0n1 yes "$nvme_verdict"
finish
