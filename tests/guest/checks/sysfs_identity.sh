# The kernel finds the five emulated drives behind their controllers, and
# sysfs shows the identities QEMU was given.
. "$TESSALY_SOURCE_DIR/tests/guest/check_lib.sh"

generic=(/sys/class/scsi_generic/*)
controllers=(/sys/class/nvme/*)
expect_eq "SCSI generic nodes" 5 "${#generic[@]}"
expect_eq "NVMe controllers" 1 "${#controllers[@]}"

# check_scsi <what> <vendor> <model> <serial ("?": any but empty)> <rotational>
#            <controller path part>
check_scsi() {
  local dev value block
  if ! scsi_device_with_model dev "$3"; then
    fail "$1: no SCSI device with model '$3'"
    return
  fi
  echo "$1: $dev"
  attr value "$dev/vendor"
  expect_eq "$1 vendor" "$2" "$value"
  vpd_serial value "$dev"
  if [ "$4" != "?" ]; then
    expect_eq "$1 serial" "$4" "$value"
  elif [ -n "$value" ]; then
    echo "ok   $1 serial: '$value'"
  else
    fail "$1: no serial"
  fi
  block_node block "$dev"
  attr value "/sys/block/${block#/dev/}/queue/rotational"
  expect_eq "$1 rotational" "$5" "$value"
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
check_scsi "SATA HDD with bad reads" ATA "${BAD_READS_HDD_MODEL:0:16}" "$BAD_READS_HDD_SERIAL" 1 /ata

if scsi_device_with_model hdd "${ATA_HDD_MODEL:0:16}"; then
  attr value "$hdd/rev"
  expect_eq "SATA HDD firmware" "$ATA_HDD_FIRMWARE" "$value"
fi

attr value /sys/class/nvme/nvme0/serial
expect_eq "NVMe serial" "$NVME_SERIAL" "$value"
attr value /sys/class/nvme/nvme0/model
expect_eq "NVMe model" "$NVME_MODEL" "$value"
[ -b /dev/nvme0n1 ] || fail "no NVMe namespace /dev/nvme0n1"
finish
