# orvik's power mode check and transitions on the guest's drives of the NAS
# line, against the kernel tools: --checkPowerMode on the SATA drive says what
# hdparm -C says, on the SCSI drive what smartctl -n standby says; a
# transition the drive aborts (no EPC in hdparm -I) ends with the failure
# status 3 and its line; the move to active wakes the SATA drive and ends
# with 0; --fwdlInfo reports the download support hdparm -I shows.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }

# run_orvik <args...>: orvik's output in orvik_output, its status in orvik_rc.
run_orvik() {
  echo "\$ $orvik $*"
  orvik_rc=0
  orvik_output=$("$orvik" "$@" 2>&1) || orvik_rc=$?
  printf '    %s\n' "${orvik_output//$'\n'/$'\n'    }"
}

# expect_line <what> <line>: orvik's output holds the line.
expect_line() {
  if grep -qxF -- "$2" <<<"$orvik_output"; then
    echo "ok   $1: '$2'"
  else
    fail "$1: no line '$2'"
  fi
}

# SATA: hdparm -C names the state; CHECK POWER MODE's count gives orvik's line.
if scsi_device_with_model folder "${ATA_HDD_MODEL:0:16}"; then
  sg_node sg "$folder"
  block_node sd "$folder"
  run_tool hdparm -C "$sd"
  state=$(sed -n 's/^ *drive state is: *//p' <<<"$tool_output")
  case $state in
    active/idle) line="Device is in the PM0: Active state or PM1: Idle State" ;;
    standby) line="Device is in the PM2: Standby state." ;;
    idle) line="Device is in the PM1: Idle state" ;;
    *) line="(hdparm state '$state')" ;;
  esac
  run_orvik -d "$sg" --checkPowerMode
  expect_eq "SATA check exit status" 0 "$orvik_rc"
  expect_line "SATA power mode as hdparm -C" "$line"

  # The move to Idle_b is sent as SET FEATURES (go to power condition 82h)
  # whatever the drive claims. A drive without EPC (hdparm -I lists no
  # "Extended Power Conditions") aborts it: a failed command, exit status 3
  # (not 4, which is kept for a transition the toolkit does not offer).
  run_tool hdparm -I "$sd"
  identify=$tool_output
  run_orvik -d "$sg" --transitionPower idle_b
  if grep -q 'Extended Power Conditions' <<<"$identify"; then
    expect_eq "SATA transition with EPC: exit status" 0 "$orvik_rc"
  else
    expect_eq "SATA refused transition without EPC: exit status" 3 "$orvik_rc"
    expect_line "SATA refused transition" "ERROR: Could not transition to the new power state"
  fi

  # "active" wakes the drive with five one-sector READ VERIFY SECTORS at LBAs
  # inside the capacity its IDENTIFY gave: the power operations open the
  # drive at the fast discovery level, which asks no READ CAPACITY.
  run_orvik -d "$sg" --transitionPower active
  expect_eq "SATA transition to active: exit status" 0 "$orvik_rc"
  expect_line "SATA transition to active" "Power Mode Transition Successful."
  if grep -qF "The drive's capacity could not be read" <<<"$orvik_output"; then
    fail "SATA transition to active: the capacity the drive's IDENTIFY gave was not kept"
  fi

  # hdparm -I lists DOWNLOAD_MICROCODE among the commands the drive offers.
  tool_output=$identify
  run_orvik -d "$sg" --fwdlInfo
  if grep -q 'DOWNLOAD_MICROCODE' <<<"$tool_output"; then
    expect_eq "SATA fwdlInfo exit status" 0 "$orvik_rc"
    expect_line "SATA fwdlInfo title" "===Download Support information==="
    expect_line "SATA fwdlInfo model" "Model Number: $ATA_HDD_MODEL"
  else
    expect_eq "SATA fwdlInfo exit status (no download)" 4 "$orvik_rc"
    expect_line "SATA fwdlInfo without download" "Getting supported download modes not supported on this drive"
  fi
else
  fail "SATA HDD: no SCSI device with model '${ATA_HDD_MODEL:0:16}'"
fi

# SCSI: smartctl -n standby exits 2 when the drive is in standby, else it
# reads the drive; orvik reads the same from REQUEST SENSE and TEST UNIT READY.
if scsi_device_with_model folder "$SAS_PRODUCT"; then
  sg_node sg "$folder"
  echo "\$ smartctl -n standby -i -d scsi $sg"
  smartctl_rc=0
  smartctl -n standby -i -d scsi "$sg" >/dev/null 2>&1 || smartctl_rc=$?
  run_orvik -d "$sg" --checkPowerMode
  expect_eq "SCSI check exit status" 0 "$orvik_rc"
  if [ $((smartctl_rc & 2)) -ne 0 ]; then
    expect_line "SCSI power mode as smartctl" "Device is in the Standby state"
  else
    expect_line "SCSI power mode as smartctl" "Device is in active state or an unknown power state."
  fi
else
  fail "SCSI drive: no SCSI device with model '$SAS_PRODUCT'"
fi
finish
