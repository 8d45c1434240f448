# Helpers for the guest checks (source it): drive lookups in sysfs, a tool
# runner that keeps the tool's "key: value" lines, and comparisons that report
# every mismatch before the check fails.
#
# Under TCG every process costs about a tenth of a second, so the helpers
# work in the shell itself: those that find a value store it in the variable
# named by their first argument instead of printing it.
# shellcheck source=drives.sh
. "$TESSALY_SOURCE_DIR/tests/guest/drives.sh"

failures=0
declare -A tool_fields=()
tool_output=""

# trim <var> <text>: the text without leading and trailing blanks.
trim() {
  local _text=$2
  _text=${_text#"${_text%%[![:space:]]*}"}
  printf -v "$1" '%s' "${_text%"${_text##*[![:space:]]}"}"
}

# attr <var> <file>: a sysfs attribute's first line, trimmed; empty when missing.
attr() {
  local _line=""
  [ -r "$2" ] && IFS= read -r _line <"$2"
  trim "$1" "$_line"
}

# vpd_serial <var> <scsi device folder>: the unit serial number of the
# device's VPD page 80h (the kernel's vpd_pg80); empty when it has none.
vpd_serial() {
  local _page=$2/vpd_pg80 _bytes _text="" _hex _i
  if [ -r "$_page" ]; then
    read -r -a _bytes <<<"$(od -An -v -tu1 "$_page" | tr '\n' ' ')"
    for ((_i = 4; _i < 4 + ${_bytes[3]:-0} && _i < ${#_bytes[@]}; _i++)); do
      [ "${_bytes[_i]}" -ne 0 ] || continue
      printf -v _hex '%x' "${_bytes[_i]}"
      printf -v _text '%s\x'"$_hex" "$_text"
    done
  fi
  trim "$1" "$_text"
}

# scsi_device_with_model <var> <model>: the sysfs folder of the SCSI device
# whose model (INQUIRY product identification) is given; fails when none is.
scsi_device_with_model() {
  local _dev _model
  for _dev in /sys/class/scsi_generic/*/device; do
    attr _model "$_dev/model"
    [ "$_model" = "$2" ] || continue
    printf -v "$1" '%s' "$(readlink -f "$_dev")"
    return 0
  done
  return 1
}

# sg_node <var> <scsi device folder>: its generic node (/dev/sgN).
# block_node <var> <scsi device folder>: its block node (/dev/sdX).
sg_node() {
  local _nodes=("$2"/scsi_generic/*)
  printf -v "$1" '/dev/%s' "${_nodes[0]##*/}"
}
block_node() {
  local _nodes=("$2"/block/*)
  printf -v "$1" '/dev/%s' "${_nodes[0]##*/}"
}

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# expect_eq <what> <expected> <actual>
expect_eq() {
  if [ "$2" = "$3" ]; then
    echo "ok   $1: '$3'"
  else
    fail "$1: expected '$2', got '$3'"
  fi
}

# run_tool <command...>: runs a tool, shows its output indented, keeps it in
# tool_output and its "key: value" lines in tool_fields (keys and values
# trimmed; the first line of a key wins). A non-zero exit status fails.
run_tool() {
  echo "\$ $*"
  tool_output=$("$@" 2>&1)
  local _rc=$? _line _key _value
  tool_fields=()
  while IFS= read -r _line; do
    echo "    $_line"
    [[ $_line == *:* ]] || continue
    trim _key "${_line%%:*}"
    trim _value "${_line#*:}"
    [ -n "${tool_fields[$_key]+set}" ] || tool_fields[$_key]=$_value
  done <<<"$tool_output"
  [ $_rc -eq 0 ] || fail "$* exited with status $_rc"
}

# need_orvik: the built orvik in orvik and the confirmation text its
# destructive operations take in phrase; the check ends when either is
# missing.
need_orvik() {
  orvik=$TESSALY_BINARY_DIR/src/orvik
  [ -x "$orvik" ] || { fail "$orvik is not built"; finish; }
  phrase=$(sed -n '/DATA_DESTRUCTIVE_CONFIRMATION =/{n;s/^ *"\(.*\)";$/\1/p}' \
    "$TESSALY_SOURCE_DIR/src/cli/include/orvik_settings.h")
  [ -n "$phrase" ] || { fail "no confirmation text found"; finish; }
}

# Ends the check: status 0 when every comparison held.
finish() {
  if [ $failures -eq 0 ]; then
    echo "all comparisons held"
    exit 0
  fi
  echo "$failures comparison(s) failed"
  exit 1
}
