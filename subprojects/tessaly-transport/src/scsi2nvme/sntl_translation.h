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

// The sense builders of the translation, by their own names: the shared
// software-target builders (scsi_target_sense.h) under the names this
// translator gives them.
// Sense data (fixed or descriptor format, a descriptor appended or folded
// into the fixed fields) into a zeroed 252-byte image, the smaller of
// senseDataLength and 252 bytes copied to sensePtr when it is not null.
void sntl_Set_Sense_Data_For_Translation(uint8_t* sensePtr, uint32_t senseDataLength, uint8_t senseKey, uint8_t asc,
                                         uint8_t ascq, bool descriptorFormat, const uint8_t* descriptor);
// The 8-byte sense-key-specific descriptor of an invalid field (the bit
// pointer masked to bits 2:0); a null descriptor is ignored.
void sntl_Set_Sense_Key_Specific_Descriptor_Invalid_Field(uint8_t* descriptor, bool cdbField, uint8_t bitPointer,
                                                          uint16_t fieldPointer);
// Appends the 12-byte command timeouts descriptor (length 000Ah, no timeout
// values) at *offset and advances it by 12; nothing when the buffer of
// bufferLength bytes does not hold it there.
void sntl_Set_Command_Timeouts_Descriptor(uint8_t* buffer, uint32_t bufferLength, uint32_t* offset);
