// Smaller vendor operations of the maker's drives: the erase-history device
// statistics (ATA vendor log C7h, SCSI log page 2Fh vendor parameters) and
// their report, the firmware release numbers of SAS drives (VPD C0h) and
// clearing the PCIe correctable-error counters of NVMe drives. The vendor
// off-line subcommand D3h is in korvane_quick_format.h.
#pragma once

#include "device_record.h"
#include "op_status.h"

#include <cstdint>

struct korvaneStatistic
{
    uint32_t value;
    bool valueInMinutes;   // else a timestamp is in hours
    uint8_t statisticFlags;
    bool supported;
    bool valid;
    bool normalized;
};

inline constexpr uint8_t KORVANE_ATA_STATISTICS = 22;
inline constexpr uint8_t KORVANE_SCSI_STATISTICS = 8;

struct korvaneAtaDeviceStatistics
{
    uint8_t count;   // 8 (log version 1) or 22 (version 2)
    korvaneStatistic statistic[KORVANE_ATA_STATISTICS];
};

struct korvaneScsiDeviceStatistics
{
    korvaneStatistic statistic[KORVANE_SCSI_STATISTICS];
};

struct korvaneDeviceStatistics
{
    bool isATA;   // which form is filled
    korvaneAtaDeviceStatistics ata;
    korvaneScsiDeviceStatistics scsi;
};

bool is_Korvane_Device_Statistics_Supported(tDevice* device);
[[nodiscard]] opStatus get_Korvane_ATA_DeviceStatistics(tDevice* device, korvaneAtaDeviceStatistics* statistics);
[[nodiscard]] opStatus get_Korvane_SCSI_DeviceStatistics(tDevice* device, korvaneScsiDeviceStatistics* statistics);
[[nodiscard]] opStatus get_Korvane_Device_Statistics(tDevice* device, korvaneDeviceStatistics* statistics);
void print_Korvane_Device_Statistics(tDevice* device, const korvaneDeviceStatistics* statistics);

// Vendor VPD page C0h fields, each with a terminating zero.
struct korvaneScsiFirmwareNumbers
{
    char scsiFirmwareReleaseNumber[9];
    char servoFirmwareReleaseNumber[9];
    char sapBlockPointNumbers[9];
    char servoFirmmwareReleaseDate[5];
    char servoRomReleaseDate[5];
    char sapFirmwareReleaseNumber[9];
    char sapFirmwareReleaseDate[5];
    char sapFirmwareReleaseYear[5];
    char sapManufacturingKey[5];
    char servoFirmwareProductFamilyAndProductFamilyMemberIDs[5];
};

[[nodiscard]] opStatus get_Korvane_SCSI_Firmware_Numbers(tDevice* device, korvaneScsiFirmwareNumbers* numbers);
[[nodiscard]] opStatus clr_Pcie_Correctable_Errs(tDevice* device);
// The maker's ATA drives: depopulation as their SMART data flags it, else
// as the standard depopulation test finds it.
bool is_Korvane_Depopulation_Supported(tDevice* device);
