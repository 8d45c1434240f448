// SCSI drive information: the steps of the SCSI gather (standard inquiry,
// VPD pages, read capacity, security protocols, log pages, mode pages,
// diagnostic pages, supported operation codes) and the small record they
// pass from step to step.
#pragma once

#include "drive_info.h"

#include <cstdint>

// Zeroed by the gather before the standard inquiry.
struct scsiIdentifyInfo
{
    uint8_t version;               // 1 SCSI-1, 2 SCSI-2, 3 SPC ... 7 SPC-5
    uint8_t peripheralQualifier;
    uint8_t peripheralDeviceType;  // 00h direct access, 0Eh simplified, 14h host-managed zoned
    bool ccs;                      // response data format 1
    bool protectionSupported;      // PROTECT
    bool protectionType1Supported;
    bool protectionType2Supported;
    bool protectionType3Supported;
    bool zoneDomainsOrRealms;
};

// VPD pages: serial numbers, world wide name, active port, protection types,
// translator identity, rotation, form factor, zoning and features. 7 when
// its working buffers cannot be had, else 0.
[[nodiscard]]
opStatus get_SCSI_VPD_Data(tDevice* device, driveInformationSAS_SATA* driveInfo, scsiIdentifyInfo* scsiInfo);

// Log pages: usage, temperature, humidity, self-test, manufacture date and
// health.
void get_SCSI_Log_Data(tDevice* device, driveInformationSAS_SATA* driveInfo, const scsiIdentifyInfo* scsiInfo);

// Mode pages: caches, write protection, rotation, interface speeds, long
// self-test time and features. Always 0.
[[nodiscard]]
opStatus get_SCSI_Mode_Data(tDevice* device, driveInformationSAS_SATA* driveInfo, const scsiIdentifyInfo* scsiInfo);

// Supported operation codes: features, firmware download modes and blocked
// trusted commands. 2 when the first question fails outright, else 0.
[[nodiscard]]
opStatus get_SCSI_Report_Op_Codes_Data(tDevice* device, driveInformationSAS_SATA* driveInfo,
                                       const scsiIdentifyInfo* scsiInfo);
