# Identities of the guest's emulated drives: run_guest.sh gives them to QEMU,
# the checks expect them back from the kernel and the tools.

# SATA hard drive of the NAS line (AHCI port 0).
ATA_HDD_MODEL=ZQ4000VN006-3CW101
ATA_HDD_SERIAL=ZA1TEST01
ATA_HDD_FIRMWARE=SC60
# SATA solid-state drive of the NAS line (AHCI port 1); QEMU picks its serial.
ATA_SSD_MODEL=ZQ500VN001-2ZH1
# SCSI drive of the NAS line's second set (virtio-scsi).
SAS_VENDOR=KORVANE
SAS_PRODUCT=ZQ4000NE0001
SAS_SERIAL=SASTEST01
# NVMe drive, outside the line; QEMU names its model.
NVME_SERIAL=NVTEST0001
NVME_MODEL="QEMU NVMe Ctrl"
# USB bulk-only drive, outside the line: QEMU's own SCSI disk identity.
USB_VENDOR=QEMU
USB_PRODUCT="QEMU HARDDISK"
# SATA hard drive of the NAS line whose reads of these sectors fail (AHCI
# port 2, QEMU's blkdebug under it; writes and READ VERIFY are not affected).
BAD_READS_HDD_MODEL=ZQ2000VN004-2E4166
BAD_READS_HDD_SERIAL=ZA1BADRD1
BAD_READS_LBAS="64 5000"
