# The firmware download operations on the emulated NVMe drive against
# nvme-cli: the download support follows the controller's OACS bit 2 and the
# active slot the firmware log's AFI. Without OACS bit 2 a download is
# refused as NOT SUPPORTED (2) and nothing is sent; with it, a download the
# drive takes from nvme fw-download is taken from the operations too, and one
# it refuses is refused with the answer the toolkit's status table gives for
# the NVMe status nvme-cli shows.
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
if [ -z "${tool_fields[oacs]:-}" ]; then
  fail "nvme id-ctrl shows no OACS"
  finish
fi
oacs=${tool_fields[oacs]}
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

# status_answer <var> <NVMe status field>: the answer the toolkit gives for
# a command the drive completed with that status (status code type in bits
# 10:8, status code in bits 7:0): the rows of its status table that are no
# plain FAILURE (1), FAILURE for the other known codes, UNKNOWN (36) for a
# code the table does not know.
status_answer() {
  local _sct=$((($2 >> 8) & 7)) _sc=$(($2 & 0xFF)) _code _answer=36
  printf -v _code '%u/%02X' "$_sct" "$_sc"
  case $_sct in
    0) ((_sc <= 0x16 || (_sc >= 0x18 && _sc <= 0x24) || (_sc >= 0x80 && _sc <= 0x89))) && _answer=1 ;;
    1) ((_sc <= 0x03 || (_sc >= 0x05 && _sc <= 0x16) || (_sc >= 0x18 && _sc <= 0x2D) ||
      (_sc >= 0x80 && _sc <= 0x83) || (_sc >= 0xB8 && _sc <= 0xBF))) && _answer=1 ;;
    2) ((_sc >= 0x80 && _sc <= 0x88)) && _answer=1 ;;
    3) ((_sc <= 0x03 || _sc == 0x60 || _sc == 0x70 || _sc == 0x71)) && _answer=1 ;;
  esac
  case $_code in
    0/00 | 1/0B | 1/10 | 1/11 | 1/12) _answer=0 ;;
    0/01 | 0/02 | 0/0B | 0/0D | 0/0E | 0/0F | 0/10 | 0/11 | 0/12 | \
      0/13 | 0/16 | 0/1A | 0/1E | 0/1F | 0/85 | 0/86 | 0/87 | 1/08 | \
      1/09 | 1/0A | 1/1B | 1/1C | 1/1F | 1/20 | 1/21 | 1/22 | 1/23 | \
      1/24 | 1/28 | 1/29 | 1/2A) _answer=2 ;;
    0/1D | 0/84 | 1/1D) _answer=4 ;;
    0/08 | 0/09 | 0/1B | 0/21 | 3/71) _answer=5 ;;
    0/15 | 0/23 | 2/86) _answer=31 ;;
  esac
  printf -v "$1" '%s' "$_answer"
}

# The same image through nvme fw-download and through the operations.
image=$GUEST_SCRATCH/firmware.bin
head -c 4096 /dev/zero >"$image"
echo "\$ nvme fw-download /dev/nvme0 --fw=$image"
cli_rc=0
cli_output=$(nvme fw-download /dev/nvme0 --fw="$image" 2>&1) || cli_rc=$?
printf '    %s\n' "${cli_output//$'\n'/$'\n'    }"
run_probe /dev/nvme0n1 download "$image"
if (((oacs & 0x4) == 0)); then
  expect_eq "download without OACS bit 2 refused as NOT SUPPORTED" 2 "$probe_status"
elif [ "$cli_rc" -eq 0 ]; then
  expect_eq "download taken as by nvme fw-download" 0 "$probe_status"
elif [[ $cli_output =~ NVMe\ status:.*\((0x[0-9a-fA-F]+)\) ]]; then
  # "NVMe status: <text>(0x4001)"
  status_answer expected "${BASH_REMATCH[1]}"
  expect_eq "download refused as by nvme fw-download (NVMe status ${BASH_REMATCH[1]})" "$expected" "$probe_status"
else
  fail "nvme fw-download failed (status $cli_rc) without an NVMe status"
fi
finish
