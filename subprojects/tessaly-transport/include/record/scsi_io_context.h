// One SCSI command in flight: built zeroed on the sender's stack for one call
// and handed to send_IO.
#pragma once

#include "device_record.h"

struct ataPassthroughCommand;   // the ATA command a SAT CDB carries (ATA layer)

// What the sense data of a command said; filled by send_IO.
struct scsiStatus
{
    uint8_t format;   // sense byte 0 (response code); FFh when no sense came back
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
    uint8_t fru;
};

struct ScsiIoCtx
{
    tDevice* device;
    uint8_t cdb[SCSI_IO_CTX_MAX_CDB_LEN];
    uint8_t cdbLength;
    eDataTransferDirection direction;
    uint8_t* pdata;           // may be null with dataLength 0
    uint32_t dataLength;
    uint8_t* psense;          // null: send_IO uses a buffer of its own
    uint32_t senseDataSize;
    uint32_t timeout;         // seconds; 0 selects the default
    scsiStatus returnStatus;
    // Bytes of dataLength the data phase did not move, as the driver reports
    // them (0 to dataLength; dataLength when the command never reached the
    // drive). Set by send_IO; judging it is left to the caller, since many
    // SCSI commands legitimately answer less than their allocation length.
    uint32_t residual;
    ataPassthroughCommand* pAtaCmdOpts;   // null for a plain SCSI command
    uint8_t firstSegment;     // firmware-download segment flags, read by translations
    uint8_t lastSegment;
    bool holdsSecret;         // the data is never shown (secret_data.h)
    // Set by the OS layer's SG_IO sender when the kernel wrote sense data into
    // psense; what it says is decoded above that layer (returnStatus).
    bool senseReturned;
};
