// SCSI commands for ATA drives, answered in software: a path that carries
// only SCSI commands from the upper layers (a RAID pass-through) hands every
// CDB for an ATA drive to translate_SCSI_Command, which answers it with ATA
// commands through the ATA command set and reports the outcome as the status
// and as SCSI sense data (fixed format unless softSATFlags asks otherwise).
#pragma once

#include <cstdint>

#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"

// Translates one command. The response goes to pdata (at most dataLength
// bytes), the sense to psense (a null psense is pointed at the record's
// last-sense buffer of 252 bytes). A refused CDB field is ILLEGAL REQUEST with
// a field-pointer descriptor; a failed ATA command leaves the sense its
// returned registers stand for and a failure status.
opStatus translate_SCSI_Command(tDevice* device, ScsiIoCtx* scsiIoCtx);

// How the translator identifies a drive whose record holds no IDENTIFY data
// yet: the ATA identification of the open sequence, handed down by discovery
// (which lies above the translator) before it opens a drive. It returns 0
// when it filled the record. Until one is handed down, such a drive is
// answered as one that cannot be identified.
void set_SAT_Drive_Identification(opStatus (*identify)(tDevice* device));

// Sense for the returned registers of the ATA command just sent: device
// fault, unrecovered error (with the failing LBA), ID not found, interface
// CRC, other aborts, or no sense. A drive that reports sense data available
// is asked for it (REQUEST SENSE DATA EXT).
void set_Sense_Data_By_RTFRs(tDevice* device, const ataReturnTFRs* rtfrs, uint8_t* sensePtr, uint32_t senseDataLength);
