# SCSI commands to the two SATA drives, answered by the toolkit's own
# SCSI-to-ATA translation (its ATA commands reach each drive in ATA
# PASS-THROUGH through the real kernel driver), agree with the kernel's own
# translation of the same commands read by sg3_utils and hdparm: INQUIRY
# model, firmware revision, the unit serial number (VPD 80h), the IDENTIFY
# data inside the ATA information page (VPD 89h), the rotation rate (VPD B1h),
# READ CAPACITY (16) and the write-cache bit of the caching mode page.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/transport/sat_probe
[ -x "$probe" ] || { fail "no probe program at $probe"; finish; }

# translated <array> <sg> <length> <cdb bytes...>: the data-in bytes (hex) of
# one CDB through the translation; a non-zero status fails.
translated() {
  local -n _bytes=$1
  local _out _line _rc
  _out=$("$probe" "${@:2}" 2>&1)
  _rc=$?
  echo "\$ sat_probe ${*:2}"
  sed -n '1,2p' <<<"$_out" | sed 's/^/    /'
  [ $_rc -eq 0 ] || fail "sat_probe ${*:2} exited with status $_rc"
  _bytes=()
  local _data=0
  while IFS= read -r _line; do
    if [ $_data -eq 1 ]; then
      # shellcheck disable=SC2206
      _bytes+=($_line)
    fi
    [ "$_line" != "Data:" ] || _data=1
  done <<<"$_out"
}

# kernel <array> <command...>: the binary response of a tool's raw output (hex).
kernel() {
  local -n _bytes=$1
  echo "\$ ${*:2}"
  # shellcheck disable=SC2207
  _bytes=($("${@:2}" 2>/dev/null | od -An -v -tx1 | tr 'a-f' 'A-F'))
  [ ${#_bytes[@]} -gt 0 ] || fail "${*:2} gave no data"
}

# text <var> <array> <first> <count>: the bytes as text, zeros and blanks trimmed.
text() {
  local -n _from=$2
  local _text="" _i
  for ((_i = $3; _i < $3 + $4 && _i < ${#_from[@]}; _i++)); do
    [ "${_from[_i]}" != "00" ] || continue
    printf -v _text '%s\x'"${_from[_i]}" "$_text"
  done
  trim "$1" "$_text"
}

slice() {
  local -n _from=$2
  printf -v "$1" '%s' "${_from[*]:$3:$4}"
}

check_drive() {
  local what=$1 model=$2 dev sg blk
  if ! scsi_device_with_model dev "${model:0:16}"; then
    fail "$what: no SCSI device with model '${model:0:16}'"
    return
  fi
  sg_node sg "$dev"
  block_node blk "$dev"
  local -a mine theirs
  local a b

  translated mine "$sg" 96 12 00 00 00 60 00
  kernel theirs sg_inq -r -l 96 "$sg"
  text a mine 16 16; text b theirs 16 16
  expect_eq "$what INQUIRY model" "$b" "$a"
  text a mine 32 4; text b theirs 32 4
  expect_eq "$what INQUIRY firmware revision" "$b" "$a"
  local serial
  text serial mine 36 20

  translated mine "$sg" 252 12 01 80 00 FC 00
  kernel theirs sg_vpd -r -p 0x80 "$sg"
  slice a mine 0 24; slice b theirs 0 24
  expect_eq "$what VPD 80h" "$b" "$a"
  text b theirs 4 20
  expect_eq "$what INQUIRY serial number" "$b" "$serial"

  translated mine "$sg" 572 12 01 89 02 3C 00
  kernel theirs sg_vpd -r -p 0x89 "$sg"
  slice a mine 60 512; slice b theirs 60 512
  expect_eq "$what VPD 89h IDENTIFY data" "$b" "$a"
  slice a mine 0 4
  expect_eq "$what VPD 89h header" "00 89 02 38" "$a"

  translated mine "$sg" 64 12 01 B1 00 40 00
  kernel theirs sg_vpd -r -p 0xB1 "$sg"
  slice a mine 4 2; slice b theirs 4 2
  expect_eq "$what VPD B1h rotation rate" "$b" "$a"

  translated mine "$sg" 32 9E 10 00 00 00 00 00 00 00 00 00 00 00 20 00 00
  kernel theirs sg_readcap -l -r "$sg"
  slice a mine 0 12; slice b theirs 0 12
  expect_eq "$what READ CAPACITY (16) last LBA and block length" "$b" "$a"

  translated mine "$sg" 64 5A 08 08 00 00 00 00 00 40 00
  local wce=$(((16#${mine[10]} >> 2) & 1))
  kernel theirs sg_modes -r -6 -d -p 8 "$sg"
  expect_eq "$what caching page WCE (sg_modes)" "$(((16#${theirs[6]} >> 2) & 1))" "$wce"
  run_tool hdparm -W "$blk"
  # " write-caching =  1 (on)"
  local cache=""
  [[ $tool_output =~ write-caching\ =\ *([01]) ]] && cache=${BASH_REMATCH[1]}
  expect_eq "$what caching page WCE (hdparm -W)" "$cache" "$wce"
}

check_drive "SATA HDD" "$ATA_HDD_MODEL"
check_drive "SATA SSD" "$ATA_SSD_MODEL"
finish
