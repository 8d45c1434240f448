# The utility's discovery classifies each emulated drive as what it is (the
# AHCI drive as ATA through the kernel's translator, the virtio-scsi and USB
# drives as SCSI, the NVMe drive as NVMe), and the INQUIRY, VPD 80h/83h and
# READ CAPACITY answers it reads agree with sg_inq and sg_readcap.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

probe=$TESSALY_BINARY_DIR/tests/guest/guest_discovery_probe
[ -x "$probe" ] || { fail "no probe program at $probe"; finish; }
declare -A probed=()

# run_probe <handle>: the probe's "key: value" lines, kept in probed.
run_probe() {
  local key
  run_tool "$probe" "$1"
  probed=()
  for key in "${!tool_fields[@]}"; do
    probed[$key]=${tool_fields[$key]}
  done
}

# compare_with_peers <what> <generic node>
compare_with_peers() {
  local what=$1 sg=$2 peer83 lba="" length=""
  run_tool sg_inq "$sg"
  expect_eq "$what INQUIRY vendor" "${tool_fields[Vendor identification]}" "${probed[inquiry vendor]}"
  expect_eq "$what INQUIRY product" "${tool_fields[Product identification]}" "${probed[inquiry product]}"
  expect_eq "$what INQUIRY revision" "${tool_fields[Product revision level]}" "${probed[inquiry revision]}"
  expect_eq "$what VPD 80h serial" "${tool_fields[Unit serial number]}" "${probed[vpd 80 serial]}"
  peer83=$(sg_inq -p 0x83 -r "$sg" 2>/dev/null | od -An -tx1 -v | tr -d ' \n')
  expect_eq "$what VPD 83h bytes" "$peer83" "${probed[vpd 83 hex]}"
  run_tool sg_readcap -l "$sg"
  [[ $tool_output =~ Last\ LBA=([0-9]+) ]] && lba=${BASH_REMATCH[1]}
  [[ $tool_output =~ Logical\ block\ length=([0-9]+) ]] && length=${BASH_REMATCH[1]}
  expect_eq "$what last LBA" "$lba" "${probed[read capacity last lba]}"
  expect_eq "$what block length" "$length" "${probed[read capacity block length]}"
}

# check_scsi_side <what> <INQUIRY model> <drive type> <model> <serial>
check_scsi_side() {
  local dev sg
  if ! scsi_device_with_model dev "$2"; then
    fail "$1: no SCSI device with model '$2'"
    return
  fi
  sg_node sg "$dev"
  run_probe "$sg"
  expect_eq "$1 opens" 0 "${probed[open status]}"
  expect_eq "$1 drive type" "$3" "${probed[drive type]}"
  expect_eq "$1 model" "$4" "${probed[model]}"
  expect_eq "$1 serial" "$5" "${probed[serial]}"
  compare_with_peers "$1" "$sg"
}

check_scsi_side "SATA HDD" "${ATA_HDD_MODEL:0:16}" ATA "$ATA_HDD_MODEL" "$ATA_HDD_SERIAL"
# The maker's SCSI drives keep the first eight characters of their serial number.
check_scsi_side "SCSI drive" "$SAS_PRODUCT" SCSI "$SAS_PRODUCT" "${SAS_SERIAL:0:8}"
# QEMU's USB disk was given no serial number.
check_scsi_side "USB drive" "$USB_PRODUCT" SCSI "$USB_PRODUCT" ""

run_probe /dev/nvme0n1
expect_eq "NVMe opens" 0 "${probed[open status]}"
expect_eq "NVMe drive type" NVMe "${probed[drive type]}"
expect_eq "NVMe serial" "$NVME_SERIAL" "${probed[serial]}"
expect_eq "NVMe model" "$NVME_MODEL" "${probed[model]}"
finish
