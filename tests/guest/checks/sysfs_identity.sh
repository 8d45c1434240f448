# The kernel finds the five emulated drives behind their controllers, and
# sysfs shows the identities QEMU was given.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

expect_eq "SCSI generic nodes" 4 "$(ls /sys/class/scsi_generic | wc -l)"
expect_eq "NVMe controllers" 1 "$(ls /sys/class/nvme | wc -l)"

# check_scsi <what> <vendor> <model> <serial ("?": any but empty)> <rotational>
#            <controller path part>
check_scsi() {
  local dev
  if ! dev=$(scsi_device_with_model "$3"); then
    fail "$1: no SCSI device with model '$3'"
    return
  fi
  echo "$1: $dev"
  expect_eq "$1 vendor" "$2" "$(sysfs_attr "$dev/vendor")"
  local serial
  serial=$(vpd_serial "$dev")
  if [ "$4" = "?" ]; then
    if [ -n "$serial" ]; then echo "ok   $1 serial: '$serial'"; else fail "$1: no serial"; fi
  else
    expect_eq "$1 serial" "$4" "$serial"
  fi
  expect_eq "$1 rotational" "$5" "$(sysfs_attr "/sys/block/$(block_name "$dev")/queue/rotational")"
  case $dev in
    *"$6"*) echo "ok   $1 controller: $6" ;;
    *) fail "$1: not behind $6" ;;
  esac
}

# The SCSI product identification holds the first 16 characters of an ATA model.
check_scsi "SATA HDD" ATA "${ATA_HDD_MODEL:0:16}" "$ATA_HDD_SERIAL" 1 /ata
check_scsi "SATA SSD" ATA "${ATA_SSD_MODEL:0:16}" "?" 0 /ata
check_scsi "SCSI drive" "$SAS_VENDOR" "$SAS_PRODUCT" "$SAS_SERIAL" 1 /virtio
check_scsi "USB drive" "$USB_VENDOR" "$USB_PRODUCT" "" 1 /usb

hdd=$(scsi_device_with_model "${ATA_HDD_MODEL:0:16}") &&
  expect_eq "SATA HDD firmware" "$ATA_HDD_FIRMWARE" "$(sysfs_attr "$hdd/rev")"

expect_eq "NVMe serial" "$NVME_SERIAL" "$(sysfs_attr /sys/class/nvme/nvme0/serial)"
expect_eq "NVMe model" "$NVME_MODEL" "$(sysfs_attr /sys/class/nvme/nvme0/model)"
[ -b /dev/nvme0n1 ] || fail "no NVMe namespace /dev/nvme0n1"
finish
