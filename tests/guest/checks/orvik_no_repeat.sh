# orvik -i sends no command twice: at the highest verbosity orvik shows every
# CDB that reaches the drive (ATA commands inside their ATA PASS-THROUGH CDB);
# on each drive of the NAS line no CDB may appear twice in one run.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }

# check_no_repeat <what> <INQUIRY model>
check_no_repeat() {
  local folder sg output line cdb="" in_cdb=0 count=0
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
  echo "    $count commands"
  [ "$count" -gt 0 ] || fail "$1: orvik showed no command"
  expect_eq "$1 commands sent twice" "" "${repeats[*]}"
}

check_no_repeat "SATA HDD" "${ATA_HDD_MODEL:0:16}"
check_no_repeat "SATA SSD" "${ATA_SSD_MODEL:0:16}"
check_no_repeat "SCSI drive" "$SAS_PRODUCT"
finish
