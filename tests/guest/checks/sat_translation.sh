# SCSI commands to the two SATA drives, answered by the toolkit's own
# SCSI-to-ATA translation (its ATA commands reach the drive as ATA
# PASS-THROUGH through the kernel), agree with the kernel's translation read
# with sg3-utils on the same drive: READ CAPACITY (16), REPORT LUNS, TEST
# UNIT READY and a READ (10) of a block the guest wrote.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/transport/sat_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }
probe_data=""

# run_probe <sg node> <data-in length> <CDB bytes...>: the probe's status and
# sense in tool_fields, its data as one lower-case hex string in probe_data.
run_probe() {
  run_tool "$probe" "$@"
  local _data=${tool_output#*Data:}
  _data=${_data//[[:space:]]/}
  probe_data=${_data,,}
}

# hex_of <var> <file>: the file's bytes as one lower-case hex string.
hex_of() {
  printf -v "$1" '%s' "$(od -An -v -tx1 "$2" | tr -d ' \n')"
}

# check_drive <what> <model> <lba>
check_drive() {
  local what=$1 dev sg sd lba=$3 peer reply block
  if ! scsi_device_with_model dev "${2:0:16}"; then
    fail "$what: no SCSI device with model '${2:0:16}'"
    return
  fi
  sg_node sg "$dev"
  block_node sd "$dev"

  # READ CAPACITY (16): last LBA, block length and the physical block exponent.
  reply=$GUEST_SCRATCH/sat_readcap.bin
  sg_readcap --16 --raw "$sg" >"$reply" 2>/dev/null || fail "$what: sg_readcap failed"
  hex_of peer "$reply"
  run_probe "$sg" 32 9e 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00
  expect_eq "$what READ CAPACITY (16) status" 0 "${tool_fields[Status]}"
  expect_eq "$what READ CAPACITY (16) last LBA and block length" "${peer:0:24}" "${probe_data:0:24}"
  expect_eq "$what READ CAPACITY (16) exponent" "${peer:26:2}" "${probe_data:26:2}"

  # REPORT LUNS: the whole list.
  sg_luns --raw "$sg" >"$reply" 2>/dev/null || fail "$what: sg_luns failed"
  hex_of peer "$reply"
  run_probe "$sg" 16 a0 00 00 00 00 00 00 00 00 10 00 00
  expect_eq "$what REPORT LUNS status" 0 "${tool_fields[Status]}"
  expect_eq "$what REPORT LUNS list" "$peer" "${probe_data:0:${#peer}}"

  # TEST UNIT READY: ready for both, no sense.
  if sg_turs "$sg" >/dev/null 2>&1; then peer=ready; else peer="not ready"; fi
  run_probe "$sg" 0 00 00 00 00 00 00
  expect_eq "$what TEST UNIT READY status" 0 "${tool_fields[Status]}"
  expect_eq "$what TEST UNIT READY sense" "00 00 00" "${tool_fields[Sense]}"
  expect_eq "$what TEST UNIT READY by the kernel" ready "$peer"

  # READ (10) of a block the guest wrote through the block node.
  block=$GUEST_SCRATCH/sat_block.bin
  for ((i = 0; i < 32; i++)); do printf 'SAT-BLOCK-%04d-%c' "$lba" "$((i % 10))"; done >"$block"
  dd if="$block" of="$sd" bs=512 seek="$lba" count=1 oflag=direct conv=notrunc 2>/dev/null ||
    fail "$what: dd could not write block $lba"
  sg_dd if="$sg" of="$reply" bs=512 skip="$lba" count=1 >/dev/null 2>&1 || fail "$what: sg_dd failed"
  hex_of peer "$reply"
  printf -v lba_hex '%08x' "$lba"
  run_probe "$sg" 512 28 00 "${lba_hex:0:2}" "${lba_hex:2:2}" "${lba_hex:4:2}" "${lba_hex:6:2}" 00 00 01 00
  expect_eq "$what READ (10) status" 0 "${tool_fields[Status]}"
  expect_eq "$what READ (10) block" "$peer" "$probe_data"
  hex_of peer "$block"
  expect_eq "$what READ (10) block as written" "$peer" "$probe_data"
}

check_drive "SATA HDD" "$ATA_HDD_MODEL" 3000
check_drive "SATA SSD" "$ATA_SSD_MODEL" 3001
finish
