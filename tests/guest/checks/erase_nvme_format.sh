# Format NVM of the emulated NVMe namespace through the drive operations, to
# the 4096-byte LBA format the controller offers and back to the format it was
# in. After each format nvme id-ns shows the asked format in use (its "in use"
# mark, FLBAS and LBADS) with the metadata setting (FLBAS bit 4) it had
# before, the kernel's block device takes the new block size, and a fresh open
# by the toolkit reads the same format and block size.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_erase_probe
[ -x "$probe" ] || { fail "$probe is not built"; finish; }
namespace=/dev/nvme0n1
sysfs_block_size=/sys/block/${namespace#/dev/}/queue/logical_block_size

run_tool nvme id-ctrl /dev/nvme0
oacs=${tool_fields[oacs]:-0}
if (((oacs & 0x2) == 0)); then
  fail "the emulated controller offers no Format NVM (OACS $oacs)"
  finish
fi

# read_formats: nvme id-ns of the namespace into flbas, in_use (the format
# marked "in use") and, per format index, lbads_of and ms_of.
declare -A lbads_of=() ms_of=()
flbas="" in_use=""
read_formats() {
  local line
  run_tool nvme id-ns "$namespace"
  flbas=$((${tool_fields[flbas]:-255}))
  in_use=""
  lbads_of=() ms_of=()
  # "lbaf  4 : ms:0   lbads:12 rp:0 (in use)"
  while IFS= read -r line; do
    [[ $line =~ ^lbaf\ +([0-9]+)\ +:\ +ms:([0-9]+)\ +lbads:([0-9]+) ]] || continue
    lbads_of[${BASH_REMATCH[1]}]=${BASH_REMATCH[3]}
    ms_of[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    [[ $line != *"(in use)"* ]] || in_use=${BASH_REMATCH[1]}
  done <<<"$tool_output"
}

read_formats
original=$in_use
metadata_setting=$((flbas & 0x10))
if [ -z "$original" ]; then
  fail "nvme id-ns marks no LBA format in use"
  finish
fi
# The target: the first 4096-byte format (LBADS 12) with the metadata size in use.
target=""
for index in $(printf '%s\n' "${!lbads_of[@]}" | sort -n); do
  if [ "${lbads_of[$index]}" = 12 ] && [ "${ms_of[$index]}" = "${ms_of[$original]}" ]; then
    target=$index
    break
  fi
done
if [ -z "$target" ]; then
  fail "the namespace offers no 4096-byte LBA format with ${ms_of[$original]} bytes of metadata"
  finish
fi
echo "    formats: $original in use (LBADS ${lbads_of[$original]}), 4096 bytes at $target"

# format_to <index>: the toolkit formats to the index; the peers and a fresh
# open of the toolkit then read that format.
format_to() {
  local index=$1 lbads=${lbads_of[$1]} block tries
  block=$((1 << lbads))
  run_tool "$probe" nvme-format "$namespace" "$index"
  expect_eq "format to $index: status" 0 "${tool_fields[status]:-}"
  read_formats
  expect_eq "format to $index: nvme id-ns marks it in use" "$index" "$in_use"
  expect_eq "format to $index: FLBAS format index" "$index" "$((flbas & 0xF))"
  expect_eq "format to $index: LBADS in use" "$lbads" "${lbads_of[$in_use]:-}"
  expect_eq "format to $index: metadata setting kept" "$metadata_setting" "$((flbas & 0x10))"
  # The kernel rescans the namespace after the format in the background.
  local kernel=""
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    attr kernel "$sysfs_block_size"
    [ "$kernel" != "$block" ] || break
    sleep 1
  done
  expect_eq "format to $index: the kernel's logical block size" "$block" "$kernel"
  run_tool "$probe" nvme-lba-format "$namespace"
  expect_eq "format to $index: the toolkit reads FLBAS" "$flbas" "${tool_fields[flbas]:-}"
  expect_eq "format to $index: the toolkit reads the format in use" "$index" "${tool_fields[lba format]:-}"
  expect_eq "format to $index: the toolkit reads its LBADS" "$lbads" "${tool_fields[lbads]:-}"
  expect_eq "format to $index: the toolkit's logical block size" "$block" "${tool_fields[logical block size]:-}"
}

format_to "$target"
format_to "$original"
# Later checks use the namespace as it was: when the toolkit left it in
# another format, nvme-cli puts it back.
if [ "$in_use" != "$original" ]; then
  run_tool nvme format "$namespace" --lbaf="$original" --force
fi
finish
