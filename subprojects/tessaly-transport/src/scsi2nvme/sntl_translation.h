// SCSI commands for NVMe drives, answered in software: send_IO hands every
// CDB of a device whose interface type is NVMe to sntl_Translate_SCSI_Command,
// which answers from the identify data or sends NVMe commands, and reports
// what happened as SCSI sense data (fixed format unless the record asks for
// descriptor sense).
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"

// Translates one command. The status is the translator's; refused fields are
// ILLEGAL REQUEST with a sense-key-specific field pointer. A null psense is
// pointed at the record's last-sense buffer (252 bytes).
[[nodiscard]]
opStatus sntl_Translate_SCSI_Command(tDevice* device, ScsiIoCtx* scsiIoCtx);

// How the translator identifies a drive whose record holds no identify data
// yet: the NVMe identification of the open sequence, handed down by discovery
// (which lies above the translator) before it opens a drive. It returns 0
// when it filled the record. Until one is handed down, such a drive is
// answered as one that cannot be identified.
void set_SNTL_Drive_Identification(opStatus (*identify)(tDevice* device));

// Sense data for an NVMe completion status dword (completion dword 3), in the
// format the record's useDescriptorSense selects.
void set_Sense_Data_By_NVMe_Status(const tDevice* device, uint32_t nvmeStatus, uint8_t* sensePtr,
                                   uint32_t senseDataLength);
