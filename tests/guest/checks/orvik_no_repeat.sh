# orvik -i sends no command twice, and not many more than the peer: at the
# highest verbosity orvik shows every CDB that reaches the drive (ATA commands
# inside their ATA PASS-THROUGH CDB); on each drive of the NAS line no CDB may
# appear twice in one run, and the count is held against the SG_IO commands
# smartctl -x sends to the same drive (counted with strace): at most twice as
# many on a SATA drive; on the SCSI drive at most the commands its report
# needs (the limit below says which).
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }
command -v strace >/dev/null || { fail "strace is missing (tools/deps.sh installs it)"; finish; }

# peer_commands <var> <sg node>: the SG_IO commands smartctl -x sends.
peer_commands() {
  local _trace=$GUEST_SCRATCH/smartctl.strace _line _count=0
  strace -f -e trace=ioctl -o "$_trace" smartctl -x "$2" >/dev/null 2>&1
  while IFS= read -r _line; do
    [[ $_line == *SG_IO* ]] && _count=$((_count + 1))
  done <"$_trace"
  printf -v "$1" '%s' "$_count"
}

# check_commands <what> <INQUIRY model> <limit: "peer times N" or a count>
check_commands() {
  local folder sg output line cdb="" in_cdb=0 count=0 peer limit
  local -A seen=()
  local repeats=()
  if ! scsi_device_with_model folder "$2"; then
    fail "$1: no SCSI device with model '$2'"
    return
  fi
  sg_node sg "$folder"
  echo "\$ $orvik -v 4 -d $sg -i"
  output=$("$orvik" -v 4 -d "$sg" -i 2>&1)
  # A CDB is the "0xNN ..." rows after "  CDB:", up to the next blank line.
  while IFS= read -r line; do
    if [[ $line == "  CDB:" ]]; then
      in_cdb=1 cdb=""
    elif ((in_cdb)) && [[ $line =~ ^\ +0x[0-9A-F]+\ (.*)$ ]]; then
      cdb+=" ${BASH_REMATCH[1]}"
    elif ((in_cdb)) && [[ -n $cdb && -z ${line// /} ]]; then
      in_cdb=0
      trim cdb "$cdb"
      count=$((count + 1))
      [ -n "${seen[$cdb]+set}" ] && repeats+=("$cdb")
      seen[$cdb]=1
    fi
  done <<<"$output"
  peer_commands peer "$sg"
  echo "    orvik -i: $count commands; smartctl -x: $peer"
  [ "$count" -gt 0 ] || fail "$1: orvik showed no command"
  [ "$peer" -gt 0 ] || fail "$1: strace saw no SG_IO command of smartctl"
  expect_eq "$1 commands sent twice" "" "${repeats[*]}"
  case $3 in
    "peer times "*) limit=$((peer * ${3#peer times })) ;;
    *) limit=$3 ;;
  esac
  if [ "$count" -le "$limit" ]; then
    echo "ok   $1: $count commands, at most $limit"
  else
    fail "$1: $count commands, more than $limit"
  fi
}

check_commands "SATA HDD" "${ATA_HDD_MODEL:0:16}" "peer times 2"
check_commands "SATA SSD" "${ATA_SSD_MODEL:0:16}" "peer times 2"
# The SCSI drive's report is its SCSI record, more than twice smartctl -x's
# commands (18 on this QEMU disk): the open's discovery sends 9 (TEST UNIT
# READY, INQUIRY, REPORT LUNS, the VPD page list and pages 80h, 83h and B1h,
# READ CAPACITY (10) and (16)); the report adds the logical-unit count, the
# two other VPD pages it lists (B0h, B2h), the log page list (refused as an
# unknown operation), 18 MODE SENSE (10) for the pages of an SPC-3 disk, of
# which four ask the default and then the current values, and 5 MODE SENSE
# (6), since QEMU refuses a page without naming the field and the 6-byte form
# is then tried; RECEIVE and SEND DIAGNOSTIC for the diagnostic page list,
# and one REPORT SUPPORTED OPERATION CODES (refused as an unknown operation):
# 39 in all.
check_commands "SCSI drive" "$SAS_PRODUCT" 39
finish
