# orvik itself on the guest's drives: the scan lists the drives of the
# NAS line and nothing else; -i on each of them reports the model, serial
# number, firmware, capacity and sector sizes smartctl reports; the NVMe and
# USB drives, outside the line, end the run with status 9.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

orvik=$TESSALY_BINARY_DIR/src/orvik
[ -x "$orvik" ] || { fail "$orvik is not built"; finish; }
declare -A reference=()

# keep_reference <smartctl key>...: the last tool's values of those keys.
keep_reference() {
  local key
  reference=()
  for key in "$@"; do
    reference[$key]=${tool_fields[$key]:-}
  done
}

# expect_capacity <what> <smartctl "User Capacity" value>: orvik's MaxLBA and
# logical sector size give the bytes smartctl counts ("4,000,787,030,016 bytes [4.00 TB]").
expect_capacity() {
  local bytes=${2%% *} maxlba=${tool_fields[MaxLBA]:-} logical=${tool_fields[Logical Sector Size (B)]:-}
  if [[ $maxlba =~ ^[0-9]+$ && $logical =~ ^[0-9]+$ ]]; then
    expect_eq "$1 capacity (bytes)" "${bytes//[,.]/}" "$(((maxlba + 1) * logical))"
  else
    fail "$1: no MaxLBA ('$maxlba') or logical sector size ('$logical') in the report"
  fi
}

# sg_of <var> <what> <INQUIRY model>
sg_of() {
  local _folder
  if ! scsi_device_with_model _folder "$3"; then
    fail "$2: no SCSI device with model '$3'"
    return 1
  fi
  sg_node "$1" "$_folder"
}

# check_sata <what> <model>
check_sata() {
  local sg logical physical
  sg_of sg "$1" "${2:0:16}" || return
  run_tool smartctl -i -d sat "$sg"
  keep_reference "Device Model" "Serial Number" "Firmware Version" "User Capacity" "Sector Size" "Sector Sizes"
  # "512 bytes logical, 4096 bytes physical", or "512 bytes logical/physical".
  if [[ ${reference[Sector Sizes]} =~ ^([0-9]+)\ bytes\ logical,\ ([0-9]+)\ bytes\ physical ]]; then
    logical=${BASH_REMATCH[1]} physical=${BASH_REMATCH[2]}
  else
    logical=${reference[Sector Size]%% *} physical=$logical
  fi
  run_tool "$orvik" -q -d "$sg" -i
  expect_eq "$1 model" "${reference[Device Model]}" "${tool_fields[Model Number]:-}"
  expect_eq "$1 serial" "${reference[Serial Number]}" "${tool_fields[Serial Number]:-}"
  expect_eq "$1 firmware" "${reference[Firmware Version]}" "${tool_fields[Firmware Revision]:-}"
  expect_eq "$1 logical sector size" "$logical" "${tool_fields[Logical Sector Size (B)]:-}"
  expect_eq "$1 physical sector size" "$physical" "${tool_fields[Physical Sector Size (B)]:-}"
  expect_capacity "$1" "${reference[User Capacity]}"
}

# check_scsi <what> <INQUIRY model>
check_scsi() {
  local sg logical physical
  sg_of sg "$1" "$2" || return
  run_tool smartctl -i -d scsi "$sg"
  keep_reference "Vendor" "Product" "Revision" "Serial number" "User Capacity" \
    "Logical block size" "Physical block size"
  logical=${reference[Logical block size]%% *}
  # smartctl names the physical block size only when it differs.
  physical=${reference[Physical block size]%% *}
  physical=${physical:-$logical}
  run_tool "$orvik" -q -d "$sg" -i
  expect_eq "$1 vendor" "${reference[Vendor]}" "${tool_fields[Vendor ID]:-}"
  expect_eq "$1 model" "${reference[Product]}" "${tool_fields[Model Number]:-}"
  expect_eq "$1 serial" "${reference[Serial number]}" "${tool_fields[Serial Number]:-}"
  expect_eq "$1 firmware" "${reference[Revision]}" "${tool_fields[Firmware Revision]:-}"
  expect_eq "$1 logical sector size" "$logical" "${tool_fields[Logical Sector Size (B)]:-}"
  expect_eq "$1 physical sector size" "$physical" "${tool_fields[Physical Sector Size (B)]:-}"
  expect_capacity "$1" "${reference[User Capacity]}"
}

# expect_outside_line <what> <handle>: -i on a drive outside the NAS line ends with status 9.
expect_outside_line() {
  local output rc=0
  echo "\$ $orvik -q -d $2 -i"
  output=$("$orvik" -q -d "$2" -i 2>&1) || rc=$?
  printf '    %s\n' "${output//$'\n'/$'\n'    }"
  expect_eq "$1 exit status" 9 "$rc"
}

# The scan: one row per drive of the line (in the order the kernel numbered
# the generic nodes, so compared sorted); the model is the third column.
run_tool "$orvik" -q --scan
scanned=()
while IFS= read -r row; do
  [[ ${row:9:5} == /dev/ ]] || continue
  trim model "${row:22:24}"
  scanned+=("$model")
done <<<"$tool_output"
expect_eq "scan lists the NAS line" \
  "$(printf '%s\n' "$ATA_HDD_MODEL" "$ATA_SSD_MODEL" "$SAS_PRODUCT" "$BAD_READS_HDD_MODEL" | sort)" \
  "$(printf '%s\n' "${scanned[@]}" | sort)"

check_sata "SATA HDD" "$ATA_HDD_MODEL"
check_sata "SATA SSD" "$ATA_SSD_MODEL"
check_scsi "SCSI drive" "$SAS_PRODUCT"

expect_outside_line "NVMe drive" /dev/nvme0n1
if sg_of usb_sg "USB drive" "$USB_PRODUCT"; then
  expect_outside_line "USB drive" "$usb_sg"
fi
finish
