# A short self-test run by the toolkit on each emulated drive. Whether the
# drive offers self-tests is read by the peer tools, not taken from the
# toolkit, and judged by this system's rule:
#   ATA   SMART enabled (IDENTIFY word 85 bit 0), self-test in IDENTIFY word 84
#         or 87 (bit 1), and offline capability bits 0 and 4 in the SMART data
#         when it can be read (IDENTIFY from sg_sat_identify, the capability
#         byte from smartctl -c);
#   SCSI  LOG SENSE of the self-test results page (10h, cumulative values,
#         404 bytes) succeeds (sg_logs);
#   NVMe  bit 4 of OACS (nvme id-ctrl).
# Where smartctl's own verdict differs from that rule, the check says so.
# A drive that offers self-tests: the toolkit's test ends complete and its
# newest log entry agrees with smartctl -l selftest. A drive that does not:
# the toolkit answers NOT SUPPORTED (2) and the drive's self-test log gains no
# entry.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_smart_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

run_reference() {
  local _line _rc=0
  echo "\$ $*"
  tool_output=$("$@" 2>&1) || _rc=$?
  echo "    (exit status $_rc)"
  while IFS= read -r _line; do echo "    $_line"; done <<<"$tool_output"
  return $_rc
}

# log_entries <var>: the entries of the self-test log smartctl -l selftest
# showed last ("# 1  Short offline ...", " 0   Short ...").
log_entries() {
  local _line _count=0
  while IFS= read -r _line; do
    [[ $_line =~ ^(#\ ?[0-9]+|\ *[0-9]+)\ +[A-Z][a-z]+ ]] && _count=$((_count + 1))
  done <<<"$tool_output"
  printf -v "$1" '%s' "$_count"
}

valid_word() { (($1 != 0 && $1 != 0xFFFF)); }

# ata_rule <var> <sg node>: yes or no by the rule above for an ATA drive.
ata_rule() {
  local _raw=$GUEST_SCRATCH/identify.bin _w84 _w85 _w86 _w87 _capability="" _rule=no _peer _line
  echo "\$ sg_sat_identify --raw $2"
  if ! sg_sat_identify --raw "$2" >"$_raw" 2>/dev/null || [ "$(stat -c %s "$_raw")" -ne 512 ]; then
    fail "sg_sat_identify could not read the IDENTIFY data of $2"
    printf -v "$1" '%s' unknown
    return
  fi
  read -r _w84 _w85 _w86 _w87 <<<"$(od -An -v -tu2 -j 168 -N 8 "$_raw")"
  printf '    IDENTIFY words 84, 85, 87: %04Xh %04Xh %04Xh\n' "$_w84" "$_w85" "$_w87"
  run_reference smartctl -c -d sat "$2"
  # "Offline data collection\ncapabilities:   (0x1b) SMART execute Offline immediate."
  [[ $tool_output =~ capabilities:[[:space:]]*\(0x([0-9a-fA-F]{2})\) ]] && _capability=$((16#${BASH_REMATCH[1]}))
  # The conditions of the rule that do not hold.
  local _missing=()
  valid_word "$_w85" && ((_w85 & 1)) || _missing+=("SMART enabled (word 85 bit 0)")
  { valid_word "$_w84" && ((_w84 & 2)); } || { valid_word "$_w87" && ((_w87 & 2)); } ||
    _missing+=("self-test in IDENTIFY (word 84 or 87 bit 1)")
  [ -z "$_capability" ] || (((_capability & 0x11) == 0x11)) ||
    _missing+=("offline capability bits 0 and 4")
  [ ${#_missing[@]} -ne 0 ] || _rule=yes
  # The capability lines: "Self-test supported." or "No Self-test supported."
  # (the conveyance and selective lines name their tests).
  _peer=no
  while IFS= read -r _line; do
    trim _line "$_line"
    [ "$_line" != "Self-test supported." ] || _peer=yes
  done <<<"$tool_output"
  local _shown=unreadable _lacks=""
  [ -z "$_capability" ] || printf -v _shown '%02Xh' "$_capability"
  [ ${#_missing[@]} -eq 0 ] || printf -v _lacks ', %s' "${_missing[@]}"
  echo "    self-test by the rule: $_rule; smartctl -c: $_peer (offline capability $_shown)"
  if [ "$_rule" != "$_peer" ]; then
    echo "    the rules differ: smartctl -c reads the capability byte's bit 4 alone; here the rule" \
      "also needs SMART enabled, IDENTIFY word 84 or 87 bit 1 and capability bit 0." \
      "This drive lacks: ${_lacks#, }"
  fi
  printf -v "$1" '%s' "$_rule"
}

# scsi_rule <var> <sg node>
scsi_rule() {
  local _rule=no _peer=yes
  echo "\$ sg_logs --page=0x10 --control=1 --maxlen=404 --raw $2"
  sg_logs --page=0x10 --control=1 --maxlen=404 --raw "$2" >/dev/null 2>&1 && _rule=yes
  run_reference smartctl -l selftest -d scsi "$2"
  [[ $tool_output != *"does not support Self Test logging"* ]] || _peer=no
  echo "    self-test by the rule: $_rule; smartctl -l selftest: $_peer"
  [ "$_rule" = "$_peer" ] ||
    echo "    the rules differ: smartctl and LOG SENSE of page 10h do not agree on this drive"
  printf -v "$1" '%s' "$_rule"
}

# nvme_rule <var>
nvme_rule() {
  local _oacs _rule=no
  run_tool nvme id-ctrl /dev/nvme0
  if [ -z "${tool_fields[oacs]:-}" ]; then
    fail "nvme id-ctrl shows no OACS"
    printf -v "$1" '%s' unknown
    return
  fi
  _oacs=$((${tool_fields[oacs]}))
  ((_oacs & 0x10)) && _rule=yes
  printf '    self-test by the rule (OACS %Xh, bit 4): %s; smartctl reads the same bit\n' "$_oacs" "$_rule"
  printf -v "$1" '%s' "$_rule"
}

# check_self_test <what> <probe node> <yes|no> <newest-entry pattern with
# the hours as its first group> <smartctl arguments...>
check_self_test() {
  local what=$1 node=$2 offered=$3 pattern=$4 before after hours="" key
  shift 4
  if [ "$offered" != yes ] && [ "$offered" != no ]; then
    fail "$what: the peers did not tell whether the drive offers self-tests"
    return
  fi
  run_reference smartctl -l selftest "$@"
  log_entries before
  run_tool "$probe" selftest "$node"
  local -A ours=()
  for key in "${!tool_fields[@]}"; do ours[$key]=${tool_fields[$key]}; done
  run_reference smartctl -l selftest "$@"
  log_entries after
  expect_eq "$what: self-test support as the peers read it" "$offered" "${ours[Self-test supported]:-}"
  if [ "$offered" = no ]; then
    expect_eq "$what: self-test refused as NOT SUPPORTED" 2 "${ours[Self-test status]:-}"
    expect_eq "$what: self-test log entries (no test started)" "$before" "$after"
    return
  fi
  expect_eq "$what self-test status" 0 "${ours[Self-test status]:-}"
  expect_eq "$what progress at the end" "100%" "${ours[Progress]:-}"
  expect_eq "$what progress result" 0 "${ours[Progress result]:-}"
  expect_eq "$what newest entry is a short test" 1 "${ours[Newest test]:-}"
  expect_eq "$what newest entry passed" 0 "${ours[Newest result]:-}"
  [[ $tool_output =~ $pattern ]] && hours=${BASH_REMATCH[1]}
  expect_eq "$what power-on hours of the entry agree with smartctl" "$hours" "${ours[Newest hours]:-}"
}

# "# 1  Short offline       Completed without error       00%      4660         -"
ata_entry='# ?1 +Short offline +Completed without error +[0-9]+% +([0-9]+)'
# " 0   Short             Completed without error                   12  ..."
nvme_entry='  *0 +Short +Completed without error +([0-9]+)'
# "# 1  Background short  Completed                   -     12  ..."
scsi_entry='# ?1 +Background short +Completed +[-0-9]+ +([0-9]+)'

if scsi_device_with_model dev "${ATA_HDD_MODEL:0:16}"; then
  sg_node sg "$dev"
  ata_rule offered "$sg"
  check_self_test "SATA HDD" "$sg" "$offered" "$ata_entry" -d sat "$sg"
else
  fail "SATA HDD: no SCSI device with model '${ATA_HDD_MODEL:0:16}'"
fi
if scsi_device_with_model dev "$SAS_PRODUCT"; then
  sg_node sg "$dev"
  scsi_rule offered "$sg"
  check_self_test "SCSI drive" "$sg" "$offered" "$scsi_entry" -d scsi "$sg"
else
  fail "SCSI drive: no SCSI device with model '$SAS_PRODUCT'"
fi
nvme_rule offered
check_self_test "NVMe drive" /dev/nvme0n1 "$offered" "$nvme_entry" /dev/nvme0
finish
