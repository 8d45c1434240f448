# The device layer's own open path (get_Lin_Device, full discovery) opens each
# drive's handles, and one raw command through the real kernel driver (INQUIRY
# through SG_IO on the generic node, Identify Controller through the NVMe
# admin ioctl) brings back the identity sysfs shows.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_transport_probe
[ -x "$probe" ] || { fail "no probe program at $probe"; finish; }
attr sg_version /sys/module/sg/version

# check_scsi_open <what> <model> <interface type>
# Opens the generic node and the block node: both must end on the generic node.
check_scsi_open() {
  local dev sg block handle vendor model rev serial
  if ! scsi_device_with_model dev "$2"; then
    fail "$1: no SCSI device with model '$2'"
    return
  fi
  sg_node sg "$dev"
  block_node block "$dev"
  attr vendor "$dev/vendor"
  attr model "$dev/model"
  attr rev "$dev/rev"
  vpd_serial serial "$dev"
  for handle in "$sg" "$block"; do
    run_tool "$probe" "$handle"
    expect_eq "$1 $handle open status" 0 "${tool_fields[open status]}"
    expect_eq "$1 $handle opened node" "$sg" "${tool_fields[name]}"
    expect_eq "$1 $handle interface type" "$3" "${tool_fields[interface type]}"
    expect_eq "$1 $handle SCSI address" "${dev##*/}" "${tool_fields[scsi address]}"
    expect_eq "$1 $handle SG driver version" "$sg_version" "${tool_fields[sg driver version]}"
    expect_eq "$1 $handle vendor" "$vendor" "${tool_fields[vendor]}"
    expect_eq "$1 $handle product" "$model" "${tool_fields[product]}"
    expect_eq "$1 $handle revision" "$rev" "${tool_fields[revision]}"
    expect_eq "$1 $handle serial" "$serial" "${tool_fields[serial]}"
    expect_eq "$1 $handle close status" 0 "${tool_fields[close status]}"
  done
  expect_eq "$1 $block second node" "$block" "${tool_fields[second name]}"
}

# Interface types: 1 IDE/ATA, 2 SCSI, 4 NVMe, 5 USB.
check_scsi_open "SATA HDD" "${ATA_HDD_MODEL:0:16}" 1
check_scsi_open "SATA SSD" "${ATA_SSD_MODEL:0:16}" 1
check_scsi_open "SCSI drive" "$SAS_PRODUCT" 2
check_scsi_open "USB drive" "$USB_PRODUCT" 5

nvme=/sys/class/nvme/nvme0
run_tool "$probe" /dev/nvme0n1
expect_eq "NVMe open status" 0 "${tool_fields[open status]}"
expect_eq "NVMe opened node" /dev/nvme0n1 "${tool_fields[name]}"
expect_eq "NVMe interface type" 4 "${tool_fields[interface type]}"
attr value /sys/block/nvme0n1/nsid
expect_eq "NVMe namespace id" "$value" "${tool_fields[namespace id]}"
expect_eq "NVMe identify status" 0 "${tool_fields[identify status]}"
attr value "$nvme/serial"
expect_eq "NVMe serial" "$value" "${tool_fields[serial]}"
attr value "$nvme/model"
expect_eq "NVMe model" "$value" "${tool_fields[model]}"
attr value "$nvme/firmware_rev"
expect_eq "NVMe firmware" "$value" "${tool_fields[firmware]}"
expect_eq "NVMe close status" 0 "${tool_fields[close status]}"
finish
