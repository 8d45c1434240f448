# The firmware download operations on the emulated NVMe drive against
# nvme-cli: the download support follows the controller's OACS bit 2 and the
# active slot the firmware log's AFI. Without OACS bit 2 a download is
# refused as NOT SUPPORTED (2) before anything is sent; with it, a download
# the drive refuses to nvme fw-download is refused to the operations too, and
# one it takes is taken.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_fwdl_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }

# run_probe <args...>: the probe's output in probe_output, its "status:" in probe_status.
run_probe() {
  echo "\$ $probe $*"
  probe_output=$("$probe" "$@" 2>&1) || fail "$probe $* exited with status $?"
  printf '    %s\n' "${probe_output//$'\n'/$'\n'    }"
  probe_status=$(sed -n 's/^status: //p' <<<"$probe_output")
}

run_tool nvme id-ctrl /dev/nvme0
oacs=${tool_fields[oacs]:-0}
run_probe /dev/nvme0n1 info
if (( (oacs & 0x4) != 0 )); then
  expect_eq "download support (OACS $oacs)" 0 "$probe_status"
  run_tool nvme fw-log /dev/nvme0
  afi=${tool_fields[afi]:-0}
  active=$(sed -n 's/^\tSlot \([0-9]\).*(Active).*/\1/p' <<<"$probe_output")
  expect_eq "active slot as the firmware log" "$((afi & 0x7))" "$active"
else
  expect_eq "no download support (OACS $oacs)" 2 "$probe_status"
fi

image=$GUEST_SCRATCH/firmware.bin
head -c 4096 /dev/zero >"$image"
echo "\$ nvme fw-download /dev/nvme0 --fw=$image"
cli_rc=0
nvme fw-download /dev/nvme0 --fw="$image" >/dev/null 2>&1 || cli_rc=$?
run_probe /dev/nvme0n1 download "$image"
if (((oacs & 0x4) == 0)); then
  echo "    nvme fw-download ended with status $cli_rc"
  expect_eq "download without OACS bit 2 refused as NOT SUPPORTED" 2 "$probe_status"
elif [ "$cli_rc" -eq 0 ]; then
  expect_eq "download taken as by nvme fw-download" 0 "$probe_status"
elif [ "${probe_status:-0}" != 0 ]; then
  # The drive's own refusal: its completion status decides the answer.
  echo "ok   download refused as by nvme fw-download (status $probe_status)"
else
  fail "download refused by nvme fw-download (status $cli_rc) but taken by the operations"
fi
finish
