# The ATA security state the drive operations read on the emulated SATA hard
# drive is the one hdparm -I reports, and a security freeze lock ends as
# hdparm --security-freeze ends on that drive: taken by both when security is
# supported, refused (not supported, nothing sent) when it is not.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_erase_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

if ! scsi_device_with_model dev "${ATA_HDD_MODEL:0:16}"; then
  fail "no SCSI device with model '${ATA_HDD_MODEL:0:16}'"
  finish
fi
sg_node sg "$dev"
block_node block "$dev"

# hdparm -I: a "Security:" block with "supported" / "not<TAB>supported" lines.
echo "\$ hdparm -I $block"
identify=$(hdparm -I "$block" 2>&1) || fail "hdparm -I $block exited with status $?"
security=$(sed -n '/^Security:/,/^[^[:space:]]/p' <<<"$identify")
printf '    %s\n' "${security//$'\n'/$'\n'    }"
state_of() {   # state_of <word>: yes when hdparm lists it without "not"
  if grep -Eq "^[[:space:]]+$1" <<<"$security"; then echo yes; else echo no; fi
}
supported=$(state_of supported)
run_tool "$probe" security "$sg"
expect_eq "security supported" "$supported" "${tool_fields[Security supported]}"
if [ "$supported" = yes ]; then
  expect_eq "security enabled" "$(state_of enabled)" "${tool_fields[Security enabled]}"
  expect_eq "security locked" "$(state_of locked)" "${tool_fields[Security locked]}"
  expect_eq "freeze lock taken" 0 "${tool_fields[Freeze status]}"
  echo "\$ hdparm --security-freeze $block"
  cli_rc=0
  hdparm --security-freeze "$block" >/dev/null 2>&1 || cli_rc=$?
  expect_eq "hdparm --security-freeze taken too" 0 "$cli_rc"
else
  expect_eq "freeze lock refused as not supported" 2 "${tool_fields[Freeze status]}"
fi
finish
