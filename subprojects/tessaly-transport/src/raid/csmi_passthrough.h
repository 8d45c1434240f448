// The command path of a drive behind a CSMI controller: SCSI commands through
// the SSP pass-through, ATA commands through the STP pass-through (with the
// fall-back of drivers that emulate SCSI), and SCSI commands for a SATA drive
// through the software SCSI-to-ATA translation. Also the legacy pass-through
// CDB (E0h) of drivers that take neither STP nor the SAT CDB.
#pragma once

#include <cstdint>

#include "ata_passthrough.h"
#include "device_record.h"
#include "op_status.h"
#include "scsi_io_context.h"

// The issue-io routine of CSMI drives (installed in tDevice::issue_io).
// Routes by the port protocol of the device's csmiDeviceInfo: an ATA command
// to a SATA/STP target by STP; SSP targets (and every CDB once the driver
// showed it emulates SCSI, pass-through type 31) by SSP; other CDBs of an ATA
// drive to the translator; anything else 6.
[[nodiscard]] opStatus send_CSMI_IO(ScsiIoCtx* scsiIoCtx);

[[nodiscard]] opStatus send_SSP_Passthrough_Command(ScsiIoCtx* scsiIoCtx);
[[nodiscard]] opStatus send_STP_Passthrough_Command(ScsiIoCtx* scsiIoCtx);

// The legacy CSMI pass-through CDB: 6 null argument, 17 a command the CDB
// cannot express, else 0.
[[nodiscard]] opStatus build_CSMI_Passthrough_CDB(uint8_t cdb[16], const ataPassthroughCommand* command);
// The sender of pass-through type 31.
[[nodiscard]] opStatus send_CSMI_Legacy_ATA_Passthrough(tDevice* device, ataPassthroughCommand* command);

// SSP and STP buffer layouts (offsets from the start of the buffer).
inline constexpr uint32_t CSMI_SSP_FIXED_LENGTH = 360;   // the data follows at 360
inline constexpr uint32_t CSMI_SSP_ALLOCATION_EXTRA = 4;  // 364 + data length is allocated
inline constexpr uint32_t CSMI_STP_FIXED_LENGTH = 156;   // the data follows at 156
