// The sense the returned ATA registers of a translated command stand for.
#include "sat_translation.h"

#include <array>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "byte_order.h"
#include "scsi_target_sense.h"

namespace
{
constexpr uint8_t ATA_STATUS_DF = 0x20;
constexpr uint8_t ATA_STATUS_SENSE_AVAILABLE = 0x02;
constexpr uint8_t ATA_STATUS_ERR = 0x01;
constexpr uint8_t ATA_ERROR_ICRC = 0x80;
constexpr uint8_t ATA_ERROR_UNC = 0x40;
constexpr uint8_t ATA_ERROR_IDNF = 0x10;

// One rule from status and error bits to a sense key and its additional codes. Rows are tried in
// table order, so a row with errorBit 0 catches whatever the rows above it with the same status
// bits left over.
struct tRegisterSense
{
    uint8_t statusBits;   // all must be set
    uint8_t errorBit;     // 0: any error register
    uint8_t senseKey;
    uint8_t asc;
    uint8_t ascq;
};

// First match wins: device fault before the error register.
constexpr tRegisterSense registerSenseTable[] = {
    {ATA_STATUS_DF, 0, 0x04, 0x44, 0x00},                  // internal target failure
    {ATA_STATUS_ERR, ATA_ERROR_UNC, 0x03, 0x11, 0x00},     // unrecovered read error
    {ATA_STATUS_ERR, ATA_ERROR_IDNF, 0x05, 0x21, 0x00},    // LBA out of range
    {ATA_STATUS_ERR, ATA_ERROR_ICRC, 0x0B, 0x47, 0x03},    // iuCRC error detected
    {ATA_STATUS_ERR, 0, 0x0B, 0x00, 0x00},                 // aborted command
};

// Joins the 48-bit LBA, extended bytes on top. The casts come before the shifts because a byte
// promotes to int, too narrow for a shift by 32 or 40. For example, lbaLoExt 01h, lbaHi 02h,
// lbaMid 03h and lbaLo 04h give 01020304h.
uint64_t returned_Lba(const ataReturnTFRs& rtfrs)
{
    return static_cast<uint64_t>(rtfrs.lbaHiExt) << 40 | static_cast<uint64_t>(rtfrs.lbaMidExt) << 32 |
           static_cast<uint64_t>(rtfrs.lbaLoExt) << 24 | static_cast<uint64_t>(rtfrs.lbaHi) << 16 |
           static_cast<uint64_t>(rtfrs.lbaMid) << 8 | rtfrs.lbaLo;
}

// Word 120 is read only when bit 15 of word 86 says the words from 119 on are there; bit 6 then
// tells that sense data reporting is enabled.
bool sense_Data_Reporting(const tDevice* device)
{
    const uint16_t* words = device->drive_info.IdentifyData.ata.Word;
    return is_ATA_Identify_Word_Valid(words[86]) && (words[86] & 0x8000) != 0 &&
           is_ATA_Identify_Word_Valid(words[120]) && (words[120] & 0x0040) != 0;
}
} // namespace

void set_Sense_Data_By_RTFRs(tDevice* device, const ataReturnTFRs* rtfrs, uint8_t* sensePtr, uint32_t senseDataLength)
{
    if (device == nullptr || rtfrs == nullptr)
    {
        return;
    }
    // A copy, since rtfrs may point at lastCommandRTFRs of this very device, which the sense
    // request below can overwrite. Everything after works from the copy.
    const ataReturnTFRs registers = *rtfrs;
    // Stays 0/00/00, no sense, when no row matches.
    uint8_t senseKey = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    for (const tRegisterSense& row : registerSenseTable)
    {
        // Status 51h with error 40h matches the UNC row and gives 03/11/00; status 71h with the
        // same error has DF set and stops at 04/44/00.
        if ((registers.status & row.statusBits) == row.statusBits &&
            (row.errorBit == 0 || (registers.error & row.errorBit) != 0))
        {
            senseKey = row.senseKey;
            asc = row.asc;
            ascq = row.ascq;
            break;
        }
    }
    if ((registers.status & ATA_STATUS_SENSE_AVAILABLE) != 0 && sense_Data_Reporting(device))
    {
        uint8_t reportedKey = 0;
        uint8_t reportedAsc = 0;
        uint8_t reportedAscq = 0;
        // The drive's own sense replaces the table's only if the request succeeds; otherwise the
        // table's answer stands.
        if (ata_Request_Sense_Data(device, &reportedKey, &reportedAsc, &reportedAscq) == STATUS_SUCCESS)
        {
            senseKey = reportedKey;
            asc = reportedAsc;
            ascq = reportedAscq;
        }
        else
        {
            // Puts the registers of the failed command back for later readers.
            device->drive_info.lastCommandRTFRs = registers;
        }
    }
    const bool descriptorFormat = device->drive_info.softSATFlags.senseDataDescriptorFormat;
    // Judged by the registers, not by the sense key, so the LBA is attached even when the drive
    // supplied its own sense.
    const bool unrecovered = (registers.status & ATA_STATUS_DF) == 0 && (registers.status & ATA_STATUS_ERR) != 0 &&
                             (registers.error & ATA_ERROR_UNC) != 0;
    if (unrecovered)
    {
        // An information descriptor: type 00h, 0Ah further bytes, the valid bit 80h, then the LBA
        // big-endian in bytes 4 to 11.
        std::array<uint8_t, 12> information{0x00, 0x0A, 0x80, 0x00};
        put_Be(information, 4, returned_Lba(registers), 8);
        set_Sense_Data_For_Translation(sensePtr, senseDataLength, senseKey, asc, ascq, descriptorFormat,
                                       information.data());
        return;
    }
    set_Sense_Data_For_Translation(sensePtr, senseDataLength, senseKey, asc, ascq, descriptorFormat, nullptr);
}
