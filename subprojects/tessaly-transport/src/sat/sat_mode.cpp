// MODE SENSE and MODE SELECT for an ATA drive: the mode parameter header and
// block descriptor, the mode pages built from IDENTIFY data and the Power
// Conditions log, and the pages a host may change, applied by SET FEATURES,
// EPC timers or the standby timer.
#include "sat_pages.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "ata_power_cmds.h"
#include "byte_order.h"
#include "scsi_mode_header.h"
#include "scsi_target_pages.h"

namespace sat
{
namespace
{
// Page control: 0 current, 1 changeable, 2 default, 3 saved values.
constexpr uint8_t PC_CHANGEABLE = 1;
constexpr uint8_t PC_DEFAULT = 2;
// Page code 3Fh asks for every page: subpage 00h those without subpages,
// FFh all of them.
constexpr uint8_t ALL_PAGES = 0x3F;
constexpr uint8_t ALL_SUBPAGES = 0xFF;

using Page = std::vector<uint8_t>;

// ---- Mode pages -----------------------------------------------------------

Page read_Write_Error_Recovery(tDevice*, uint8_t pc)
{
    // In every builder the changeable form is a mask of the bits a host may alter. Here it stays
    // zero past the page header, so nothing on this page can be changed.
    Page page(12, 0);
    page[0] = 0x01;
    page[1] = 0x0A;
    page[2] = pc == PC_CHANGEABLE ? 0x00 : 0x80;
    return page;
}

// The changeable mask comes from the supported bits in word 82, the other forms from the enabled
// bits in word 85. Byte 2 bit 2 is the write cache (WCE), byte 12 bit 5 disables read-ahead (DRA).
Page caching(tDevice* device, uint8_t pc)
{
    Page page(20, 0);
    page[0] = 0x08;
    page[1] = 0x12;
    if (pc == PC_CHANGEABLE)
    {
        const bool valid82 = word_Valid(device, 82);
        page[2] = valid82 && word_Bit(device, 82, 5) ? 0x04 : 0x00;
        page[12] = valid82 && word_Bit(device, 82, 6) ? 0x20 : 0x00;
        return page;
    }
    // The buffer is only there for the command to fill; the page is built from the device record
    // through word_Bit, not from these bytes.
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
    if (identify)
    {
        // A failed refresh leaves the record's copy to answer from.
        (void)ata_Identify(device, identify.get(), 512);
    }
    const bool valid85 = word_Valid(device, 85);
    page[2] = valid85 && word_Bit(device, 85, 5) ? 0x04 : 0x00;
    // DRA has the opposite sense to the IDENTIFY bit: look-ahead enabled gives 00h, disabled or
    // unknown gives 20h.
    page[12] = valid85 && word_Bit(device, 85, 6) ? 0x00 : 0x20;
    return page;
}

// With EPC, every condition's enable flag and timer come from the Power Conditions log; without
// it, only the standby condition is shown, and only when the drive has a standby timer. If the log
// cannot be read, the page still goes out with its flags and timers at zero.
Page power_Condition(tDevice* device, uint8_t pc)
{
    Page page(40, 0);
    page[0] = 0x1A;
    page[1] = 0x26;
    if (epc_Supported(device))
    {
        tAlignedBuffer log;
        if (read_Gpl_Log(device, ATA_LOG_POWER_CONDITIONS, 0, log, POWER_CONDITIONS_LOG_BYTES / 512) == STATUS_SUCCESS)
        {
            const std::span<const uint8_t> bytes{log.get(), POWER_CONDITIONS_LOG_BYTES};
            // Both tables are indexed by page control, so their order must follow current,
            // changeable, default, saved. Current values, for example, use flag bit 2 and the
            // timer at offset 12, the same pair select_Epc_Timers compares against. Offset 0 for
            // changeable is a placeholder, as that form takes the mask branch below.
            static constexpr std::array<uint8_t, 4> flagBits{2, 5, 4, 3};      // by PC
            static constexpr std::array<uint8_t, 4> timerOffsets{12, 0, 4, 8};  // by PC
            for (const tPowerCondition& condition : power_Conditions())
            {
                const bool flag = ((bytes[condition.logOffset + 1] >> flagBits[pc]) & 1U) != 0;
                if (flag)
                {
                    page[condition.modeByte] |= static_cast<uint8_t>(1U << condition.modeBit);
                }
                uint32_t timer = 0;
                if (pc == PC_CHANGEABLE)
                {
                    // The mask covers the whole timer or none of it, following the condition's
                    // changeable flag.
                    timer = flag ? 0xFFFFFFFF : 0;
                }
                else
                {
                    timer = le32_At(bytes, condition.logOffset + timerOffsets[pc]);
                }
                put_Be(page, condition.timerOffset, timer, 4);
            }
        }
    }
    else if (word_Valid(device, 49) && word_Bit(device, 49, 13))
    {
        page[3] |= 0x01;
        put_Be(page, 8, 0xFFFFFFFF, 4);
    }
    if (pc != PC_CHANGEABLE)
    {
        // The same value select_Power_Conditions insists on: 54h is 01b in each of the top three
        // two-bit fields and 00b in the lowest. A host that sends back a page it has read
        // therefore passes that check.
        page[39] = 0x54;
    }
    return page;
}

Page ata_Power_Condition(tDevice* device, uint8_t pc)
{
    // This page uses the subpage format: 5Ah is page 1Ah with the SPF bit (40h), byte 1 is the
    // subpage, and bytes 2-3 hold the length, 16 - 4 = 12 (0Ch). select_Ata_Power_Condition
    // expects the same layout.
    Page page(16, 0);
    page[0] = 0x5A;
    page[1] = 0xF1;
    page[3] = 0x0C;
    if (pc == PC_CHANGEABLE)
    {
        if (apm_Supported(device))
        {
            // Byte 5 bit 0 says whether APM is on and byte 6 is its level; on a drive with APM
            // both may be changed.
            page[5] = 0x01;
            page[6] = 0xFF;
        }
    }
    else if (word_Valid(device, 86) && word_Bit(device, 86, 3))
    {
        page[5] = 0x01;
        // The low byte of word 91 is the current APM level. With APM off, both bytes stay zero.
        page[6] = static_cast<uint8_t>(word(device, 91));
    }
    return page;
}

Page control(tDevice* device, uint8_t pc)
{
    constexpr uint8_t D_SENSE = 0x04;
    Page page(12, 0);
    page[0] = 0x0A;
    page[1] = 0x0A;
    if (pc == PC_CHANGEABLE)
    {
        page[2] = D_SENSE;
        return page;
    }
    // The default form leaves the bit clear whatever the present sense format is, since the flag
    // in the device record is a current setting.
    if (pc != PC_DEFAULT && device->drive_info.softSATFlags.senseDataDescriptorFormat)
    {
        page[2] = D_SENSE;
    }
    page[3] = 0x12;   // queue algorithm modifier 1, QERR 01b
    put_Be(page, 8, 0xFFFF, 2);   // busy timeout: unlimited
    uint16_t minutes = 0;
    // The time is given only if the drive supports self-tests, SMART is enabled and the duration
    // can be had; otherwise the field stays 0.
    if (word_Valid_14(device, 84) && word_Bit(device, 84, 1) && word_Valid_14(device, 87) &&
        word_Bit(device, 87, 1) && smart_Enabled(device) && extended_Self_Test_Minutes(device, &minutes))
    {
        // Seconds; a time past the field's reach shows as FFFFh.
        put_Be(page, 10, std::min<uint32_t>(minutes * 60U, 0xFFFF), 2);
    }
    return page;
}

Page informational_Exceptions_Control(tDevice*, uint8_t pc)
{
    Page page(12, 0);
    page[0] = 0x1C;
    page[1] = 0x0A;
    if (pc != PC_CHANGEABLE)
    {
        page[3] = 0x06;
    }
    return page;
}

// Gives rows without a condition a real function to point to, so requested_Pages can call the
// pointer without a null test.
bool always(const tDevice*)
{
    return true;
}

// One row per page: how it is named, whether this drive has it, and how it is built. MODE SENSE
// and mode_Page_Answered both work from these rows, so a page added to the table is seen by both.
struct tModePage
{
    uint8_t code;
    uint8_t subpage;
    // Asked on each request, so an answer may change when the device record does.
    bool (*answered)(const tDevice*);
    // Takes the page control and returns the whole page, its own header included.
    Page (*build)(tDevice*, uint8_t pc);
};

// In ascending page and subpage order, the order of an all-pages reply.
constexpr tModePage modePages[] = {
    {0x01, 0x00, always, read_Write_Error_Recovery},
    {0x08, 0x00, always, caching},
    {0x0A, 0x00, always, control},
    {0x1A, 0x00, always, power_Condition},
    {0x1A, 0xF1, apm_Supported, ata_Power_Condition},
    {0x1C, 0x00, smart_Supported, informational_Exceptions_Control},
};

// The pages a request names: one page, or every page for 3Fh; none when the
// drive has no such page.
std::vector<const tModePage*> requested_Pages(const tDevice* device, uint8_t code, uint8_t subpage)
{
    std::vector<const tModePage*> pages;
    for (const tModePage& row : modePages)
    {
        // On a drive with both APM and SMART, 3Fh with subpage 00h names five rows and with FFh
        // all six; 3Fh with another subpage names none. A single page needs an exact match of both
        // codes, so 1Ah with FFh finds nothing.
        const bool named = code == ALL_PAGES ? subpage == ALL_SUBPAGES || (subpage == 0 && row.subpage == 0)
                                             : row.code == code && row.subpage == subpage;
        if (named && row.answered(device))
        {
            pages.push_back(&row);
        }
    }
    return pages;
}

// The number of logical blocks, which the block descriptor carries: 0 (none
// said) for a drive whose capacity is not known.
uint64_t block_Count(const tDevice* device)
{
    // The record holds the highest address, and addresses start at 0, hence the added one.
    return capacity_Unknown(device) ? 0 : device->drive_info.deviceMaxLBA + 1;
}

// ---- Select helpers -------------------------------------------------------

// PARAMETER LIST LENGTH ERROR: the list ends before what it declares.
opStatus list_Too_Short(ScsiIoCtx* ctx)
{
    set_Sense(ctx, SENSE_KEY_ILLEGAL_REQUEST, 0x1A, 0x00);
    return STATUS_NOT_SUPPORTED;
}

// After SET FEATURES the record's IDENTIFY copy is read again, so pages built
// from it show the drive's new settings (a failed read keeps the old copy).
opStatus set_Features_Result(ScsiIoCtx* ctx, bool failed)
{
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(512, ctx->device->os_info.minimumAlignment);
    if (identify)
    {
        // IDENTIFY would overwrite the registers SET FEATURES returned, so they are saved and put
        // back; lastCommandRTFRs goes on describing the command that did the work.
        const ataReturnTFRs registers = ctx->device->drive_info.lastCommandRTFRs;
        (void)ata_Identify(ctx->device, identify.get(), 512);
        ctx->device->drive_info.lastCommandRTFRs = registers;
    }
    // Tested after the refresh, because one of two caching commands may have taken effect although
    // the other failed. The sense is also set last, once no more commands follow.
    if (failed)
    {
        set_Sense(ctx, SENSE_KEY_ABORTED_COMMAND, 0x44, 0x71);
        return STATUS_FAILURE;
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

// Every byte is checked before the first command goes out, so a refused page changes nothing. p is
// where the page starts in the list; the caller has made sure that all 20 bytes are there. Error
// pointers are offsets from the start of the list, not of the page.
opStatus select_Caching(tDevice* device, ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t p)
{
    if ((list[p + 2] & ~0x04U) != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 2), highest_Bit(list[p + 2] & 0xFB));
    }
    if (const int bad = first_Set_Byte(list, p + 3, p + 11); bad >= 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(bad), highest_Bit(list[static_cast<size_t>(bad)]));
    }
    if ((list[p + 12] & ~0x20U) != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 12), highest_Bit(list[p + 12] & 0xDF));
    }
    if (const int bad = first_Set_Byte(list, p + 13, p + 19); bad >= 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(bad), highest_Bit(list[static_cast<size_t>(bad)]));
    }
    // WCE picks enable (02h) or disable (82h) write cache. DRA is inverted: set means disable
    // look-ahead (55h), clear means enable it (AAh).
    const bool wce = (list[p + 2] & 0x04) != 0;
    const bool dra = (list[p + 12] & 0x20) != 0;
    // Both are sent even when the first fails.
    const bool cacheFailed = ata_Set_Features(device, wce ? 0x02 : 0x82, 0, 0, 0, 0) != STATUS_SUCCESS;
    const bool lookAheadFailed = ata_Set_Features(device, dra ? 0x55 : 0xAA, 0, 0, 0, 0) != STATUS_SUCCESS;
    return set_Features_Result(ctx, cacheFailed || lookAheadFailed);
}

opStatus select_Ata_Power_Condition(tDevice* device, ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t p)
{
    // Must stay the first check: the caller proves the whole page is present only when the length
    // is 0Ch, and only bytes 2-3 are sure to exist before this test.
    if (be16_At(list, p + 2) != 0x000C)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 2), 7);
    }
    if (list[p + 4] != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 4), highest_Bit(list[p + 4]));
    }
    if (list[p + 5] > 1)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 5), highest_Bit(list[p + 5]));
    }
    if (const int bad = first_Set_Byte(list, p + 7, p + 15); bad >= 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(bad), highest_Bit(list[static_cast<size_t>(bad)]));
    }
    // With the APM bit clear, the page asks for no change: no command is sent and the level in
    // byte 6 is not looked at.
    if ((list[p + 5] & 0x01) == 0)
    {
        no_Sense(ctx);
        return STATUS_SUCCESS;
    }
    const uint8_t level = list[p + 6];
    const opStatus status =
        level != 0 ? ata_Set_Features(device, 0x05, level, 0, 0, 0) : ata_Set_Features(device, 0x85, 0, 0, 0, 0);
    return set_Features_Result(ctx, status != STATUS_SUCCESS);
}

// The ATA standby timer count for a timer of t x 100 ms (t > 0).
uint8_t standby_Count(uint32_t t)
{
    // Counts 1-240 are steps of 5 s, which is 50 units, rounded up: t = 50 gives 1, t = 51 gives 2
    // and t = 12000 (20 minutes) gives 240. A t of 0 would wrap in the subtraction, so the caller
    // deals with it first.
    if (t <= 12000)
    {
        return static_cast<uint8_t>((t - 1) / 50 + 1);
    }
    // Two counts have fixed times: FCh is 21 minutes (12600 units) and FFh is 21 minutes 15
    // seconds (12750).
    if (t <= 12600)
    {
        return 0xFC;
    }
    if (t <= 12750)
    {
        return 0xFF;
    }
    // Between the fixed times and 30 minutes the timer goes up to 30 minutes, count F1h.
    if (t < 18000)
    {
        return 0xF1;
    }
    if (t <= 198000)
    {
        // Counts 241-251 are steps of 30 minutes (18000 units), rounded down here: 18000 and 35999
        // both give 241, and 198000 (5.5 hours) gives 251. Anything longer uses FDh, the period
        // the drive itself defines.
        return static_cast<uint8_t>(240 + t / 18000);
    }
    return 0xFD;
}

opStatus power_Condition_Failed(ScsiIoCtx* ctx, opStatus status)
{
    set_Sense(ctx, SENSE_KEY_ABORTED_COMMAND, 0x2C, 0x00);
    return status;
}

// Works in two passes. The first compares the page with the log and refuses it if a condition that
// differs is not changeable; the second sends one command for each difference. A refusal in the
// first pass thus leaves all timers as they were. The caller has already checked the page's length
// and reserved fields.
opStatus select_Epc_Timers(tDevice* device, ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t p)
{
    tAlignedBuffer log;
    const opStatus read = read_Gpl_Log(device, ATA_LOG_POWER_CONDITIONS, 0, log, POWER_CONDITIONS_LOG_BYTES / 512);
    if (read == STATUS_MEMORY_FAILURE)
    {
        return read;
    }
    if (read != STATUS_SUCCESS)
    {
        // The settings could not be read, so nothing was changed: a failure.
        return power_Condition_Failed(ctx, STATUS_FAILURE);
    }
    const std::span<const uint8_t> bytes{log.get(), POWER_CONDITIONS_LOG_BYTES};
    struct tChange
    {
        const tPowerCondition* condition;
        bool enable;
        uint32_t timer;
    };
    std::vector<tChange> changes;
    for (const tPowerCondition& condition : power_Conditions())
    {
        const uint8_t flags = bytes[condition.logOffset + 1];
        const bool enable = ((list[p + condition.modeByte] >> condition.modeBit) & 1U) != 0;
        const uint32_t timer = static_cast<uint32_t>(be32_At(list, p + condition.timerOffset));
        const bool currentlyEnabled = (flags & 0x04) != 0;
        // A condition that stays disabled counts as unchanged even if its timer differs. One that
        // stays enabled must also match the current timer, at offset 12 of its log entry.
        const bool unchanged = enable ? currentlyEnabled && timer == le32_At(bytes, condition.logOffset + 12)
                                      : !currentlyEnabled;
        if (unchanged)
        {
            continue;
        }
        // Bit 5 is the changeable flag. It is tested only for conditions that differ, so a host
        // may send back a fixed condition with its present values.
        if ((flags & 0x20) == 0)
        {
            return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + condition.timerOffset), 7);
        }
        changes.push_back({&condition, enable, timer});
    }
    bool rounded = false;
    opStatus last = STATUS_SUCCESS;
    bool failed = false;
    for (const tChange& change : changes)
    {
        const uint16_t offset = change.condition->logOffset;
        // The entry's own limits, in the same 100 ms units as the timer. A maximum of 0 is taken
        // as no upper limit.
        const uint32_t minimum = le32_At(bytes, offset + 20);
        const uint32_t maximum = le32_At(bytes, offset + 24);
        uint32_t t = change.timer;
        if (t < minimum)
        {
            t = minimum;
            rounded = true;
        }
        if (maximum != 0 && t > maximum)
        {
            t = maximum;
            rounded = true;
        }
        t = std::max<uint32_t>(t, 1);
        uint16_t value = 0;
        bool minutes = false;
        // The command carries a 16-bit timer, in units of 100 ms or of minutes. Up to 65535 the
        // value is sent as it is, with no loss.
        if (t <= 0xFFFF)
        {
            value = static_cast<uint16_t>(t);
        }
        else
        {
            minutes = true;
            if (t <= 0xFFFFU * 600U)
            {
                // One minute is 600 units. For example, t = 65536 becomes 109 minutes with 136
                // units left over, so it is marked as rounded.
                value = static_cast<uint16_t>(t / 600);
                rounded = rounded || t % 600 != 0;
            }
            else
            {
                // Past 65535 minutes the field is full, so the longest time it can hold is used.
                value = 0xFFFF;
                rounded = true;
            }
        }
        last = ata_EPC_Set_Power_Condition_Timer(device, change.condition->identifier, value, minutes, change.enable,
                                                 false);
        // A failure does not end the loop; the remaining changes are still sent.
        failed = failed || last != STATUS_SUCCESS;
    }
    if (failed)
    {
        // last holds the status of the final command only. If that one succeeded after an earlier
        // failure, a plain failure is returned instead of its success.
        return power_Condition_Failed(ctx, last != STATUS_SUCCESS ? last : STATUS_FAILURE);
    }
    if (rounded)
    {
        // The timers were set, though not exactly as asked: the sense reports a rounded parameter
        // while the status stays success.
        set_Sense(ctx, SENSE_KEY_RECOVERED_ERROR, 0x37, 0x00);
        return STATUS_SUCCESS;
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

// Checks the page field by field, then hands it to the EPC timers or to the single ATA standby
// timer. Nothing is sent to the drive before the checks shared by both are done.
opStatus select_Power_Conditions(tDevice* device, ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t p,
                                 uint16_t pageLength)
{
    // Must come first: for other lengths the caller has not checked that the page's 40 bytes are
    // in the list, and the code below reads up to byte 39.
    if (pageLength != 0x26)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 1), 7);
    }
    if ((list[p + 2] & 0xC0) != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 2), 7);
    }
    const bool epc = epc_Supported(device);
    // Bit 0 of byte 2 is let through only with EPC; without it, all six low bits must be zero.
    const uint8_t byte2Mask = epc ? 0x3E : 0x3F;
    if ((list[p + 2] & byte2Mask) != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 2), highest_Bit(list[p + 2] & byte2Mask));
    }
    if ((list[p + 3] & 0xF0) != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 3), highest_Bit(list[p + 3] & 0xF0));
    }
    if (!epc)
    {
        // Without EPC only bit 0 of byte 3, the standby condition, may be set. Going from bit 3
        // down makes the error name the highest bit at fault.
        for (const uint8_t bit : {3, 2, 1})
        {
            if ((list[p + 3] & (1U << bit)) != 0)
            {
                return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 3), bit);
            }
        }
    }
    if (const int bad = first_Set_Byte(list, p + 24, p + 38); bad >= 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(bad), highest_Bit(list[static_cast<size_t>(bad)]));
    }
    const uint8_t ccf = list[p + 39];
    const auto ccfField = static_cast<uint16_t>(p + 39);
    // The top three two-bit fields must each be 01b and the lowest 00b, which leaves 54h as the
    // one accepted value. Each field has its own test so that the error points at its upper bit.
    if ((ccf & 0xC0) != 0x40)
    {
        return invalid_Parameter_Field(ctx, ccfField, 7);
    }
    if ((ccf & 0x30) != 0x10)
    {
        return invalid_Parameter_Field(ctx, ccfField, 5);
    }
    if ((ccf & 0x0C) != 0x04)
    {
        return invalid_Parameter_Field(ctx, ccfField, 3);
    }
    if ((ccf & 0x03) != 0)
    {
        return invalid_Parameter_Field(ctx, ccfField, highest_Bit(ccf & 0x03));
    }
    if (epc)
    {
        return select_Epc_Timers(device, ctx, list, p);
    }
    if (!word_Valid(device, 49) || !word_Bit(device, 49, 13))
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 3), 0);
    }
    const uint32_t t = static_cast<uint32_t>(be32_At(list, p + 8));
    // A timer of 0 means standby now, which also keeps 0 away from standby_Count. Other values are
    // turned into a count: 6000 (10 minutes) becomes 120.
    const opStatus status = t == 0 ? ata_Standby_Immediate(device) : ata_Standby(device, standby_Count(t));
    if (status != STATUS_SUCCESS)
    {
        return power_Condition_Failed(ctx, status);
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}

opStatus select_Control(ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t p, uint16_t pageLength)
{
    if (pageLength != 0x0A)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 1), 7);
    }
    if ((list[p + 2] & 0xFB) != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 2), highest_Bit(list[p + 2] & 0xFB));
    }
    // The control page is not applied.
    return invalid_Parameter_Field(ctx, static_cast<uint16_t>(p + 3), 7);
}

} // namespace

bool mode_Page_Answered(const tDevice* device, uint8_t code, uint8_t subpage)
{
    // 3Fh is a request for many pages and not a page itself, so it is refused here although
    // requested_Pages accepts it.
    return code != ALL_PAGES && !requested_Pages(device, code, subpage).empty();
}

opStatus translate_Mode_Sense(tDevice* device, ScsiIoCtx* ctx)
{
    tModeSense request{};
    opStatus refusal = STATUS_SUCCESS;
    if (!parse_Mode_Sense(ctx, &request, &refusal))
    {
        return refusal;
    }
    const std::vector<const tModePage*> requested = requested_Pages(device, request.pageCode, request.subpage);
    // No row matched: the sense points at byte 2 bit 5, the top bit of the six-bit page code.
    if (requested.empty())
    {
        return invalid_Cdb_Field(ctx, 2, 5);
    }
    // Room for the header and block descriptor is set aside as zeros, and the pages are appended
    // behind it.
    Page reply(request.headerLength + request.descriptorLength, 0);
    for (const tModePage* row : requested)
    {
        const Page page = row->build(device, request.pageControl);
        reply.insert(reply.end(), page.begin(), page.end());
    }
    // Filled in last, when the reply has its full size.
    put_Mode_Header(reply, request, block_Count(device), device->drive_info.deviceBlockSize);
    copy_To_Host(ctx, reply, request.allocation);
    return STATUS_SUCCESS;
}

// Checks from the outside in: CDB, buffer, header, block descriptor, then the page. Each step
// proves that the bytes the next one reads are present. The select function for the page then
// checks its contents and sends any commands.
opStatus translate_Mode_Select(tDevice* device, ScsiIoCtx* ctx)
{
    const bool ten = ctx->cdb[0] == 0x55;
    const uint8_t flags = ctx->cdb[1];
    // Bit 0 asks for the page to be saved, which is refused; bit 4, the page format bit, must be
    // set.
    if ((flags & 0x01) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, 0);
    }
    if ((flags & 0x10) == 0)
    {
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    const uint8_t lastReserved = ten ? 6 : 3;
    for (uint16_t index = 2; index <= lastReserved; ++index)
    {
        if (ctx->cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    const uint16_t lengthField = ten ? 7 : 4;
    const uint16_t listLength = ten ? be16_At({ctx->cdb, 16}, 7) : ctx->cdb[4];
    // A list length of 0 is valid and means there is nothing to change.
    if (listLength == 0)
    {
        no_Sense(ctx);
        return STATUS_SUCCESS;
    }
    // The list is read only within the bytes the caller really handed over.
    opStatus refusal = STATUS_SUCCESS;
    if (!buffer_Holds(ctx, listLength, lengthField, &refusal))
    {
        return refusal;
    }
    const std::span<const uint8_t> list{ctx->pdata, listLength};
    if (list.size() < (ten ? MODE_PARAMETER_HEADER_10_LEN : MODE_PARAMETER_HEADER_6_LEN))
    {
        return list_Too_Short(ctx);
    }
    tModeSelectHeader header{};
    if (!parse_Mode_Select_Header(ctx, list, ten, &header, &refusal))
    {
        return refusal;
    }
    const size_t headerLength = header.headerLength;
    const size_t descriptorLength = header.descriptorLength;
    if (headerLength + descriptorLength > list.size())
    {
        return list_Too_Short(ctx);
    }
    if (descriptorLength != 0)
    {
        // A long-LBA descriptor takes 16 bytes, a short one 8. A length too small for one is
        // reported at the header's descriptor length field, byte 6 or byte 3.
        const size_t oneDescriptor = header.longLba ? 16 : 8;
        if (descriptorLength < oneDescriptor)
        {
            return invalid_Parameter_Field(ctx, static_cast<uint16_t>(ten ? 6 : 3), 7);
        }
        const uint64_t blocks = block_Count(device);
        // The block count and block size the drive has now are passed in for the descriptor to be
        // checked against.
        refusal = check_Block_Descriptor(ctx, list, headerLength, header.longLba, blocks, blocks,
                                         device->drive_info.deviceBlockSize);
        if (refusal != STATUS_SUCCESS)
        {
            return refusal;
        }
    }
    const size_t p = headerLength + descriptorLength;
    if (p == list.size())
    {
        no_Sense(ctx);
        return STATUS_SUCCESS;   // no page: the header alone was valid
    }
    // Two bytes are needed to read the page code and length; the subpage format needs four, tested
    // once its SPF bit is known.
    if (p + 2 > list.size())
    {
        return list_Too_Short(ctx);
    }
    const bool spf = (list[p] & 0x40) != 0;
    if (spf && p + 4 > list.size())
    {
        return list_Too_Short(ctx);
    }
    const uint8_t code = list[p] & 0x3F;
    const uint8_t subpage = spf ? list[p + 1] : 0;
    const uint16_t pageLength = spf ? be16_At(list, p + 2) : list[p + 1];
    // Where the page ends by its own account: header plus declared length. A caching page at p = 4
    // ends at 4 + 2 + 18 = 24.
    const size_t pageEnd = p + (spf ? 4U : 2U) + pageLength;
    // Loses nothing: the offsets passed lie inside a list whose length is itself a 16-bit value.
    const auto at = [](size_t index) { return static_cast<uint16_t>(index); };
    switch (code)
    {
    case 0x0A:
    case 0x08:
        if (subpage != 0)
        {
            return invalid_Parameter_Field(ctx, at(p + 1), 7);
        }
        // The length is judged before the bounds, so a wrong length is an invalid field, while a
        // right one that runs past the list is a list length error.
        if (pageLength != (code == 0x08 ? 0x12 : 0x0A))
        {
            return invalid_Parameter_Field(ctx, at(p + 1), 7);
        }
        if (pageEnd > list.size())
        {
            return list_Too_Short(ctx);
        }
        return code == 0x08 ? select_Caching(device, ctx, list, p) : select_Control(ctx, list, p, pageLength);
    case 0x1A:
        if (subpage == 0x00)
        {
            // The bounds are tested only for the correct length. Any other length goes on to the
            // select function, which refuses it as an invalid field before reading further into
            // the page.
            if (pageLength == 0x26 && pageEnd > list.size())
            {
                return list_Too_Short(ctx);
            }
            return select_Power_Conditions(device, ctx, list, p, pageLength);
        }
        // On a drive without APM the subpage is refused here, in line with MODE SENSE, which does
        // not offer it either.
        if (subpage == 0xF1 && apm_Supported(device))
        {
            if (pageLength == 0x0C && pageEnd > list.size())
            {
                return list_Too_Short(ctx);
            }
            return select_Ata_Power_Condition(device, ctx, list, p);
        }
        return invalid_Parameter_Field(ctx, at(p + 1), 7);
    default:
        return invalid_Parameter_Field(ctx, at(p), 5);
    }
}
} // namespace sat
