# Helpers for the guest checks (source it): drive lookups in sysfs and
# comparisons that report every mismatch before the check fails.
# shellcheck source=drives.sh
. "$TESSALY_SOURCE_DIR/tests/guest/drives.sh"

failures=0

# Text without NULs and without leading and trailing blanks.
trim() {
  local s
  s=$(printf '%s' "$1" | tr -d '\0')
  s=${s#"${s%%[![:space:]]*}"}
  printf '%s' "${s%"${s##*[![:space:]]}"}"
}

# A sysfs attribute, trimmed; empty when it is missing.
sysfs_attr() {
  [ -r "$1" ] || return 0
  trim "$(tr -d '\0' <"$1")"
}

# The unit serial number in a SCSI device's VPD page 80h (the kernel's
# vpd_pg80 under the device's sysfs folder); empty when it has none.
vpd_serial() {
  local page=$1/vpd_pg80 length
  [ -r "$page" ] || return 0
  length=$(od -An -tu1 -j3 -N1 "$page" | tr -d ' ')
  trim "$(dd if="$page" bs=1 skip=4 count="${length:-0}" 2>/dev/null | tr -d '\0')"
}

# The sysfs folder of the SCSI device whose model (INQUIRY product
# identification) is $1; fails when there is none.
scsi_device_with_model() {
  local dev
  for dev in /sys/class/scsi_generic/*/device; do
    [ "$(sysfs_attr "$dev/model")" = "$1" ] || continue
    readlink -f "$dev"
    return 0
  done
  return 1
}

# The generic node (/dev/sgN) and the block device name (sdX) of a SCSI
# device's sysfs folder.
sg_node() { echo "/dev/$(ls "$1/scsi_generic")"; }
block_name() { ls "$1/block"; }

# The value after "<key>:" in a tool's "key: value" listing, trimmed.
field() {
  awk -v k="$1" '{
    i = index($0, ":"); if (!i) next
    key = substr($0, 1, i - 1); gsub(/^[ \t]+|[ \t]+$/, "", key)
    if (key != k) next
    v = substr($0, i + 1); gsub(/^[ \t]+|[ \t]+$/, "", v); print v; exit
  }'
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

# Runs a tool, shows its output indented, and keeps it in $tool_output.
run_tool() {
  echo "\$ $*"
  tool_output=$("$@" 2>&1)
  local rc=$?
  printf '%s\n' "$tool_output" | sed 's/^/    /'
  [ $rc -eq 0 ] || fail "$* exited with status $rc"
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
