# Format NVM of the emulated NVMe namespace to LBA format 0 through the drive
# operations succeeds, and nvme id-ns then shows format 0 in use with the
# metadata setting (FLBAS bit 4) it had before.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_erase_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

run_tool nvme id-ctrl /dev/nvme0
oacs=${tool_fields[oacs]:-0}
if (( (oacs & 0x2) == 0 )); then
  fail "the emulated controller offers no Format NVM (OACS $oacs)"
  finish
fi
run_tool nvme id-ns /dev/nvme0n1
flbas_before=${tool_fields[flbas]:-0}
run_tool "$probe" nvme-format /dev/nvme0n1 0
expect_eq "format status" 0 "${tool_fields[status]}"
run_tool nvme id-ns /dev/nvme0n1
expect_eq "FLBAS format index after the format" 0 "$(( ${tool_fields[flbas]:-255} & 0xF ))"
expect_eq "metadata setting kept" "$(( flbas_before & 0x10 ))" "$(( ${tool_fields[flbas]:-255} & 0x10 ))"
in_use=$(grep -E '^lbaf +0 .*in use' <<<"$tool_output" || true)
[ -n "$in_use" ] || fail "nvme id-ns does not show LBA format 0 in use"
finish
