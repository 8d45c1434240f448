// The maker's own codes: the vendor-specific operation codes, log addresses,
// pages, features and subcommands of Korvane drives, one list for the vendor
// commands, the log pulls and parsers, the simulated drives and the tests.
#pragma once

#include <cstdint>

// Vendor ATA commands.
enum eKorvaneAtaOpcode : uint8_t
{
    KORVANE_ATA_FLUSH_MEDIA_CACHE = 0xF7,
    KORVANE_ATA_UDS_CONTROL = 0xFB,
};

// Vendor SCSI commands.
enum eKorvaneScsiOpcode : uint8_t
{
    KORVANE_SCSI_SDBP_OUT = 0xE0,
    KORVANE_SCSI_SDBP_IN = 0xE1,
    KORVANE_SCSI_READ_CUSTOMER_SMART_DATA = 0xE6,
    KORVANE_SCSI_UDS_CONTROL = 0xF7,
};

// Vendor NVMe admin commands.
enum eKorvaneNvmeOpcode : uint8_t
{
    KORVANE_NVME_SDBP_OUT = 0xC5,
    KORVANE_NVME_SDBP_IN = 0xC6,
    KORVANE_NVME_UDS_CONTROL = 0xFA,
};

// Vendor ATA logs (general-purpose or SMART log addresses).
enum eKorvaneAtaLog : uint8_t
{
    KORVANE_ATA_LOG_SM2_A1 = 0xA1,
    KORVANE_ATA_LOG_SM2_A2 = 0xA2,               // also pulled alone as the health log
    KORVANE_ATA_LOG_FARM = 0xA6,
    KORVANE_ATA_LOG_GROWN_DEFECT_LIST = 0xA8,
    KORVANE_ATA_LOG_PENDING_DEFECT_LIST = 0xA9,   // pulled as the "KRVPLIST" file
    KORVANE_ATA_LOG_LCT = 0xAD,                  // long command timeout debug log
    KORVANE_ATA_LOG_FIELD_EVENT = 0xB1,
    KORVANE_ATA_LOG_POWER_TELEMETRY = 0xB4,
    KORVANE_ATA_LOG_WORKLOAD_ALTERNATE = 0xB6,
    KORVANE_ATA_LOG_SSD_EVENT = 0xB7,
    KORVANE_ATA_LOG_SDBP_OUT = 0xBE,
    KORVANE_ATA_LOG_SDBP_IN = 0xBF,
    KORVANE_ATA_LOG_DISC_RECORDER = 0xC1,
    KORVANE_ATA_LOG_FLASH_RECORDER = 0xC3,
    KORVANE_ATA_LOG_HORNPLOT = 0xC4,
    KORVANE_ATA_LOG_CACHE = 0xC5,
    KORVANE_ATA_LOG_FARM_TIME_SERIES = 0xC6,
    KORVANE_ATA_LOG_DEVICE_STATISTICS = 0xC7,
    KORVANE_ATA_LOG_IDD = 0xD1,
    KORVANE_ATA_LOG_WORKLOAD = 0xD3,             // the workload log (pulled as "EPL")
    KORVANE_ATA_LOG_DHD = 0xD4,                  // hard drives
    KORVANE_ATA_LOG_SSD_STATISTICS = 0xD4,       // solid state drives
    KORVANE_ATA_LOG_FIELD_EVENT_ALTERNATE = 0xE2,
    KORVANE_ATA_LOG_TRACE_EVENT = 0xFB,
};
// The page of logs BEh and BFh that carries an SDBP request and its answer.
inline constexpr uint16_t KORVANE_SDBP_LOG_PAGE = 0x2459;
// The first page of the FARM log's drive information.
inline constexpr uint16_t KORVANE_FARM_DRIVE_INFORMATION_PAGE = 32;

// Vendor SCSI log pages, and the subpages of page 3Dh.
enum eKorvaneScsiLogPage : uint8_t
{
    KORVANE_SCSI_LOG_PAGE_SM2 = 0x30,
    KORVANE_SCSI_LOG_PAGE_WORKLOAD = 0x36,       // the workload log (pulled as "EPL")
    KORVANE_SCSI_LOG_PAGE_CACHE = 0x37,
    KORVANE_SCSI_LOG_PAGE_ENDURANCE = 0x3C,      // parameter 8004h: the endurance used
    KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS = 0x3D,    // by subpage
};
enum eKorvaneScsiLogSubpage : uint8_t
{
    KORVANE_SCSI_LOG_SUBPAGE_LCT = 0x02,
    KORVANE_SCSI_LOG_SUBPAGE_FARM = 0x03,
    KORVANE_SCSI_LOG_SUBPAGE_FACTORY_FARM = 0x04,
    KORVANE_SCSI_LOG_SUBPAGE_FIELD_EVENT = 0x05,
    KORVANE_SCSI_LOG_SUBPAGE_FARM_TIME_SERIES = 0x10,
};

// Vendor SCSI vital product data, mode and diagnostic pages.
enum eKorvaneScsiPage : uint8_t
{
    KORVANE_MODE_PAGE_VENDOR = 0x00,             // the vendor-unique mode page
    KORVANE_VPD_PAGE_FIRMWARE_NUMBERS = 0xC0,
    KORVANE_DIAGNOSTIC_PAGE_REMANUFACTURE = 0x90,
    KORVANE_DIAGNOSTIC_PAGE_IDD = 0x98,
    KORVANE_DIAGNOSTIC_PAGE_POWER_TELEMETRY = 0x99,
};

// Buffer IDs of the SCSI error history (READ BUFFER mode 1Ch).
enum eKorvaneErrorHistoryBuffer : uint8_t
{
    KORVANE_ERROR_HISTORY_DHD = 0x50,
    KORVANE_ERROR_HISTORY_IDD = 0x53,
    KORVANE_ERROR_HISTORY_POWER_TELEMETRY = 0x54,
};

// Vendor NVMe log pages and features.
enum eKorvaneNvmeLogPage : uint8_t
{
    KORVANE_NVME_LOG_SUPPORTED_VENDOR_LOGS = 0xC5,
    KORVANE_NVME_LOG_PCIE_ERRORS = 0xCB,
    KORVANE_NVME_LOG_SUPER_CAP_DRAM = 0xCF,
};
enum eKorvaneNvmeFeature : uint8_t
{
    KORVANE_NVME_FEATURE_CLEAR_PCIE_ERRORS = 0xE1,
};
// The opcode of the NVMe panic log's diagnostic command block.
inline constexpr uint16_t KORVANE_NVME_DIAGNOSTIC_PANIC_LOG = 0x052C;

// Vendor SET FEATURES subcommands (feature register).
enum eKorvaneSetFeaturesSubcommand : uint8_t
{
    KORVANE_SF_LCT = 0x59,
    KORVANE_SF_LOW_CURRENT_SPINUP = 0x5B,
    KORVANE_SF_KELMSTEAD = 0x5C,
};

// Vendor SMART EXECUTE OFF-LINE IMMEDIATE subcommand (LBA low).
enum eKorvaneSmartOfflineSubcommand : uint8_t
{
    KORVANE_SMART_OFFLINE_QUICK_FORMAT = 0xD3,
};

// Vendor SCT action codes and their function codes, and the vendor features
// of SCT FEATURE CONTROL.
enum eKorvaneSctActionCode : uint16_t
{
    KORVANE_SCT_ACTION_LINK_SETTINGS = 0x0007,
    KORVANE_SCT_ACTION_DIAG_INFO = 0xC000,
    KORVANE_SCT_ACTION_C009 = 0xC009,
    KORVANE_SCT_ACTION_C017 = 0xC017,
    KORVANE_SCT_ACTION_DIAG_IDENTIFY = 0xC202,
    KORVANE_SCT_ACTION_PANIC_LOG = 0xC220,
};
enum eKorvaneSctFunctionCode : uint16_t
{
    KORVANE_SCT_PANIC_COUNT = 0x0000,
    KORVANE_SCT_PANIC_READ = 0x0001,
    KORVANE_SCT_LINK_PHY_SPEED = 0x0003,
};
enum eKorvaneSctFeature : uint16_t
{
    KORVANE_SCT_FEATURE_LOW_CURRENT_SPINUP = 0xD001,
    KORVANE_SCT_FEATURE_SPREAD_SPECTRUM_CLOCKING = 0xD002,
};

// Page of the vendor IDENTIFY command that holds the drive's dates.
inline constexpr uint8_t KORVANE_IDENTIFY_DATE_PAGE = 9;
