// SMART capability questions, the ATA attribute table and the health checks
// of ATA and SCSI drives.
#include "smart_operations.h"

#include "ata_cmds.h"
#include "ata_helper.h"
#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "nvme_cmds.h"
#include "scsi_cmds.h"
#include "scsi_sense.h"
#include "string_utils.h"
#include "time_utils.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Answers which SMART features a drive offers, reads its attribute data and judges its health. The
// capability questions rest on IDENTIFY words, on byte 367 of SMART READ DATA or on SCSI mode and
// log pages, chosen by drive type. The ATA check asks the drive for its own verdict, falls back to
// SCT status, then scans attributes merged from the data and threshold sectors; if still undecided
// it hands over to the SCSI check unless the interface is IDE. The SCSI check prefers the log page
// and otherwise polls REQUEST SENSE, sometimes after a temporary mode page change. STATUS_FAILURE
// means a trip and STATUS_IN_PROGRESS a warning, with details in the optional smartTripInfo.
constexpr uint32_t SMART_SECTOR_SIZE = 512;
constexpr uint8_t IE_CONTROL_PAGE = 0x1C;
constexpr uint8_t IE_LOG_PAGE = 0x2F;
// Both lengths are a mode parameter header plus the 12-byte page: 8 + 12 for the 10-byte command,
// 4 + 12 for the 6-byte one. No room is left for block descriptors, and the fixed page offsets
// used below hold only without them.
constexpr uint32_t IE_MODE_10_LENGTH = 20;
constexpr uint32_t IE_MODE_6_LENGTH = 16;

uint16_t identify_Word(const tDevice* device, size_t word)
{
    return get_ATA_Identify_Word(device->drive_info.IdentifyData.ata.rawData, word);
}

// The bit counts only when its word passes the validity test, so a word the drive never filled in
// reads as "not supported". Setting signature selects the test on bits 14 and 15, for words that
// carry a marker there. Example: value 0x4003 with bitNumber 1 shifts to 0x2001, whose lowest bit
// is 1, so a valid word answers true.
bool identify_Bit(const tDevice* device, size_t word, unsigned bitNumber, bool signature = false)
{
    const uint16_t value = identify_Word(device, word);
    const bool valid = signature ? is_ATA_Identify_Word_Valid_With_Bits_14_And_15(value)
                                 : is_ATA_Identify_Word_Valid(value);
    return valid && ((value >> bitNumber) & 1) != 0;
}

// Byte 367 of SMART READ DATA (off-line collection capabilities), or -1
// when the data cannot be read.
int offline_Capabilities(tDevice* device)
{
    // The buffer follows the alignment the OS layer asks for, because it is handed down to the
    // pass-through call. Allocation failure and a failed read both end in -1, so callers see one
    // "unknown" case.
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(SMART_SECTOR_SIZE, device->os_info.minimumAlignment);
    if (!data || ata_SMART_Read_Data(device, data.get(), SMART_SECTOR_SIZE) != STATUS_SUCCESS)
    {
        return -1;
    }
    // A byte widened to int lies in 0 to 255, so a real answer can't be mistaken for the -1 of a
    // failed read. Callers must test the sign before masking bits, since -1 has all of them set.
    return data[367];
}

// MRIE of the Informational Exceptions Control page, current values; -1
// when neither MODE SENSE form answers.
int scsi_MRIE(tDevice* device)
{
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(IE_MODE_10_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        perror("calloc failure for infoExceptionsControl");
        return -1;
    }
    if (scsi_Mode_Sense_10(device, IE_CONTROL_PAGE, IE_MODE_10_LENGTH, 0, true, false, MPC_CURRENT_VALUES,
                           page.get()) == STATUS_SUCCESS)
    {
        // The page starts after the 8-byte header and MRIE is the low nibble of page byte 3, hence
        // index 8 + 3 = 11. The 6-byte form below has a 4-byte header, hence 4 + 3 = 7.
        return page[11] & 0x0F;
    }
    // Whatever the failed 10-byte attempt left in the buffer is cleared, so it can't be read as
    // part of the 6-byte answer.
    memset(page.get(), 0, IE_MODE_10_LENGTH);
    if (scsi_Mode_Sense_6(device, IE_CONTROL_PAGE, IE_MODE_6_LENGTH, 0, true, MPC_CURRENT_VALUES, page.get()) ==
        STATUS_SUCCESS)
    {
        return page[7] & 0x0F;
    }
    return -1;
}
} // namespace

// For ATA this reads word 85, which tells what is switched on now, not word 82, which tells what
// the drive could do. A drive with SMART present but disabled therefore answers false, and
// get_SMART_Attributes and ata_SMART_Check then refuse it as not supported.
bool is_SMART_Enabled(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return identify_Bit(device, 85, 0);
    case SCSI_DRIVE:
    {
        const int mrie = scsi_MRIE(device);
        // MRIE 0 means the drive reports no informational exceptions, and -1 means that the page
        // could not be read. Both count as disabled.
        return mrie > 0;
    }
    case NVME_DRIVE:
        return true;
    default:
        return false;
    }
}

// Word 84 is asked first, and word 87 only when word 84 lacks a valid signature. A valid word 84
// with bit 0 clear is a final "no"; word 87 is not consulted as a second opinion.
bool is_SMART_Error_Logging_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return false;
    }
    if (is_ATA_Identify_Word_Valid_With_Bits_14_And_15(identify_Word(device, 84)))
    {
        return identify_Bit(device, 84, 0, true);
    }
    return identify_Bit(device, 87, 0, true);
}

// The null test has to come first, as the later operands read through the pointer.
// sct_SMART_Status makes the same test on word 206 bit 0, so a change here belongs there too.
bool is_SCT_Command_Transport_Supported(tDevice* device)
{
    return device != nullptr && device->drive_info.driveType == ATA_DRIVE && identify_Bit(device, 206, 0);
}

// Each drive type has its own evidence: IDENTIFY bits and the off-line capability byte for ATA, a
// readable self-test results page for SCSI, and a controller capability bit for NVMe. The ATA and
// SCSI branches send commands to the drive; the NVMe branch uses only data already held in the
// device record.
bool is_Self_Test_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
    {
        if (!is_SMART_Enabled(device) || !(identify_Bit(device, 84, 1) || identify_Bit(device, 87, 1)))
        {
            return false;
        }
        const int capabilities = offline_Capabilities(device);
        // The IDENTIFY bits have already said yes, so an unreadable capability byte (-1) doesn't
        // overrule them. A readable byte must have both bit 0 (off-line immediate command) and bit
        // 4 (self-test): 0x11 passes, 0x10 and 0x01 do not.
        return capabilities < 0 || ((capabilities & 0x01) != 0 && (capabilities & 0x10) != 0);
    }
    case SCSI_DRIVE:
    {
        // The self-test results page has a 4-byte header and twenty results of 20 bytes: 4 + 20 *
        // 20 = 404.
        constexpr uint16_t SELF_TEST_RESULTS_LENGTH = 404;
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(SELF_TEST_RESULTS_LENGTH, device->os_info.minimumAlignment);
        // Only the success of the command matters; the page contents are not looked at, so a drive
        // that has never run a self-test still counts as supporting it. A failed allocation
        // answers false.
        return page && scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, 0x10, 0, 0, page.get(),
                                          SELF_TEST_RESULTS_LENGTH) == STATUS_SUCCESS;
    }
    case NVME_DRIVE:
    {
        const passthroughHacks& hacks = device->drive_info.passThroughHackSet;
        // Behind a pass-through with LIMPT set, the self-test command must also be marked as
        // usable. Otherwise the answer is no, whatever the controller itself reports below.
        if (hacks.LIMPT && !hacks.limitedCommands.deviceSelfTest)
        {
            return false;
        }
        // Bit 4 of OACS announces the NVMe Device Self-test command.
        return (device->drive_info.IdentifyData.nvme.ctrl.oacs & 0x0010) != 0;
    }
    default:
        return false;
    }
}

// Unlike is_Self_Test_Supported, there is no IDENTIFY bit to fall back on here, so an unreadable
// capability byte means no.
bool is_Conveyance_Self_Test_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return false;
    }
    const int capabilities = offline_Capabilities(device);
    // Bit 5 marks the conveyance test, and bit 0 must be set as well because the tests are started
    // through the off-line immediate command. Example: 0x5B has bits 0, 1, 3, 4 and 6 set, so
    // conveyance is refused while the selective test below is accepted.
    return capabilities >= 0 && (capabilities & 0x01) != 0 && (capabilities & 0x20) != 0;
}

bool is_Selective_Self_Test_Supported(tDevice* device)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return false;
    }
    const int capabilities = offline_Capabilities(device);
    // This is the same rule as for the conveyance test, with bit 6 for the selective test.
    return capabilities >= 0 && (capabilities & 0x01) != 0 && (capabilities & 0x40) != 0;
}

// ---------------------------------------------------------------------------
// Attributes
// ---------------------------------------------------------------------------
opStatus get_SMART_Attributes(tDevice* device, smartLogData* smartData)
{
    // smartData is filled in, not reset: the valid flags are only ever set to true here. Callers
    // must pass a zeroed structure, or entries of an earlier read would stay marked as valid.
    if (device == nullptr || smartData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE && is_SMART_Enabled(device))
    {
        // One sector buffer serves both ATA reads, first the attribute data and then the
        // thresholds.
        tAlignedBuffer sector = make_Zeroed_Aligned_Buffer(SMART_SECTOR_SIZE, device->os_info.minimumAlignment);
        if (!sector)
        {
            perror("Calloc Failure!\n");
            return STATUS_MEMORY_FAILURE;
        }
        const opStatus status = ata_SMART_Read_Data(device, sector.get(), SMART_SECTOR_SIZE);
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        ataSMARTLogData& attributes = smartData->attributes.ataSMARTAttr;
        // The revision is stored low byte first: bytes 0x10 0x00 give 0x0010, which is 16.
        attributes.revision = static_cast<uint16_t>(sector[0] | sector[1] << 8);
        // The table follows the 2-byte revision and holds 30 entries of 12 bytes, so the last one
        // starts at 2 + 29 * 12 = 350 and the table ends before byte 362, well inside the sector.
        constexpr size_t ENTRIES = 30;
        constexpr size_t ENTRY_LENGTH = 12;
        for (size_t index = 0; index < ENTRIES; ++index)
        {
            const uint8_t* entry = &sector[2 + index * ENTRY_LENGTH];
            // Numbers 0 and 255 are treated as empty entries. Gaps may occur anywhere in the
            // table, so the loop skips them and carries on rather than stopping at the first.
            if (entry[0] == 0 || entry[0] == 255)
            {
                continue;
            }
            // Attributes are filed under their own number, not their position in the sector. That
            // lets the threshold pass below find the matching slot even if the drive lists
            // thresholds in another order. If a number occurs twice, the later entry wins.
            ataSMARTAnalyzedAttribute& slot = attributes.attributes[entry[0]];
            slot.valid = true;
            // The raw 12-byte entry is copied over the structure, so the layout of slot.data must
            // match the on-drive entry byte for byte.
            memcpy(&slot.data, entry, ENTRY_LENGTH);
            // Bit 0 of the status flags is the pre-failure bit. ata_SMART_Check uses it to tell a
            // failure from a mere warning.
            slot.isWarrantied = (entry[1] & 0x01) != 0;
        }
        // The attribute data is cleared out before the second read, so it can't be taken for
        // thresholds.
        memset(sector.get(), 0, SMART_SECTOR_SIZE);
        // A failed threshold read is not an error: the attribute values remain usable and the call
        // still succeeds. thresholdDataValid then stays as the caller passed it, so it must be
        // tested before thresholdData is used.
        if (ata_SMART_Read_Thresholds(device, sector.get(), SMART_SECTOR_SIZE) == STATUS_SUCCESS)
        {
            for (size_t index = 0; index < ENTRIES; ++index)
            {
                const uint8_t* entry = &sector[2 + index * ENTRY_LENGTH];
                if (entry[0] == 0 || entry[0] == 255)
                {
                    continue;
                }
                ataSMARTAnalyzedAttribute& slot = attributes.attributes[entry[0]];
                memcpy(&slot.thresholdData, entry, ENTRY_LENGTH);
                // A threshold entry alone does not set valid, so a slot can have a threshold
                // without any attribute data. Users that compare the two need both flags.
                slot.thresholdDataValid = true;
            }
        }
        return STATUS_SUCCESS;
    }
    if (device->drive_info.driveType == NVME_DRIVE)
    {
        tAlignedBuffer log = make_Zeroed_Aligned_Buffer(SMART_SECTOR_SIZE, device->os_info.minimumAlignment);
        if (!log)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // Namespace 0xFFFFFFFF asks for the log of the controller as a whole rather than of one
        // namespace.
        const opStatus status = nvme_Get_SMART_Log_Page(device, 0xFFFFFFFF, log.get(), SMART_SECTOR_SIZE);
        if (status == STATUS_SUCCESS)
        {
            memcpy(smartData->attributes.nvmeSMARTAttr, log.get(), SMART_SECTOR_SIZE);
        }
        return status;
    }
    // This point is reached by SCSI drives and also by ATA drives whose SMART is disabled, so the
    // message can appear for a drive type that does have attributes.
    if (device->verbosityLevel >= 1)
    {
        printf("Getting SMART attributes is not supported on this drive type at this time\n");
    }
    return STATUS_NOT_SUPPORTED;
}

namespace
{
using tNameTable = std::map<uint8_t, const char*>;

const tNameTable& maker_Drive_Names()
{
    static const tNameTable names = {
        {1, "Read Error Rate"},
        {3, "Spin Up Time"},
        {4, "Start/Stop Count"},
        {5, "Retired Sectors Count"},
        {7, "Seek Error Rate"},
        {9, "Power On Hours"},
        {10, "Spin Retry Count"},
        {12, "Drive Power Cycle Count"},
        {18, "Head Health Self Assessment"},
        {174, "Unexpected Power Loss Count"},
        {183, "PHY Counter Events"},
        {184, "IOEDC Count"},
        {187, "Reported Un-correctable"},
        {188, "Command Timeout"},
        {189, "High Fly Writes"},
        {190, "Airflow Temperature"},
        {191, "Shock Sensor Counter"},
        {192, "Emergency Retract Count"},
        {193, "Load-Unload Count"},
        {194, "Temperature"},
        {195, "ECC On The Fly Count"},
        {197, "Pending-Sparing Count"},
        {198, "Offline Uncorrectable Sector Count"},
        {199, "Ultra DMA CRC Error"},
        {200, "Pressure Measurement Limit"},
        {230, "Life Curve Status"},
        {231, "SSD Life Left"},
        {235, "SSD Power Less Mgmt Life Left"},
        {240, "Head Flight Hours"},
        {241, "Lifetime Writes From Host"},
        {242, "Lifetime Reads From Host"},
        {254, "Free Fall Event"},
    };
    // The table is a function-local static: it is built on first use and lives until the program
    // ends, so handing out a reference or a pointer to it is fine.
    return names;
}

const tNameTable& generic_Names()
{
    static const tNameTable names = {
        {1, "Read Error Rate"},          {3, "Spin Up Time"},          {4, "Start/Stop Count"},
        {5, "Retired Sectors Count"},    {7, "Seek Error Rate"},       {9, "Power On Hours"},
        {10, "Spin Retry Count "},       {12, "Drive Power Cycle Count"}, {187, "Reported Un-correctable"},
        {194, "Temperature"},            {197, "Pending-Sparing Count"},
    };
    return names;
}

// The name table of a family; the tables of the other brands and SSD lines
// are not in this build, so their attributes have no name yet.
const tNameTable* name_Table(uint32_t family)
{
    // An empty table stands in for an unlisted family, so the result is never null and the caller
    // can search it without a test.
    static const tNameTable noNames;
    switch (family)
    {
    case KORVANE:
        return &maker_Drive_Names();
    case NON_KORVANE:
    case VARCO:
    case KORVANE_OEM_SSD:
    case WENDRITH:
    case KORVANE_SSD_CODE_LINE_C:
    case KORVANE_SSD_LIST_D:
        return &generic_Names();
    default:
        return &noNames;
    }
}
} // namespace

// The caller owns the buffer, which must hold at least MAX_ATTRIBUTE_NAME_LENGTH bytes, since the
// whole of that length is cleared. An attribute without a row leaves an empty string, and callers
// test the first character to choose a fallback such as "Attribute 5". A null device is looked up
// as NON_KORVANE.
void get_Attribute_Name(tDevice* device, uint8_t attributeNumber, char** attributeName)
{
    if (attributeName == nullptr || *attributeName == nullptr)
    {
        return;
    }
    memset(*attributeName, 0, MAX_ATTRIBUTE_NAME_LENGTH);
    const tNameTable* table = name_Table(device != nullptr ? get_Korvane_Family(device) : NON_KORVANE);
    const auto row = table->find(attributeNumber);
    if (row != table->end())
    {
        snprintf(*attributeName, MAX_ATTRIBUTE_NAME_LENGTH, "%s", row->second);
    }
}

// ---------------------------------------------------------------------------
// Health checks
// ---------------------------------------------------------------------------
namespace
{
// The text passes through "%s" so that a percent sign in it is not taken for a format. snprintf
// cuts it to the field and terminates it, and the length is then measured from the stored text,
// not from the argument, so both agree after a cut.
void set_Reason(smartTripInfo* tripInfo, const char* text)
{
    snprintf(tripInfo->reasonString, sizeof(tripInfo->reasonString), "%s", text);
    tripInfo->reasonStringLength = static_cast<uint8_t>(safe_strnlen(tripInfo->reasonString, UINT8_MAX));
}

// Fills the trip record for an attribute at or below its threshold.
void attribute_Trip(tDevice* device, smartTripInfo* tripInfo, const ataSMARTAnalyzedAttribute& slot,
                    const char* verdict)
{
    if (tripInfo == nullptr)
    {
        return;
    }
    const uint8_t number = slot.data.attributeNumber;
    const uint8_t threshold = slot.thresholdData.thresholdValue;
    // The worst value is preferred for the report: if it reached the threshold, the message quotes
    // it as "Worst Ever", otherwise the present value as "Current". Example: threshold 36, nominal
    // 100 and worst 30 give "Worst Ever Value 30 below Threshold 36".
    const bool worstEver = slot.data.worstEver <= threshold;
    const uint8_t value = worstEver ? slot.data.worstEver : slot.data.nominal;
    tripInfo->additionalInformationType = SMART_TRIP_INFO_TYPE_ATA;
    tripInfo->additionalInformation.ataAttribute.attributeNumber = number;
    tripInfo->additionalInformation.ataAttribute.thresholdValue = threshold;
    tripInfo->additionalInformation.ataAttribute.nominalValue = slot.data.nominal;
    tripInfo->additionalInformation.ataAttribute.worstValue = slot.data.worstEver;
    char name[MAX_ATTRIBUTE_NAME_LENGTH] = {};
    // get_Attribute_Name takes a pointer to a pointer, which an array can't supply directly, hence
    // the extra variable.
    char* nameText = name;
    get_Attribute_Name(device, number, &nameText);
    char reason[SMART_TRIP_REASON_LENGTH] = {};
    const char* when = worstEver ? "Worst Ever" : "Current";
    if (name[0] != '\0')
    {
        snprintf(reason, sizeof(reason), "%s [%u] %s %s Value %u below Threshold %u", name, number, verdict, when,
                 value, threshold);
    }
    else
    {
        snprintf(reason, sizeof(reason), "Attribute %u %s %s Value %u below Threshold %u", number, verdict, when,
                 value, threshold);
    }
    set_Reason(tripInfo, reason);
}

// The SCT status fallback of the ATA check.
opStatus sct_SMART_Status(tDevice* device)
{
    // The drive type is tested again because ata_SMART_Check, the caller, looks only at whether
    // SMART is enabled, and that can be true for other drive types.
    if (device->drive_info.driveType != ATA_DRIVE || !identify_Bit(device, 206, 0))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer status = make_Zeroed_Aligned_Buffer(SMART_SECTOR_SIZE, device->os_info.minimumAlignment);
    if (!status)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus result = send_ATA_SCT_Status(device, status.get(), SMART_SECTOR_SIZE);
    if (result != STATUS_SUCCESS)
    {
        return result;
    }
    // The first word is the format version of the SCT status. Below 3 the status field read
    // further down is not relied upon.
    if ((status[0] | status[1] << 8) < 3)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The field is stored low byte first: F4 at 214 and 2C at 215 give 0x2CF4, a tripped drive.
    // Any value besides the two known ones is left as unknown, so that the attribute scan can
    // still decide.
    switch (status[214] | status[215] << 8)
    {
    case 0x2CF4:
        return STATUS_FAILURE;
    case 0xC24F:
        return STATUS_SUCCESS;
    default:
        return STATUS_UNKNOWN;
    }
}
} // namespace

opStatus ata_SMART_Check(tDevice* device, smartTripInfo* tripInfo)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (!is_SMART_Enabled(device))
    {
        return STATUS_NOT_SUPPORTED;
    }
    opStatus status = STATUS_UNKNOWN;
    bool settled = false;
    // A successful command only means that the drive answered. The verdict comes back in the
    // returned registers, so they are read before any other command is sent. If neither signature
    // is there, as may happen when a bridge drops the registers, settled stays false and SCT is
    // tried.
    if (ata_SMART_Return_Status(device) == STATUS_SUCCESS)
    {
        const ataReturnTFRs& registers = device->drive_info.lastCommandRTFRs;
        if (registers.lbaMid == ATA_SMART_SIGNATURE_MID && registers.lbaHi == ATA_SMART_SIGNATURE_HI)
        {
            status = STATUS_SUCCESS;
            settled = true;
        }
        else if (registers.lbaMid == ATA_SMART_BAD_SIGNATURE_MID && registers.lbaHi == ATA_SMART_BAD_SIGNATURE_HI)
        {
            status = STATUS_FAILURE;
            settled = true;
        }
    }
    if (!settled)
    {
        status = sct_SMART_Status(device);
    }
    // make_unique value-initialises the structure, which gives get_SMART_Attributes the cleared
    // valid flags it relies on. The heap also keeps this large table off the stack.
    auto attributes = std::make_unique<smartLogData>();
    if (get_SMART_Attributes(device, attributes.get()) == STATUS_SUCCESS)
    {
        for (unsigned number = 0; number < 256; ++number)
        {
            const ataSMARTAnalyzedAttribute& slot = attributes->attributes.ataSMARTAttr.attributes[number];
            // Without both halves there is nothing to compare, and such a slot must not count as
            // usable data either.
            if (!slot.valid || !slot.thresholdDataValid)
            {
                continue;
            }
            // One slot with data and threshold is enough to turn an unknown or unsupported status
            // into success, which also rules out the SCSI fallback at the end. This comes before
            // the threshold tests, so a threshold that can't trip still counts as usable data.
            if (status != STATUS_FAILURE && status != STATUS_IN_PROGRESS)
            {
                status = STATUS_SUCCESS;   // usable attribute data decides
            }
            const uint8_t threshold = slot.thresholdData.thresholdValue;
            // Thresholds 0 and 0xFE never trip, so these attributes are left out of the
            // comparison.
            if (threshold == 0 || threshold == 0xFE)
            {
                continue;
            }
            // Threshold 0xFF always trips, whatever the value, and exists to test the reporting
            // path. It ends the check at once as a failure, even without a tripInfo to fill.
            if (threshold == 0xFF)
            {
                if (tripInfo != nullptr)
                {
                    tripInfo->additionalInformationType = SMART_TRIP_INFO_TYPE_ATA;
                    tripInfo->additionalInformation.ataAttribute.attributeNumber = slot.data.attributeNumber;
                    tripInfo->additionalInformation.ataAttribute.thresholdValue = threshold;
                    tripInfo->additionalInformation.ataAttribute.nominalValue = slot.data.nominal;
                    char name[MAX_ATTRIBUTE_NAME_LENGTH] = {};
                    char* nameText = name;
                    get_Attribute_Name(device, slot.data.attributeNumber, &nameText);
                    char reason[SMART_TRIP_REASON_LENGTH] = {};
                    if (name[0] != '\0')
                    {
                        snprintf(reason, sizeof(reason), "%s [%u] set to test trip!", name,
                                 slot.data.attributeNumber);
                    }
                    else
                    {
                        snprintf(reason, sizeof(reason), "Attribute %u set to test trip!",
                                 slot.data.attributeNumber);
                    }
                    set_Reason(tripInfo, reason);
                }
                return STATUS_FAILURE;
            }
            const auto atOrBelow = [threshold](uint8_t value) {
                // Only 1 to 253 are valid normalised values; 0, 254 and 255 are ignored rather
                // than compared. With threshold 36, a value of 36 trips, 37 does not, and 0 does
                // not.
                return value >= 1 && value <= 253 && value <= threshold;
            };
            if (!atOrBelow(slot.data.nominal) && !atOrBelow(slot.data.worstEver))
            {
                continue;
            }
            // A pre-failure attribute decides the result, so the scan stops there and its record
            // is the one the caller gets. For others it goes on, since a higher-numbered attribute
            // may still be a failure; a later hit then overwrites the trip record.
            if (slot.isWarrantied)
            {
                attribute_Trip(device, tripInfo, slot, "tripped!");
                return STATUS_FAILURE;
            }
            attribute_Trip(device, tripInfo, slot, "is warning!");
            status = STATUS_IN_PROGRESS;   // 4: a warning
        }
    }
    // This is reached undecided only when neither the drive's status, SCT nor any attribute gave
    // an answer. A drive on a non-IDE interface may sit behind a SCSI translation layer, so the
    // SCSI check can still get a verdict.
    if ((status == STATUS_NOT_SUPPORTED || status == STATUS_UNKNOWN) &&
        device->drive_info.interfaceType != IDE_INTERFACE)
    {
        return scsi_SMART_Check(device, tripInfo);
    }
    return status;
}

// The return status speaks for the mode page alone; the log result shows only in logData->isValid.
// Success can also come with controlData->isValid false, when the drive answered with a different
// page, so callers must check both. Flags are set here but never cleared, so both structures must
// arrive zeroed.
opStatus get_SCSI_Informational_Exceptions_Info(tDevice* device, uint8_t pageControl,
                                                informationalExceptionsControl* controlData,
                                                informationalExceptionsLog* logData)
{
    if (device == nullptr || controlData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (logData != nullptr)
    {
        constexpr uint16_t IE_LOG_LENGTH = 12;
        tAlignedBuffer log = make_Zeroed_Aligned_Buffer(IE_LOG_LENGTH, device->os_info.minimumAlignment);
        // The answer is accepted only if it is the requested page, with subpage 0 and first
        // parameter code 0. The 12 bytes are a 4-byte page header, a 4-byte parameter header and
        // then the sense code, qualifier and temperature at 8, 9 and 10.
        if (log &&
            scsi_Log_Sense_Cmd(device, true, LPC_CUMULATIVE_VALUES, IE_LOG_PAGE, 0, 0, log.get(), IE_LOG_LENGTH) ==
                STATUS_SUCCESS &&
            (log[0] & 0x3F) == IE_LOG_PAGE && log[1] == 0 && log[4] == 0 && log[5] == 0)
        {
            logData->isValid = true;
            logData->additionalSenseCode = log[8];
            logData->additionalSenseCodeQualifier = log[9];
            logData->mostRecentTemperatureReading = log[10];
        }
    }
    tAlignedBuffer mode = make_Zeroed_Aligned_Buffer(IE_MODE_10_LENGTH, device->os_info.minimumAlignment);
    if (!mode)
    {
        return STATUS_NOT_SUPPORTED;
    }
    size_t pageOffset = 8;
    uint8_t deviceSpecific = 0;
    if (scsi_Mode_Sense_10(device, IE_CONTROL_PAGE, IE_MODE_10_LENGTH, 0, true, false, pageControl, mode.get()) ==
        STATUS_SUCCESS)
    {
        deviceSpecific = mode[3];
    }
    else
    {
        memset(mode.get(), 0, IE_MODE_10_LENGTH);
        if (scsi_Mode_Sense_6(device, IE_CONTROL_PAGE, IE_MODE_6_LENGTH, 0, true, pageControl, mode.get()) !=
            STATUS_SUCCESS)
        {
            return STATUS_NOT_SUPPORTED;
        }
        pageOffset = 4;
        deviceSpecific = mode[2];
        // The form that worked is remembered so that set_SCSI_Informational_Exceptions_Info writes
        // the page back with the matching command, header size and length.
        controlData->sixByteCommandUsed = true;
    }
    const uint8_t* page = &mode[pageOffset];
    // The top two bits of the first byte are flags, so they are masked off before the page code is
    // compared.
    if ((page[0] & 0x3F) == IE_CONTROL_PAGE)
    {
        controlData->isValid = true;
        controlData->deviceSpecificParameter = deviceSpecific;
        controlData->ps = (page[0] & 0x80) != 0;
        controlData->perf = (page[2] & 0x80) != 0;
        controlData->ebf = (page[2] & 0x20) != 0;
        controlData->ewasc = (page[2] & 0x10) != 0;
        controlData->dexcpt = (page[2] & 0x08) != 0;
        controlData->test = (page[2] & 0x04) != 0;
        controlData->ebackerr = (page[2] & 0x02) != 0;
        controlData->logerr = (page[2] & 0x01) != 0;
        controlData->mrie = page[3] & 0x0F;
        // Both counters are big-endian. The upper bytes are widened before shifting because a byte
        // promoted to int and shifted by 24 could run into the sign bit.
        controlData->intervalTimer =
            static_cast<uint32_t>(page[4]) << 24 | static_cast<uint32_t>(page[5]) << 16 | page[6] << 8 | page[7];
        controlData->reportCount =
            static_cast<uint32_t>(page[8]) << 24 | static_cast<uint32_t>(page[9]) << 16 | page[10] << 8 | page[11];
    }
    return STATUS_SUCCESS;
}

// The structure is normally one filled by get_SCSI_Informational_Exceptions_Info, perhaps with
// some fields changed, because sixByteCommandUsed and the device-specific parameter must suit the
// drive. With save set, the drive is asked to keep the values beyond the current session.
opStatus set_SCSI_Informational_Exceptions_Info(tDevice* device, bool save,
                                                const informationalExceptionsControl* controlData)
{
    if (device == nullptr || controlData == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t length = controlData->sixByteCommandUsed ? IE_MODE_6_LENGTH : IE_MODE_10_LENGTH;
    tAlignedBuffer list = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!list)
    {
        return STATUS_MEMORY_FAILURE;
    }
    size_t pageOffset = 0;
    if (controlData->sixByteCommandUsed)
    {
        list[0] = 0x0C;
        list[2] = controlData->deviceSpecificParameter;
        pageOffset = 4;
    }
    else
    {
        list[1] = 0x0C;
        list[3] = controlData->deviceSpecificParameter;
        pageOffset = 8;
    }
    uint8_t* page = &list[pageOffset];
    page[0] = static_cast<uint8_t>(IE_CONTROL_PAGE | (controlData->ps ? 0x80 : 0));
    // Page length counts the bytes after this one: 12 - 2 = 10.
    page[1] = 0x0A;
    page[2] = static_cast<uint8_t>((controlData->perf ? 0x80 : 0) | (controlData->ebf ? 0x20 : 0) |
                                   (controlData->ewasc ? 0x10 : 0) | (controlData->dexcpt ? 0x08 : 0) |
                                   (controlData->test ? 0x04 : 0) | (controlData->ebackerr ? 0x02 : 0) |
                                   (controlData->logerr ? 0x01 : 0));
    page[3] = controlData->mrie;
    for (int index = 0; index < 4; ++index)
    {
        // The most significant byte goes first. An interval of 600, or 0x258, is written as 00 00
        // 02 58 into page bytes 4 to 7.
        page[4 + index] = static_cast<uint8_t>(controlData->intervalTimer >> (24 - 8 * index));
        page[8 + index] = static_cast<uint8_t>(controlData->reportCount >> (24 - 8 * index));
    }
    if (controlData->sixByteCommandUsed)
    {
        return scsi_Mode_Select_6(device, static_cast<uint8_t>(length), true, save, false, list.get(), length);
    }
    return scsi_Mode_Select_10(device, static_cast<uint16_t>(length), true, save, false, list.get(), length);
}

// Only sense codes 0x0B (warnings) and 0x5D (failure predictions) are translated. For a code with
// no text the buffer is left as it was and its present contents are measured, so it must hold a
// terminated string on entry. It must also have room for SMART_TRIP_REASON_LENGTH bytes.
void translate_SCSI_SMART_Sense_To_String(uint8_t asc, uint8_t ascq, char* reasonString, uint8_t* reasonStringLength)
{
    if (reasonString == nullptr || reasonStringLength == nullptr)
    {
        return;
    }
    static const std::map<uint8_t, const char*> WARNINGS = {
        {0x01, "Warning - Specified Temperature Exceeded"},
        {0x02, "Warning - Enclosure Degraded"},
        {0x03, "Warning - Background Self-Test Failed"},
        {0x04, "Warning - Background Pre-scan Detected Medium Error"},
        {0x05, "Warning - Background Medium Scan Detected Medium Error"},
        {0x06, "Warning - Non-Volatile Cache Now Volatile"},
        {0x07, "Warning - Degraded Power To Non-Volatile Cache"},
        {0x08, "Warning - Power Loss Expected"},
        {0x09, "Warning - Device Statistics Notification Active"},
        {0x0A, "Warning - High Critical Temperature Limit Exceeded"},
        {0x0B, "Warning - Low Critical Tempterure Limit Exceeded"},
        {0x0C, "Warning - High Operating Temperature Limit Exceeded"},
        {0x0D, "Warning - Low Operating Temperature Limit Exceeded"},
        {0x0E, "Warning - High Critical Humidity Limit Exceeded"},
        {0x0F, "Warning - Low Critical Humidity Limit Exceeded"},
        {0x10, "Warning - High Operating Humidity Limit Exceeded"},
        {0x11, "Warning - Low Operating Humidity Limit Exceeded"},
        {0x12, "Warning - Microcode Security At Risk"},
        {0x13, "Warning - Microcode Digital Signature Validation Failure"},
    };
    static const std::map<uint8_t, const char*> FAILURES = {
        {0x00, "Failure Prediction Threshold Exceeded"},
        {0x01, "Media Failure Prediction Threshold Exceeded"},
        {0x02, "Logical Unit Failure Prediction Threshold Exceeded"},
        {0x03, "Spare Area Exhaustion Prediction Threshold Exceeded"},
        {0x73, "Media Impending Failure Endurance Limit Met"},
        {0xFF, "Failure Prediction Threshold Exceeded (False)"},
    };
    constexpr const char* PARTS[] = {"Hardware Impending Failure",     "Hardware Impending Failure",
                                     "Controller Impending Failure",   "Data Channel Impending Failure",
                                     "Servo Impending Failure",        "Spindle Impending Failure",
                                     "Firmware Impending Failure"};
    constexpr const char* REASONS[] = {"General Hard Drive Failure",
                                       "Drive Error Rate Too High",
                                       "Data Error Rate Too High",
                                       "Seek Error Rate Too High",
                                       "Too Many Block Reassigns",
                                       "Access Times Too High",
                                       "Start Unit Times Too high",
                                       "Channel Parametrics",
                                       "Controller Detected",
                                       "Throughput Performance",
                                       "Seek Time Performance",
                                       "Spin-up Retry Count",
                                       "Drive Calibration Retry Count",
                                       "Power Loss Protection Circuit"};
    if (asc == 0x0B)
    {
        const auto row = WARNINGS.find(ascq);
        if (row != WARNINGS.end())
        {
            snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s", row->second);
        }
    }
    else if (asc == 0x5D)
    {
        const auto row = FAILURES.find(ascq);
        if (row != FAILURES.end())
        {
            snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s", row->second);
        }
        else if (ascq >= 0x10 && ascq <= 0x6F)
        {
            // For 0x10 to 0x6F the high nibble names the part and the low nibble the reason.
            // Example: 0x32 gives PARTS[3] and REASONS[2], "Data Channel Impending Failure - Data
            // Error Rate Too High". The range test keeps the first index within 1 to 6.
            const char* part = PARTS[ascq >> 4];
            const unsigned reason = ascq & 0x0F;
            // REASONS ends at index 0x0D, so low nibbles 0x0E and 0x0F must not be looked up; the
            // part is still named along with the raw qualifier.
            if (reason <= 0x0D)
            {
                snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s - %s", part, REASONS[reason]);
            }
            else
            {
                snprintf(reasonString, SMART_TRIP_REASON_LENGTH, "%s - unknown ascq %u", part, ascq);
            }
        }
    }
    *reasonStringLength = static_cast<uint8_t>(safe_strnlen(reasonString, SMART_TRIP_REASON_LENGTH));
}

namespace
{
void sense_Trip(smartTripInfo* tripInfo, uint8_t asc, uint8_t ascq)
{
    if (tripInfo == nullptr)
    {
        return;
    }
    tripInfo->tripDataValid = true;
    tripInfo->additionalInformationType = SMART_TRIP_INFO_TYPE_SCSI;
    tripInfo->additionalInformation.scsiSenseCode.asc = asc;
    tripInfo->additionalInformation.scsiSenseCode.ascq = ascq;
    translate_SCSI_SMART_Sense_To_String(asc, ascq, tripInfo->reasonString, &tripInfo->reasonStringLength);
}
} // namespace

// Also serves ATA drives as the last resort of ata_SMART_Check, so the drive type is deliberately
// not tested here. The call can take up to about a second because of the waits before the sense
// poll.
opStatus scsi_SMART_Check(tDevice* device, smartTripInfo* tripInfo)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->verbosityLevel >= 2)
    {
        printf("Starting SCSI SMART Check\n");
    }
    informationalExceptionsControl control{};
    informationalExceptionsLog log{};
    const opStatus modeStatus = get_SCSI_Informational_Exceptions_Info(device, MPC_CURRENT_VALUES, &control, &log);
    // A valid log page settles the matter without touching the mode page. Sense code 0x5D is a
    // failure, 0x0B a warning, and anything else counts as healthy.
    if (log.isValid)
    {
        if (log.additionalSenseCode == 0x5D)
        {
            sense_Trip(tripInfo, log.additionalSenseCode, log.additionalSenseCodeQualifier);
            return STATUS_FAILURE;
        }
        if (log.additionalSenseCode == 0x0B)
        {
            sense_Trip(tripInfo, log.additionalSenseCode, log.additionalSenseCodeQualifier);
            return STATUS_IN_PROGRESS;
        }
        return STATUS_SUCCESS;
    }
    bool usable = false;
    bool restore = false;
    if (modeStatus == STATUS_SUCCESS && control.isValid)
    {
        // MRIE 0 means that reporting is off, and values above 6 are not handled, so there is no
        // verdict to fetch.
        if (control.mrie == 0 || control.mrie > 6)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // MRIE 6 makes the drive report only when asked, which is what the poll below needs. If it
        // is already set with a short interval and no report limit, the settings stay untouched
        // and one interval is waited out. The timer counts units of 100 ms, so 10 waits 1000 ms.
        if (control.mrie == 6 && control.intervalTimer >= 1 && control.intervalTimer <= 10 && control.reportCount == 0)
        {
            sleep_Milliseconds(control.intervalTimer * 100);
            usable = true;
        }
        else
        {
            // Working on a copy keeps the fields that don't matter here, such as perf and dexcpt,
            // as the drive reported them. The change is sent with save false, so the saved page
            // stays intact and can serve as the source when the change is undone.
            informationalExceptionsControl temporary = control;
            temporary.mrie = 6;
            temporary.intervalTimer = 1;
            temporary.reportCount = 0;
            temporary.ewasc = true;
            temporary.ps = false;
            set_SCSI_Informational_Exceptions_Info(device, false, &temporary);
            restore = true;
            // The wait matches the interval of 1 just requested, giving the drive time to post a
            // condition before it is polled.
            sleep_Milliseconds(100);
            usable = true;
        }
    }
    opStatus result = STATUS_UNKNOWN;
    {
        tAlignedBuffer sense = make_Zeroed_Aligned_Buffer(SPC3_SENSE_LEN, device->os_info.minimumAlignment);
        uint8_t senseKey = 0;
        uint8_t asc = 0;
        uint8_t ascq = 0;
        uint8_t fru = 0;
        if (sense)
        {
            scsi_Request_Sense_Cmd(device, false, sense.get(), SPC3_SENSE_LEN);
            get_Sense_Key_ASC_ASCQ_FRU(sense.get(), SPC3_SENSE_LEN, &senseKey, &asc, &ascq, &fru);
        }
        if (asc == 0x5D)
        {
            sense_Trip(tripInfo, asc, ascq);
            result = STATUS_FAILURE;
        }
        else if (asc == 0x0B)
        {
            result = STATUS_IN_PROGRESS;
        }
        else
        {
            // A neutral sense code means healthy only if the drive was set up to report on
            // request. Without a readable mode page, silence proves nothing, so the result stays
            // unknown.
            result = usable ? STATUS_SUCCESS : STATUS_UNKNOWN;
        }
    }
    if (restore)
    {
        informationalExceptionsControl saved{};
        // The temporary settings are undone from the saved page. Saving is tried first, and if the
        // drive rejects that, the values are written as current only. The outcome does not alter
        // the health result already found.
        if (get_SCSI_Informational_Exceptions_Info(device, MPC_SAVED_VALUES, &saved, nullptr) == STATUS_SUCCESS &&
            saved.isValid &&
            set_SCSI_Informational_Exceptions_Info(device, true, &saved) != STATUS_SUCCESS)
        {
            set_SCSI_Informational_Exceptions_Info(device, false, &saved);
        }
    }
    return result;
}
