// The pages a SCSI caller reads to learn what an ATA drive is and how it is
// set up: INQUIRY and its VPD pages, the log pages, the mode pages (sense and
// select) and the supported operation codes; and what those builders share.
#pragma once

#include <cstdint>
#include <span>

#include "sat_internal.h"

namespace sat
{
// Reads whole 512-byte pages of a General Purpose log into a zeroed aligned
// buffer of pages x 512 bytes (DMA when the drive reads logs by DMA).
opStatus read_Gpl_Log(tDevice* device, uint8_t log, uint16_t page, tAlignedBuffer& buffer, uint32_t pages);

// The drive supports EPC: word 86 valid with bit 15, word 119 valid with
// signature and bit 7.
bool epc_Supported(const tDevice* device);
// APM supported: word 83 valid with signature and bit 3.
bool apm_Supported(const tDevice* device);
// SMART feature set supported: word 82 valid with bit 0.
bool smart_Supported(const tDevice* device);
// SMART enabled: word 85 valid with bit 0.
bool smart_Enabled(const tDevice* device);
// TRIM: word 169 valid with bit 0.
bool trim_Supported(const tDevice* device);
bool word_Valid(const tDevice* device, unsigned index);

// The extended self-test completion time in minutes from SMART READ DATA
// (byte 373, or the word at 375-376 when it is FFh); false when the read fails.
bool extended_Self_Test_Minutes(tDevice* device, uint16_t* minutes);

// Power Conditions log (08h) descriptors: their offsets in pages 0-1.
inline constexpr uint32_t POWER_CONDITIONS_LOG_BYTES = 1024;
struct tPowerCondition
{
    uint8_t identifier;       // the EPC power condition identifier
    uint16_t logOffset;       // its descriptor in the Power Conditions log
    uint8_t modeByte;         // mode page 1Ah: byte of its enable bit
    uint8_t modeBit;          // ... and the bit
    uint8_t timerOffset;      // mode page 1Ah: its timer field
};
// Idle_a, Idle_b, Idle_c, Standby_y, Standby_z in that order.
std::span<const tPowerCondition> power_Conditions();

// MODE SENSE answers this page and subpage for the drive.
bool mode_Page_Answered(const tDevice* device, uint8_t code, uint8_t subpage);

opStatus translate_Inquiry(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Mode_Sense(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Mode_Select(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Log_Sense(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Log_Select(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Report_Supported_Operation_Codes(tDevice* device, ScsiIoCtx* ctx);

// The application client log page (0Fh) in the host-specific logs 90h-9Fh.
opStatus translate_Application_Client_Log_Sense(tDevice* device, ScsiIoCtx* ctx);
opStatus translate_Application_Client_Log_Select(tDevice* device, ScsiIoCtx* ctx, bool pcr, bool sp,
                                                 uint16_t listLength);
} // namespace sat
