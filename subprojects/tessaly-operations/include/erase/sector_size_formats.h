// The logical block sizes a drive can be formatted to (with protection types,
// relative performance and metadata size), their printer, and the quick
// change of the logical sector size (ATA SET SECTOR CONFIGURATION EXT, SCSI
// fast FORMAT UNIT).
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

enum eSectorSizeInformation : int32_t
{
    SECTOR_SIZE_INFORMATION_NONE = 0,
    SECTOR_SIZE_INFORMATION_ATA = 1,
    SECTOR_SIZE_INFORMATION_SCSI = 2,
    SECTOR_SIZE_INFORMATION_NVME = 3,
};

struct sectorSize
{
    bool valid;
    bool currentFormat;
    uint32_t logicalBlockLength;   // bytes
    int32_t additionalInformationType;   // eSectorSizeInformation
    // ATA
    uint16_t descriptorCheck;
    uint8_t descriptorIndex;
    // SCSI
    bool scsiDetailValid;
    bool pIISup, noPIChk, grdChk, appChk, refChk, t3ps, t2ps, t1ps, t0ps;
    // NVMe
    uint8_t relativePerformance;   // 0 best - 3 degraded
    uint16_t metadataSize;
};

// The caller's record: sectorSizes points at numberOfSectorSizes entries
// (get_Number_Of_Supported_Sector_Sizes says how many); on return
// numberOfSectorSizes counts the valid ones.
struct supportedFormats
{
    bool deviceSupportsOtherFormats;
    bool commonSizesOnly;
    bool fastFormatSupported;
    bool protectionInformationSupported;
    bool protectionReportedPerSectorSize;
    bool protectionType1Supported;
    bool protectionType2Supported;
    bool protectionType3Supported;
    bool nvmeProtectionLocationValid;
    bool piFirstEightBytes;
    bool piLastEightBytes;
    bool nvmeMetadataValid;
    bool metadataSeparateBuffer;
    bool metadataExtendedLBA;
    uint32_t numberOfSectorSizes;
    sectorSize* sectorSizes;
};

uint32_t get_Number_Of_Supported_Sector_Sizes(tDevice* device);
[[nodiscard]] opStatus get_Supported_Formats(tDevice* device, supportedFormats* formats);
[[nodiscard]] opStatus ata_Get_Supported_Formats(tDevice* device, supportedFormats* formats);
bool is_ATA_Set_Sector_Configuration_Supported(tDevice* device);
bool is_Fast_Format_Supported(tDevice* device);
opStatus show_Supported_Formats(const supportedFormats* formats);
// 0 found, 2 not found, 6 null outputs, 7 allocation failure; a drive that
// is not ATA answers 0 with a check of 0.
[[nodiscard]] opStatus ata_Map_Sector_Size_To_Descriptor_Check(tDevice* device, uint32_t logicalSectorSize,
                                                               uint16_t* descriptorCheck, uint8_t* descriptorIndex);
// The size is mapped first: a size the drive cannot take (2) leaves the
// drive as it was, nothing unmounted or written; a file system that stays
// mounted stops it (1) before anything is written. A change that leaves the
// drive not answering as before (it was reset and may not be usable) is a
// failure, never success; the maker's hard drives that offered the change
// before it then get the quick format that recovers them. A change that
// went through gets no quick format, also with force (which only skips the
// support test).
[[nodiscard]] opStatus set_Sector_Configuration_With_Force(tDevice* device, uint32_t newLogicalSectorSize, bool force);
[[nodiscard]] opStatus set_Sector_Configuration(tDevice* device, uint32_t newLogicalSectorSize);
