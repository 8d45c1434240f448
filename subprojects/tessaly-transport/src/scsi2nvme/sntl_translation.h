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

// Builds sense data in a zeroed 252-byte image and copies the smaller of
// senseDataLength and 252 bytes to sensePtr (when not null). descriptor, when
// given, is one sense descriptor in descriptor layout: appended in descriptor
// format, converted into the fixed-format fields otherwise.
void sntl_Set_Sense_Data_For_Translation(uint8_t* sensePtr, uint32_t senseDataLength, uint8_t senseKey, uint8_t asc,
                                         uint8_t ascq, bool descriptorFormat, const uint8_t* descriptor);

// The 8-byte sense-key-specific descriptor of an invalid field: C/D set for a
// CDB field (clear for parameter data), bit pointer (bits 2:0) and the index
// of the offending byte. A null descriptor is ignored.
void sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(uint8_t* descriptor, bool cdbField, uint8_t bitPointer,
                                                          uint16_t fieldPointer);

// Appends the 12-byte command timeouts descriptor (length 000Ah, no timeout
// values) at offset of a buffer of bufferLength bytes and advances offset by
// 12; nothing when it does not fit.
void sntl_Set_Command_Timeouts_Descriptor(uint8_t* buffer, uint32_t bufferLength, uint32_t* offset);

// Sense data for an NVMe completion status dword (completion dword 3), in the
// format the record's useDescriptorSense selects.
void set_Sense_Data_By_NVMe_Status(const tDevice* device, uint32_t nvmeStatus, uint8_t* sensePtr,
                                   uint32_t senseDataLength);
