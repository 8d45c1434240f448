// A simulated host described by a fixture folder: a file host.txt naming the
// drives, mounts and host settings, and byte images next to it.
//
//   [host]
//   sg_version = 30536
//
//   [drive]                       one block per drive, in node order
//   kind = sata                   sata | sas | nvme | usb-sata | usb-scsi
//   model = ZQ4000VN006-3CW101
//   serial = ZA1TEST01
//   firmware = SC60
//   vendor = KORVANE              SCSI vendor (sas, usb-scsi) or bridge vendor
//   max_lba = 7814037167
//   logical_block = 512
//   physical_block = 4096
//   rotation = 1                  1: solid state
//   wwn = 0x5F1A001000000001
//   descriptor_sense = no         SAT answers in fixed sense
//   usb_vendor = 0x152D           USB kinds: the bridge's IDs
//   usb_product = 0x0562
//   pci_vendor = 0x1AF4           other kinds: the adapter's IDs and driver
//   pci_product = 0x0008
//   driver = virtio_scsi
//   namespace = 1
//   identify = identify.bin       byte images, relative to the folder:
//   inquiry = inquiry.bin         smart_data, smart_thresholds,
//   vpd.B1 = page.bin             nvme_identify_controller, nvme_identify_namespace,
//   ata_log.A2 = log.bin          scsi_log.<page>[.<subpage>], mode_page.<page>[.<subpage>],
//   nvme_log.02 = health.bin      vendor_identify.<page>, customer_smart.<type>
//   nvme_feature.07 = 0x001F001F  (numbers in hexadecimal)
//   workload_header = page.bin    the workload log (log D3h on ATA drives, log
//   workload_records = recs.bin   page 36h on SCSI drives): its header page and
//                                 its records one after the other
//   fault = sense 3 11 0 on ata 2F after 1 times 1
//   fault = timeout on log A2 1F
//   fault = one_short on scsi poison FF
//
//   [mount]
//   device = /dev/sda1
//   point = /boot
//
// A folder "files" next to host.txt is copied into the simulated root
// (files/etc/os-release becomes /etc/os-release).
//
// Faults: an action and its numbers (hexadecimal), then optional "on
// <protocol> [opcode [feature]]" or "on log <address> [page]" (ATA log reads
// covering that page), "after <n>", "times <n>" (decimal), "poison <byte>"
// (cut answers: the value of the host buffer's bytes the drive did not move).
//   sense <key> <asc> <ascq> | timeout | short <bytes> | ioctl_error <errno>
//   one_short | header_only       SCSI data-in answers less their last byte, or
//                                 their header only (sim::answer_Header_Length)
//   pass                          no fault: exempts its commands from later rules
//   busy | ata_error <status> <error> | nvme_status <sct> <sc> [dnr]
//   transport <host> <driver> [<masked>]
// Protocols: any scsi ata nvme_admin nvme_io open reset partition_reread driver_query.
#pragma once

#include "sim_host.h"

#include <string>

namespace sim
{
// Adds what the folder describes to the host; false with a message naming the
// line when the description can't be read.
bool load_Host_Fixture(SimHost& host, const std::string& folder, std::string* error);

// One fault rule from its text ("sense 3 11 0 on ata 2F times 1"); false when it doesn't parse.
bool parse_Fault_Rule(const std::string& text, FaultRule* rule);
} // namespace sim
