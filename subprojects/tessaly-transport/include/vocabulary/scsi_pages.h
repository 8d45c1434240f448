// SCSI page codes: vital product data pages (INQUIRY), log pages and their
// subpages (LOG SENSE, LOG SELECT), mode pages and their subpages (MODE
// SENSE, MODE SELECT) and diagnostic pages (RECEIVE DIAGNOSTIC RESULTS): the
// one list the builders, the decoders, the translators, the simulated drives
// and the tests share. The maker's own pages are in korvane_vendor_codes.h.
#pragma once

#include <cstdint>

enum eScsiVpdPage : uint8_t
{
    VPD_PAGE_SUPPORTED_PAGES = 0x00,
    VPD_PAGE_UNIT_SERIAL_NUMBER = 0x80,
    VPD_PAGE_DEVICE_IDENTIFICATION = 0x83,
    VPD_PAGE_EXTENDED_INQUIRY = 0x86,
    VPD_PAGE_MODE_PAGE_POLICY = 0x87,
    VPD_PAGE_ATA_INFORMATION = 0x89,
    VPD_PAGE_POWER_CONDITION = 0x8A,
    VPD_PAGE_POWER_CONSUMPTION = 0x8D,
    VPD_PAGE_BLOCK_LIMITS = 0xB0,
    VPD_PAGE_BLOCK_DEVICE_CHARACTERISTICS = 0xB1,
    VPD_PAGE_LOGICAL_BLOCK_PROVISIONING = 0xB2,
    VPD_PAGE_SUPPORTED_BLOCK_LENGTHS_AND_PROTECTION = 0xB4,
    VPD_PAGE_ZONED_BLOCK_DEVICE_CHARACTERISTICS = 0xB6,
    VPD_PAGE_CONCURRENT_POSITIONING_RANGES = 0xB9,
    VPD_PAGE_CAPACITY_PRODUCT_IDENTIFICATION_MAPPING = 0xBA,
};

enum eScsiLogPage : uint8_t
{
    SCSI_LOG_PAGE_SUPPORTED_PAGES = 0x00,
    SCSI_LOG_PAGE_WRITE_ERROR_COUNTERS = 0x02,
    SCSI_LOG_PAGE_READ_ERROR_COUNTERS = 0x03,
    SCSI_LOG_PAGE_FORMAT_STATUS = 0x08,
    SCSI_LOG_PAGE_LOGICAL_BLOCK_PROVISIONING = 0x0C,
    SCSI_LOG_PAGE_TEMPERATURE = 0x0D,
    SCSI_LOG_PAGE_START_STOP_CYCLE_COUNTER = 0x0E,
    SCSI_LOG_PAGE_APPLICATION_CLIENT = 0x0F,
    SCSI_LOG_PAGE_SELF_TEST_RESULTS = 0x10,
    SCSI_LOG_PAGE_SOLID_STATE_MEDIA = 0x11,
    SCSI_LOG_PAGE_BACKGROUND_SCAN = 0x15,
    SCSI_LOG_PAGE_ATA_PASS_THROUGH_RESULTS = 0x16,
    SCSI_LOG_PAGE_GENERAL_STATISTICS_AND_PERFORMANCE = 0x19,
    SCSI_LOG_PAGE_POWER_CONDITION_TRANSITIONS = 0x1A,
    SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS = 0x2F,
};

// Subpages of the log pages; 00h is each page itself.
enum eScsiLogSubpage : uint8_t
{
    SCSI_LOG_SUBPAGE_NONE = 0x00,
    SCSI_LOG_SUBPAGE_ENVIRONMENTAL_REPORTING = 0x01,   // of the temperature page (0Dh)
    SCSI_LOG_SUBPAGE_UTILIZATION = 0x01,               // of the start-stop cycle counter page (0Eh)
    SCSI_LOG_SUBPAGE_PENDING_DEFECTS = 0x01,           // of the background scan page (15h)
    SCSI_LOG_SUBPAGE_ALL = 0xFF,                       // with page 00h: the supported pages and subpages
};

enum eScsiModePage : uint8_t
{
    SCSI_MODE_PAGE_READ_WRITE_ERROR_RECOVERY = 0x01,
    SCSI_MODE_PAGE_RIGID_DISK_GEOMETRY = 0x04,
    SCSI_MODE_PAGE_CACHING = 0x08,
    SCSI_MODE_PAGE_CONTROL = 0x0A,
    SCSI_MODE_PAGE_PROTOCOL_SPECIFIC_PORT = 0x19,
    SCSI_MODE_PAGE_POWER_CONDITION = 0x1A,
    SCSI_MODE_PAGE_INFORMATIONAL_EXCEPTIONS_CONTROL = 0x1C,
    SCSI_MODE_PAGE_ALL = 0x3F,
};

// Subpages of the mode pages; 00h is each page itself.
enum eScsiModeSubpage : uint8_t
{
    SCSI_MODE_SUBPAGE_NONE = 0x00,
    SCSI_MODE_SUBPAGE_CONTROL_EXTENSION = 0x01,          // of the control page (0Ah)
    SCSI_MODE_SUBPAGE_COMMAND_DURATION_LIMIT_A = 0x03,   // of the control page
    SCSI_MODE_SUBPAGE_IO_ADVICE_HINTS_GROUPING = 0x05,   // of the control page
    SCSI_MODE_SUBPAGE_COMMAND_DURATION_LIMIT_T2A = 0x07, // of the control page
    SCSI_MODE_SUBPAGE_PATA_CONTROL = 0xF1,               // of the control page
    SCSI_MODE_SUBPAGE_ATA_FEATURE_CONTROL = 0xF2,        // of the control page
    SCSI_MODE_SUBPAGE_PHY_CONTROL_AND_DISCOVER = 0x01,   // of the protocol specific port page (19h)
    SCSI_MODE_SUBPAGE_ENHANCED_PHY_CONTROL = 0x03,       // of the protocol specific port page
    SCSI_MODE_SUBPAGE_POWER_CONSUMPTION = 0x01,          // of the power condition page (1Ah)
    SCSI_MODE_SUBPAGE_ATA_POWER_CONDITION = 0xF1,        // of the power condition page
    SCSI_MODE_SUBPAGE_BACKGROUND_CONTROL = 0x01,         // of the informational exceptions control page (1Ch)
    SCSI_MODE_SUBPAGE_ALL = 0xFF,
};

enum eScsiDiagnosticPage : uint8_t
{
    SCSI_DIAGNOSTIC_PAGE_SUPPORTED_PAGES = 0x00,
    SCSI_DIAGNOSTIC_PAGE_TRANSLATE_ADDRESS = 0x40,
    SCSI_DIAGNOSTIC_PAGE_REBUILD_ASSIST = 0x42,
};
