# The write cache and read look-ahead of the emulated SATA hard drive: what the
# toolkit reads agrees with hdparm -W / -A and with the caching mode page the
# kernel's translation answers to sg_modes; a write-cache change made by the
# toolkit reads back in both, and is undone at the end. Look-ahead is changed
# only when the drive claims the setting.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_cache_settings_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

dev="" sg="" block=""
if ! scsi_device_with_model dev "${ATA_HDD_MODEL:0:16}"; then
  fail "no SCSI device with model '${ATA_HDD_MODEL:0:16}'"
  finish
fi
sg_node sg "$dev"
block_node block "$dev"

# hdparm_flag <var> <option>: 0 or 1 from " write-caching =  1 (on)" / " look-ahead    =  1 (on)",
# or "not supported" from " look-ahead    = not supported".
hdparm_flag() {
  run_tool hdparm "$2" "$block"
  local _value=""
  [[ $tool_output =~ =\ *([01])\ *\( ]] && _value=${BASH_REMATCH[1]}
  [[ $tool_output =~ =\ *not\ supported ]] && _value="not supported"
  printf -v "$1" '%s' "$_value"
}

# caching_page <wce var> <look-ahead var>: WCE (byte 2 bit 2) and not DRA
# (byte 12 bit 5) of the current caching page, as 0/1, from sg_modes' bytes.
caching_page() {
  local _bytes _i _wce="" _ra=""
  run_tool sg_modes -R -d -p 8 "$sg"
  read -r -a _bytes <<<"$(tr '\n' ' ' <<<"$tool_output")"
  for ((_i = 0; _i + 12 < ${#_bytes[@]}; _i++)); do
    if (((0x${_bytes[_i]} & 0x3f) == 0x08 && 0x${_bytes[_i + 1]} == 0x12)); then
      _wce=$(((0x${_bytes[_i + 2]} >> 2) & 1))
      _ra=$((((0x${_bytes[_i + 12]} >> 5) & 1) ^ 1))
      break
    fi
  done
  printf -v "$1" '%s' "$_wce"
  printf -v "$2" '%s' "$_ra"
}

flag_of() { [ "$1" = on ] && echo 1 || echo 0; }

# compare <what>: the probe's fields against hdparm and sg_modes. The kernel
# re-reads the drive's settings after a change in the background: the mode
# page is asked again for a few seconds until it agrees.
compare() {
  local wc la la_hdparm hw ha pw pa tries
  wc=$(flag_of "${tool_fields[Write cache]}")
  la=$(flag_of "${tool_fields[Read look-ahead]}")
  la_hdparm=$la
  [ "${tool_fields[Read look-ahead supported]}" = yes ] || la_hdparm="not supported"
  hdparm_flag hw -W
  hdparm_flag ha -A
  for tries in 1 2 3 4 5; do
    caching_page pw pa
    [ "$pw" = "$wc" ] && [ "$pa" = "$la" ] && break
    sleep 1
  done
  expect_eq "$1: hdparm -W" "$hw" "$wc"
  expect_eq "$1: hdparm -A" "$ha" "$la_hdparm"
  expect_eq "$1: caching page WCE" "$pw" "$wc"
  expect_eq "$1: caching page look-ahead (DRA clear)" "$pa" "$la"
}

run_tool "$probe" "$sg"
original=${tool_fields[Write cache]}
look_ahead_supported=${tool_fields[Read look-ahead supported]}
look_ahead=${tool_fields[Read look-ahead]}
compare "as found"

other=on
[ "$original" = on ] && other=off
run_tool "$probe" "$sg" write-cache "$other"
expect_eq "write cache after the change" "$other" "${tool_fields[Write cache]}"
compare "write cache $other"

if [ "$look_ahead_supported" = yes ]; then
  other_la=on
  [ "$look_ahead" = on ] && other_la=off
  run_tool "$probe" "$sg" look-ahead "$other_la"
  expect_eq "look-ahead after the change" "$other_la" "${tool_fields[Read look-ahead]}"
  compare "look-ahead $other_la"
  run_tool "$probe" "$sg" look-ahead "$look_ahead"
else
  echo "the drive does not claim read look-ahead: no change tried"
fi

run_tool "$probe" "$sg" write-cache "$original"
compare "write cache restored"
finish
