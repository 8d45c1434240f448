# A short self-test run by the toolkit: where the emulated drive has
# self-tests, its progress ends complete and its newest log entry agrees with
# smartctl -l selftest; where it has none, the toolkit answers NOT SUPPORTED
# (2) and the drive's self-test log stays empty.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_smart_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

run_reference() {
  local _line
  echo "\$ $*"
  tool_output=$("$@" 2>&1)
  echo "    (exit status $?)"
  while IFS= read -r _line; do echo "    $_line"; done <<<"$tool_output"
}

# check_self_test <what> <probe node> <newest-entry pattern with the hours
# as its first group> <smartctl arguments...>
check_self_test() {
  local what=$1 node=$2 pattern=$3 status hours=""
  shift 3
  run_tool "$probe" selftest "$node"
  status=${tool_fields[Self-test status]}
  declare -A ours=()
  local key
  for key in "${!tool_fields[@]}"; do ours[$key]=${tool_fields[$key]}; done
  run_reference smartctl -l selftest "$@"
  if [ "$status" = 2 ]; then
    expect_eq "$what: no self-test offered" no "${ours[Self-test supported]}"
    echo "ok   $what: the toolkit finds no self-test (NOT SUPPORTED)"
    if [[ $tool_output =~ $pattern ]]; then
      fail "$what: the drive logged a self-test although none was started"
    else
      echo "ok   $what: the drive's self-test log holds no entry"
    fi
    return
  fi
  expect_eq "$what self-test status" 0 "$status"
  expect_eq "$what progress at the end" "100%" "${ours[Progress]}"
  expect_eq "$what progress result" 0 "${ours[Progress result]}"
  expect_eq "$what newest entry is a short test" 1 "${ours[Newest test]}"
  expect_eq "$what newest entry passed" 0 "${ours[Newest result]}"
  [[ $tool_output =~ $pattern ]] && hours=${BASH_REMATCH[1]}
  expect_eq "$what power-on hours of the entry agree with smartctl" "$hours" "${ours[Newest hours]}"
}

# "# 1  Short offline       Completed without error       00%      4660         -"
ata_entry='# ?1 +Short offline +Completed without error +[0-9]+% +([0-9]+)'
# " 0   Short             Completed without error                   12  ..."
nvme_entry='  *0 +Short +Completed without error +([0-9]+)'
# "# 1  Background short  Completed                   -     12  ..."
scsi_entry='# ?1 +Background short +Completed +[-0-9]+ +([0-9]+)'

if scsi_device_with_model dev "${ATA_HDD_MODEL:0:16}"; then
  sg_node sg "$dev"
  check_self_test "SATA HDD" "$sg" "$ata_entry" -d sat "$sg"
else
  fail "SATA HDD: no SCSI device with model '${ATA_HDD_MODEL:0:16}'"
fi
if scsi_device_with_model dev "$SAS_PRODUCT"; then
  sg_node sg "$dev"
  check_self_test "SCSI drive" "$sg" "$scsi_entry" -d scsi "$sg"
else
  fail "SCSI drive: no SCSI device with model '$SAS_PRODUCT'"
fi
check_self_test "NVMe drive" /dev/nvme0n1 "$nvme_entry" /dev/nvme0
finish
