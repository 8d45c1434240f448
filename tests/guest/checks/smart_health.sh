# The SMART check's verdict on each emulated drive (SATA hard drive and SSD
# through ATA PASS-THROUGH, the SCSI drive, the NVMe drive) agrees with what
# smartctl -H says of the same drive.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_smart_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# run_reference <command...>: like run_tool, for a tool whose exit status
# carries findings (smartctl): the status is shown, not judged.
run_reference() {
  local _line
  echo "\$ $*"
  tool_output=$("$@" 2>&1)
  echo "    (exit status $?)"
  while IFS= read -r _line; do echo "    $_line"; done <<<"$tool_output"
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

# check_health <what> <probe node> <smartctl arguments...>
# A drive that offers no informational exceptions (neither their log page nor
# their mode page) cannot be judged by the toolkit: it answers UNAVAILABLE,
# where smartctl calls a REQUEST SENSE without an exception OK. Agreement
# there means that neither finds a failure or a warning.
check_health() {
  local what=$1 node=$2 expected
  shift 2
  run_reference smartctl -H "$@"
  reference_verdict expected
  run_tool "$probe" check "$node"
  if [ "${tool_fields[Check supported]}" = no ] && [ "$expected" = PASSED ]; then
    expect_eq "$what without informational exceptions: no verdict, no failure" UNAVAILABLE \
      "${tool_fields[SMART check]}"
    return
  fi
  expect_eq "$what verdict agrees with smartctl -H" "$expected" "${tool_fields[SMART check]}"
}

# check_scsi_side <what> <model> <smartctl device type>
check_scsi_side() {
  local dev sg
  if ! scsi_device_with_model dev "${2:0:16}"; then
    fail "$1: no SCSI device with model '${2:0:16}'"
    return
  fi
  sg_node sg "$dev"
  check_health "$1" "$sg" -d "$3" "$sg"
}

check_scsi_side "SATA HDD" "$ATA_HDD_MODEL" sat
check_scsi_side "SATA SSD" "$ATA_SSD_MODEL" sat
check_scsi_side "SCSI drive" "$SAS_PRODUCT" scsi
check_health "NVMe drive" /dev/nvme0n1 /dev/nvme0
finish
