// The vendor SCSI operation codes of the USB bridges that carry ATA or NVMe
// commands, and of the RAID controllers: the legacy pass-through CDB and the
// controller's list of its physical drives.
#pragma once

#include <cstdint>

// USB-to-NVMe bridges.
enum eNvmeBridgeOpcode : uint8_t
{
    ASMEDIA_OUT_OPCODE = 0xEA,
    ASMEDIA_IN_OPCODE = 0xEB,
    ASMEDIA_BASIC_PASSTHROUGH_OPCODE = 0xE6,
    JMICRON_OPCODE = 0xA1,
    REALTEK_OUT_OPCODE = 0xE5,
    REALTEK_IN_OPCODE = 0xE4,
};

// The legacy USB-to-ATA bridges.
enum eAtaBridgeOpcode : uint8_t
{
    CYPRESS_OPCODE = 0x24,
    NEC_OPCODE = 0xF0,
    NEC_READ_BACK_OPCODE = 0xF1,
    PROLIFIC_OPCODE = 0xD8,
    PROLIFIC_READ_BACK_OPCODE = 0xD7,
    PSP_OPCODE = 0xF0,
    TI_OPCODE = 0x3C,
    TI_ALTERNATE_OPCODE = 0xF0,
};

// RAID controllers.
enum eRaidControllerOpcode : uint8_t
{
    CSMI_LEGACY_OPCODE = 0xE0,          // the CSMI legacy pass-through CDB
    CISS_REPORT_PHYSICAL_LUNS = 0xC3,
};
