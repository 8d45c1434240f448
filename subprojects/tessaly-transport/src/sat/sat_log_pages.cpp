// LOG SENSE and LOG SELECT for an ATA drive: the CDB checks, which pages the
// drive can answer, and one builder per log page from the Device Statistics
// log, the self-test logs, SMART and the SCT status.
#include "sat_pages.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "ata_cmds.h"
#include "ata_log_addresses.h"
#include "ata_sct_codes.h"
#include "byte_order.h"

namespace sat
{
namespace
{

using Page = std::vector<uint8_t>;

// CDB bytes 5 and 6, high byte first: 00h 10h gives 16. Page builders take it as the lowest
// parameter code the host wants, so each one bounds it by the highest code it can build.
uint16_t parameter_Pointer(const ScsiIoCtx* ctx)
{
    return static_cast<uint16_t>(ctx->cdb[5] << 8 | ctx->cdb[6]);
}

// Byte 5, bit 7 is the top bit of the parameter pointer, so the sense names that field as the one
// in error.
opStatus invalid_Pointer(ScsiIoCtx* ctx)
{
    return invalid_Cdb_Field(ctx, 5, 7);
}

// For a page the drive claims to support but whose statistics are not valid at the moment. The
// sense points at the page code (byte 2, bit 5), because a page without parameters is refused
// rather than returned empty.
opStatus empty_Page(ScsiIoCtx* ctx)
{
    return invalid_Cdb_Field(ctx, 2, 5);
}

// A page of Device Statistics. A failed read sets the sense and the status.
bool read_Statistics(tDevice* device, ScsiIoCtx* ctx, uint16_t page, tAlignedBuffer& buffer, opStatus* status)
{
    // Only a plain success counts here, so a checksum warning fails the read too. A memory failure
    // is passed on as it is, since no returned register could explain it.
    const opStatus read = read_Gpl_Log(device, ATA_LOG_DEVICE_STATISTICS, page, buffer, 1);
    if (read == STATUS_SUCCESS)
    {
        return true;
    }
    *status = read == STATUS_MEMORY_FAILURE ? read : ata_Result(ctx, STATUS_FAILURE);
    return false;
}

// A statistic with its supported and valid bits both set, else false.
bool statistic(const tAlignedBuffer& page, size_t offset, uint64_t* value)
{
    // The caller's buffer must hold a full 512-byte statistics page.
    const uint64_t qword = le64_At({page.get(), 512}, offset);
    // Bit 63 says supported and bit 62 says valid. The flag byte is then masked off, so
    // C000000000000023h yields 23h. On false the caller's value is left untouched.
    if ((qword >> 62) != 3)
    {
        return false;
    }
    *value = qword & 0x00FFFFFFFFFFFFFFULL;
    return true;
}

// The length counts only the bytes after this 4-byte header, so a parameter takes length + 4 bytes
// and the caller moves its offset by that much.
void put_Parameter_Header(Page& page, size_t offset, uint16_t code, uint8_t control, uint8_t length)
{
    put_Be(page, offset, code, 2);
    page[offset + 2] = control;
    page[offset + 3] = length;
}

// Header with the page length of the bytes after byte 3, then the copy.
opStatus return_Page(ScsiIoCtx* ctx, Page& page, size_t used)
{
    // The used count includes the 4-byte page header and must be at least 4; with 12 bytes used
    // the page length is 8. It is set from the whole page, not from the allocation length in CDB
    // bytes 7 and 8, so a host with a short buffer still learns the full size.
    put_Be(page, 2, used - 4, 2);
    copy_To_Host(ctx, std::span<const uint8_t>(page).first(used), be16_At({ctx->cdb, 16}, 7));
    return STATUS_SUCCESS;
}

// Words 84 and 87 each carry this bit with their own validity mark, so either one is enough, but a
// word that is not valid counts for nothing.
bool self_Test_Supported(const tDevice* device)
{
    return (word_Valid_14(device, 84) && word_Bit(device, 84, 1)) ||
           (word_Valid_14(device, 87) && word_Bit(device, 87, 1));
}

// ---- Pages ----------------------------------------------------------------

opStatus supported_Log_Pages(tDevice* device, ScsiIoCtx* ctx)
{
    const softwareSATFlags& flags = device->drive_info.softSATFlags;
    // Subpage FFh asks for code and subpage pairs; otherwise each entry is a single code byte. The
    // add lambda hides the difference from the lines below.
    const bool subpages = ctx->cdb[3] == 0xFF;
    Page page(512, 0);
    size_t used = 4;
    const auto add = [&](uint8_t code, uint8_t subpage = 0x00) {
        page[used++] = code;
        if (subpages)
        {
            page[used++] = subpage;
        }
    };
    // Bit 6 marks the subpage format, which the header needs when its subpage byte is FFh.
    page[0] = subpages ? 0x40 : 0x00;
    page[1] = subpages ? 0xFF : 0x00;
    add(0x00);
    if (subpages)
    {
        add(0x00, 0xFF);
    }
    // Codes are added in ascending order, as SPC wants this list. Keep that order when adding a
    // page.
    if (flags.rotatingMediaStatisticsSupported || flags.generalErrorsStatisticsSupported)
    {
        add(0x03);
    }
    if (flags.temperatureStatisticsSupported)
    {
        add(0x0D);
    }
    if (flags.hostLogsSupported)
    {
        add(0x0F);
    }
    if (self_Test_Supported(device))
    {
        add(0x10);
    }
    if (flags.solidStateStatisticsSupported)
    {
        add(0x11);
    }
    if (flags.generalStatisticsSupported)
    {
        // Both pages are built from the same Device Statistics page (01h), so one flag decides for
        // the two.
        add(0x15);
        add(0x19);
    }
    if (smart_Supported(device))
    {
        add(0x2F);
    }
    return return_Page(ctx, page, used);
}

// Builds up to two parameters, 0004h and 0006h, from two Device Statistics pages. Each is left out
// when its flag or its valid bit is missing, so the page length varies.
opStatus read_Error_Counters(tDevice* device, ScsiIoCtx* ctx)
{
    const uint16_t pointer = parameter_Pointer(ctx);
    if (pointer > 6)
    {
        return invalid_Pointer(ctx);
    }
    const softwareSATFlags& flags = device->drive_info.softSATFlags;
    // Room for the header and both 8-byte parameters: 4 + 8 + 8.
    Page page(20, 0);
    page[0] = 0x03;
    size_t used = 4;
    opStatus status = STATUS_SUCCESS;
    tAlignedBuffer buffer;
    uint64_t value = 0;
    // A pointer of 5 or 6 starts past parameter 0004h, so the drive is not asked for that page at
    // all.
    if (pointer <= 4 && flags.rotatingMediaStatisticsSupported)
    {
        if (!read_Statistics(device, ctx, 0x03, buffer, &status))
        {
            return status;
        }
        if (statistic(buffer, 40, &value))
        {
            put_Parameter_Header(page, used, 0x0004, 0x02, 0x04);
            put_Be(page, used + 4, value & 0xFFFFFFFF, 4);
            used += 8;
        }
    }
    if (flags.generalErrorsStatisticsSupported)
    {
        if (!read_Statistics(device, ctx, 0x04, buffer, &status))
        {
            return status;
        }
        if (statistic(buffer, 8, &value))
        {
            put_Parameter_Header(page, used, 0x0006, 0x02, 0x04);
            put_Be(page, used + 4, value & 0xFFFFFFFF, 4);
            used += 8;
        }
    }
    if (used == 4)
    {
        // With a pointer of 5 or 6 the host asked for a start beyond which nothing exists, so the
        // pointer is at fault; with 0 to 4 the page itself has nothing to show.
        return pointer > 4 ? invalid_Pointer(ctx) : empty_Page(ctx);
    }
    return return_Page(ctx, page, used);
}

// A temperature byte as the page shows it: negative ones as 0.
uint8_t temperature(uint64_t value, bool* negative)
{
    // The low byte is a two's complement temperature: 23h is 35 degrees, while F6h is -10 and is
    // shown as 0.
    const auto celsius = static_cast<uint8_t>(value);
    *negative = (celsius & 0x80) != 0;
    return *negative ? 0 : celsius;
}

opStatus temperature_Page(tDevice* device, ScsiIoCtx* ctx)
{
    const uint16_t pointer = parameter_Pointer(ctx);
    if (pointer > 1)
    {
        return invalid_Pointer(ctx);
    }
    opStatus status = STATUS_SUCCESS;
    tAlignedBuffer buffer;
    if (!read_Statistics(device, ctx, 0x05, buffer, &status))
    {
        return status;
    }
    Page page(16, 0);
    page[0] = 0x0D;
    size_t used = 4;
    // Set once at least one reading is not negative. A negative reading still takes its place in
    // the page as 0, but a page holding nothing else is refused.
    bool counted = false;
    uint64_t value = 0;
    bool negative = false;
    if (pointer == 0 && statistic(buffer, 8, &value))
    {
        put_Parameter_Header(page, used, 0x0000, 0x03, 0x02);
        // The value goes in the second of the two data bytes; the first stays 0.
        page[used + 5] = temperature(value, &negative);
        counted = counted || !negative;
        used += 6;
    }
    // No pointer test is needed here: a pointer of 0 or 1 includes parameter 0001h.
    if (statistic(buffer, 88, &value))
    {
        put_Parameter_Header(page, used, 0x0001, 0x03, 0x02);
        page[used + 5] = temperature(value, &negative);
        counted = counted || !negative;
        used += 6;
    }
    if (!counted)
    {
        return invalid_Pointer(ctx);
    }
    return return_Page(ctx, page, used);
}

opStatus solid_State_Media(tDevice* device, ScsiIoCtx* ctx)
{
    if (parameter_Pointer(ctx) > 1)
    {
        return invalid_Pointer(ctx);
    }
    opStatus status = STATUS_SUCCESS;
    tAlignedBuffer buffer;
    if (!read_Statistics(device, ctx, 0x07, buffer, &status))
    {
        return status;
    }
    uint64_t value = 0;
    if (!statistic(buffer, 8, &value))
    {
        return empty_Page(ctx);
    }
    Page page(12, 0);
    page[0] = 0x11;
    put_Parameter_Header(page, 4, 0x0001, 0x03, 0x04);
    // The last of the parameter's four data bytes: header 4, parameter header 4, then offset 3.
    // The three before it stay 0.
    page[11] = static_cast<uint8_t>(value);
    return return_Page(ctx, page, page.size());
}

opStatus background_Scan_Results(tDevice* device, ScsiIoCtx* ctx)
{
    if (parameter_Pointer(ctx) != 0)
    {
        return invalid_Pointer(ctx);
    }
    opStatus status = STATUS_SUCCESS;
    tAlignedBuffer buffer;
    if (!read_Statistics(device, ctx, 0x01, buffer, &status))
    {
        return status;
    }
    // Hours become minutes in 64-bit arithmetic, so the product cannot wrap before it is capped:
    // 71,582,788 hours give 4,294,967,280 minutes and fit, one hour more reaches the cap of
    // FFFFFFFFh.
    uint64_t hours = 0;
    if (!statistic(buffer, 16, &hours))
    {
        return empty_Page(ctx);
    }
    Page page(20, 0);
    page[0] = 0x15;
    // The parameter has 12 data bytes, of which only the first four, the minutes, are filled. The
    // others stay 0.
    put_Parameter_Header(page, 4, 0x0000, 0x03, 0x0C);
    // Minutes that do not fit the field are shown as its largest value.
    put_Be(page, 8, std::min<uint64_t>((hours & 0xFFFFFFFF) * 60, 0xFFFFFFFF), 4);
    return return_Page(ctx, page, page.size());
}

opStatus general_Statistics(tDevice* device, ScsiIoCtx* ctx)
{
    if (parameter_Pointer(ctx) > 1)
    {
        return invalid_Pointer(ctx);
    }
    opStatus status = STATUS_SUCCESS;
    tAlignedBuffer buffer;
    if (!read_Statistics(device, ctx, 0x01, buffer, &status))
    {
        return status;
    }
    Page page(72, 0);
    page[0] = 0x19;
    put_Parameter_Header(page, 4, 0x0001, 0x03, 0x40);
    bool any = false;
    // Pairs of page offset and statistics offset. In order they are read commands, write commands,
    // sectors written and sectors read, which is not the order in which the drive's log holds
    // them.
    constexpr std::array<std::pair<size_t, size_t>, 4> fields{{{8, 48}, {16, 32}, {24, 24}, {32, 40}}};
    for (const auto& [field, offset] : fields)
    {
        uint64_t value = 0;
        if (statistic(buffer, offset, &value))
        {
            // Each field is 8 bytes wide but the value is 48 bits, so it goes into the last six
            // bytes and the first two stay 0.
            put_Be(page, field + 2, value & 0xFFFFFFFFFFFFULL, 6);
            any = true;
        }
    }
    // A single valid statistic is enough for the page; the ones that are not valid read as 0.
    if (!any)
    {
        return empty_Page(ctx);
    }
    return return_Page(ctx, page, page.size());
}

// Sends nothing to the drive: the 15 results come from the device record, where the parameter code
// is the index.
opStatus ata_Passthrough_Results(tDevice* device, ScsiIoCtx* ctx)
{
    const uint16_t pointer = parameter_Pointer(ctx);
    if (pointer > 14)
    {
        return invalid_Cdb(ctx, STATUS_NOT_SUPPORTED);
    }
    // Each parameter is a 4-byte header and a 14-byte descriptor. A pointer of 10 returns codes 10
    // to 14, or 4 + 5 * 18 = 94 bytes.
    Page page(4 + 15 * 18, 0);
    page[0] = 0x16;
    size_t used = 4;
    for (uint16_t code = pointer; code <= 14; ++code)
    {
        const ataReturnTFRs& r = device->drive_info.softSATFlags.ataPassthroughResults[code];
        // Extend is worked out from the registers, not from the command, so a 48-bit command whose
        // extended registers all came back as 0 is shown with extend clear.
        const bool extend = r.countExt != 0 || r.lbaLoExt != 0 || r.lbaMidExt != 0 || r.lbaHiExt != 0;
        put_Parameter_Header(page, used, code, 0x03, 0x0E);
        // The ATA Status Return sense descriptor: type 09h, additional length 0Ch, then the extend
        // bit and the registers, each extended one ahead of its low byte.
        const std::array<uint8_t, 14> descriptor{
            0x09,    0x0C, static_cast<uint8_t>(extend ? 0x01 : 0x00), r.error, extend ? r.countExt : uint8_t{0},
            r.count, extend ? r.lbaLoExt : uint8_t{0}, r.lbaLo, extend ? r.lbaMidExt : uint8_t{0}, r.lbaMid,
            extend ? r.lbaHiExt : uint8_t{0}, r.lbaHi, r.device, r.status};
        std::copy(descriptor.begin(), descriptor.end(), page.begin() + static_cast<ptrdiff_t>(used + 4));
        used += 18;
    }
    return return_Page(ctx, page, used);
}

opStatus informational_Exceptions(tDevice* device, ScsiIoCtx* ctx)
{
    if (ata_SMART_Return_Status(device) != STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_ABORTED);
    }
    const ataReturnTFRs& rtfrs = device->drive_info.lastCommandRTFRs;
    // SMART RETURN STATUS answers in the registers: F4h and 2Ch mean a threshold was exceeded.
    // This must be worked out before the SCT status is read below, because that is another command
    // and the record holds only the last one's registers.
    const bool exceeded = rtfrs.lbaMid == 0xF4 && rtfrs.lbaHi == 0x2C;
    Page page(11, 0);
    page[0] = 0x2F;
    put_Parameter_Header(page, 4, 0x0000, 0x03, 0x03);
    page[8] = exceeded ? 0x5D : 0x00;
    page[9] = exceeded ? 0x10 : 0x00;
    // FFh stands for an unknown temperature. It remains when SCT is not supported, the buffer
    // cannot be had, the log read fails or the drive reports 80h (no valid value); none of these
    // fails the page. A reading of 28h gives 40, and other negative ones give 0.
    page[10] = 0xFF;
    if (word_Valid(device, 206) && word_Bit(device, 206, 0))
    {
        tAlignedBuffer status = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
        // The temperature of an SCT status laid out in a defined format only:
        // a sector of any other version holds no temperature to show.
        if (status && ata_SMART_Read_Log(device, ATA_LOG_SCT_COMMAND_STATUS, status.get(), 512) == STATUS_SUCCESS &&
            sct_Status_Layout_Known(le16_At(std::span<const uint8_t>(status.get(), 512), 0)) && status[200] != 0x80)
        {
            page[10] = (status[200] & 0x80) != 0 ? 0 : status[200];
        }
    }
    return return_Page(ctx, page, page.size());
}

// ---- Self-test results ----------------------------------------------------

struct tSelfTestLog
{
    bool extended = false;
    // Number of the newest descriptor, counted from 1; 0 means that no self-test has been logged.
    uint32_t index = 0;
    // Holds the pages read so far, so each is fetched once however many descriptors it supplies.
    // Descriptor pointers point into these buffers and are good only while the log object lives. A
    // SMART log uses entry 0 alone.
    std::map<uint16_t, tAlignedBuffer> pages;   // extended log: page number -> 512 bytes
};

// A 4-byte header and 19 descriptors of 26 bytes end at byte 498 of the 512.
constexpr uint32_t EXTENDED_DESCRIPTORS_PER_PAGE = 19;
// A 2-byte header and 21 descriptors of 24 bytes end at byte 506, ahead of the index at byte 508.
constexpr uint32_t SMART_DESCRIPTORS = 21;

// The descriptor numbered n (1-based) inside its 512-byte page, or null when
// the log holds no such descriptor: every offset stays inside the page.
const uint8_t* self_Test_Descriptor(tDevice* device, tSelfTestLog& log, uint32_t n)
{
    if (!log.extended)
    {
        if (n < 1 || n > SMART_DESCRIPTORS)
        {
            return nullptr;
        }
        // Page 0 must already be in the map, or the lookup would insert an empty buffer.
        // self_Test_Results stores it before the first call.
        return log.pages[0].get() + 2 + 24 * (n - 1);
    }
    // Descriptor 20 is the first one of page 1, at offset 4. An n of 0 wraps to a huge page
    // number, which the next check turns into null.
    const uint32_t pageNumber = (n - 1) / EXTENDED_DESCRIPTORS_PER_PAGE;
    if (pageNumber > 0xFFFF)
    {
        return nullptr;
    }
    auto found = log.pages.find(static_cast<uint16_t>(pageNumber));
    if (found == log.pages.end())
    {
        tAlignedBuffer page;
        const opStatus read = read_Gpl_Log(device, ATA_LOG_EXTENDED_SMART_SELF_TEST, static_cast<uint16_t>(pageNumber), page, 1);
        if (read != STATUS_SUCCESS && read != STATUS_WARN_INVALID_CHECKSUM)
        {
            return nullptr;
        }
        found = log.pages.emplace(static_cast<uint16_t>(pageNumber), std::move(page)).first;
    }
    return found->second.get() + 4 + 26 * ((n - 1) % EXTENDED_DESCRIPTORS_PER_PAGE);
}

// Converts one ATA descriptor to the 16 data bytes of a SCSI self-test parameter. The data must
// arrive zeroed, as the sense bytes are written only for a failed or aborted test.
void self_Test_Parameter(const uint8_t* descriptor, bool extended, std::span<uint8_t> data)
{
    // Short and extended tests map to 1 and 2, their captive forms to 5 and 6. Other ATA
    // subcommands keep 0.
    uint8_t code = 0;
    switch (descriptor[0])
    {
    case 0x01:
        code = 1;
        break;
    case 0x02:
        code = 2;
        break;
    case 0x81:
        code = 5;
        break;
    case 0x82:
        code = 6;
        break;
    default:
        break;
    }
    const uint8_t result = descriptor[1] >> 4;
    data[0] = static_cast<uint8_t>(code << 5 | result);
    // The ATA checkpoint byte, followed by the power-on hours turned from little-endian to
    // big-endian.
    data[1] = descriptor[4];
    data[2] = descriptor[3];
    data[3] = descriptor[2];
    const std::span<const uint8_t> bytes{descriptor, extended ? 26U : 24U};
    const uint64_t failingLba = extended ? get_Le(bytes, 5, 6) : le32_At(bytes, 5);
    // Only result 7, a read failure, comes with a meaningful LBA. Any other result shows all ones,
    // so that stale bytes are not taken for an address.
    put_Be(data, 4, result == 7 ? failingLba : UINT64_MAX, 8);
    uint8_t key = 0;
    // Results 1 to 3 are aborted tests (ABORTED COMMAND), 4, 5, 6 and 8 are HARDWARE ERROR, and 7
    // is MEDIUM ERROR. Result 0, a pass, and 9 to 15, which include a test in progress, get no
    // sense.
    if (result >= 1 && result <= 3)
    {
        key = 0x0B;
    }
    else if (result == 4 || result == 5 || result == 6 || result == 8)
    {
        key = 0x04;
    }
    else if (result == 7)
    {
        key = 0x03;
    }
    if (key != 0)
    {
        // The result is carried in the qualifier: a read failure (7) becomes 03h/40h/87h.
        data[12] = key;
        data[13] = 0x40;
        data[14] = static_cast<uint8_t>(0x80 + result);
    }
}

opStatus self_Test_Results(tDevice* device, ScsiIoCtx* ctx)
{
    const uint16_t pointer = parameter_Pointer(ctx);
    if (pointer > 20)
    {
        return invalid_Pointer(ctx);
    }
    tSelfTestLog log;
    // Drives with general purpose logging use the extended log with its 48-bit LBAs; others use
    // the single-sector SMART log. The flag also selects the descriptor size and the index
    // position further down.
    log.extended = device->drive_info.ata_Options.generalPurposeLoggingSupported;
    tAlignedBuffer first;
    opStatus read = STATUS_SUCCESS;
    if (log.extended)
    {
        read = read_Gpl_Log(device, ATA_LOG_EXTENDED_SMART_SELF_TEST, 0, first, 1);
    }
    else
    {
        first = make_Zeroed_Aligned_Buffer(512, device->os_info.minimumAlignment);
        read = first ? ata_SMART_Read_Log(device, ATA_LOG_SMART_SELF_TEST, first.get(), 512) : STATUS_MEMORY_FAILURE;
    }
    if (read == STATUS_MEMORY_FAILURE)
    {
        return read;
    }
    // A SMART log whose checksum is wrong is still read as it stands.
    if (read != STATUS_SUCCESS && read != STATUS_WARN_INVALID_CHECKSUM)
    {
        return ata_Result(ctx, STATUS_ABORTED);
    }
    const std::span<const uint8_t> page0{first.get(), 512};
    // The index is 16 bits at byte 2 in the extended log, but one byte at 508 in the SMART log. It
    // is read before the buffer is moved into the map.
    log.index = log.extended ? le16_At(page0, 2) : page0[508];
    log.pages.emplace(0, std::move(first));
    // The header and 20 parameters of 20 bytes each.
    Page page(404, 0);
    page[0] = 0x10;
    size_t offset = 4;
    for (uint16_t code = std::max<uint16_t>(pointer, 1); code <= 20; ++code)
    {
        put_Parameter_Header(page, offset, code, 0x03, 0x10);
        // Code 1 is the newest test and higher codes go back in time. With an index of 5, code 1
        // takes descriptor 5 and code 5 takes descriptor 1; code 6 gives 0, so its data stays
        // zero. The signed 64-bit type lets the number fall below 1 without wrapping.
        const int64_t number = static_cast<int64_t>(log.index) + 1 - code;
        if (log.index != 0 && number >= 1)
        {
            // A descriptor that cannot be read leaves a header with zeroed data; it does not fail
            // the whole page.
            if (const uint8_t* descriptor = self_Test_Descriptor(device, log, static_cast<uint32_t>(number)))
            {
                self_Test_Parameter(descriptor, log.extended, std::span<uint8_t>(page).subspan(offset + 4, 16));
            }
        }
        offset += 20;
    }
    return return_Page(ctx, page, page.size());
}

// ---- LOG SENSE table ------------------------------------------------------

struct tLogPage
{
    uint8_t code;
    // Whether this drive can answer the page. On false, LOG SENSE treats the code as if it were
    // not in the table.
    bool (*answered)(const tDevice*);
    opStatus (*build)(tDevice*, ScsiIoCtx*);
};

bool always(const tDevice*)
{
    return true;
}

// The flag alone is not enough: the host logs must also be reachable, through general purpose
// logging or through enabled SMART.
bool application_Client_Answered(const tDevice* device)
{
    return (device->drive_info.ata_Options.generalPurposeLoggingSupported || smart_Enabled(device)) &&
           device->drive_info.softSATFlags.hostLogsSupported;
}

opStatus informational_Exceptions_Checked(tDevice* device, ScsiIoCtx* ctx)
{
    // The table row asks only for SMART support, so a drive with SMART switched off gets here and
    // is answered with ATA DEVICE FEATURE NOT ENABLED, not with an invalid page code.
    if (!smart_Enabled(device))
    {
        set_Sense(ctx, SENSE_KEY_ABORTED_COMMAND, 0x67, 0x0B);
        return STATUS_NOT_SUPPORTED;
    }
    if (parameter_Pointer(ctx) != 0)
    {
        return invalid_Pointer(ctx);
    }
    return informational_Exceptions(device, ctx);
}

// Builders may assume that their row's test has passed. supported_Log_Pages makes its own tests
// and does not read this table, so a page added here is not listed there by itself.
constexpr tLogPage logPages[] = {
    {0x00, always, supported_Log_Pages},
    {0x03,
     [](const tDevice* d) {
         return d->drive_info.softSATFlags.rotatingMediaStatisticsSupported ||
                d->drive_info.softSATFlags.generalErrorsStatisticsSupported;
     },
     read_Error_Counters},
    {0x0D, [](const tDevice* d) { return d->drive_info.softSATFlags.temperatureStatisticsSupported; },
     temperature_Page},
    {0x0F, application_Client_Answered, translate_Application_Client_Log_Sense},
    {0x10, self_Test_Supported, self_Test_Results},
    {0x11, [](const tDevice* d) { return d->drive_info.softSATFlags.solidStateStatisticsSupported; },
     solid_State_Media},
    {0x15, [](const tDevice* d) { return d->drive_info.softSATFlags.generalStatisticsSupported; },
     background_Scan_Results},
    {0x16, always, ata_Passthrough_Results},
    {0x19, [](const tDevice* d) { return d->drive_info.softSATFlags.generalStatisticsSupported; },
     general_Statistics},
    {0x2F, smart_Supported, informational_Exceptions_Checked},
};
} // namespace

// Checks the CDB fields first, then finds the page's row and hands over to its builder. The
// parameter pointer is left to the builders, because its limit differs from page to page.
opStatus translate_Log_Sense(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t* cdb = ctx->cdb;
    // Bit 0, SP, is let through; any other bit is refused, with the sense naming the highest one
    // set: 06h points at bit 2.
    if ((cdb[1] & 0xFE) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(cdb[1] & 0xFE));
    }
    if (cdb[4] != 0)
    {
        return invalid_Cdb_Byte(ctx, 4);
    }
    // Page control must be 01b, the cumulative values. Threshold and default values are refused.
    if ((cdb[2] >> 6) != 0x01)
    {
        return invalid_Cdb_Field(ctx, 2, 7);
    }
    const uint8_t code = cdb[2] & 0x3F;
    const uint8_t subpage = cdb[3];
    for (const tLogPage& row : logPages)
    {
        if (row.code != code || !row.answered(device))
        {
            continue;
        }
        // Page 16h takes any subpage and page 00h also takes FFh, the list with subpages. The
        // other pages accept only 00h.
        const bool subpageOk = code == 0x16 || subpage == 0x00 || (code == 0x00 && subpage == 0xFF);
        if (!subpageOk)
        {
            return invalid_Cdb_Field(ctx, 3, 7);
        }
        return row.build(device, ctx);
    }
    // Reached both for a code not in the table and for one this drive cannot answer, so the host
    // sees the same sense for either.
    return invalid_Cdb_Field(ctx, 2, 5);
}

opStatus translate_Log_Select(tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t* cdb = ctx->cdb;
    // Bits 1 and 0, PCR and SP, are the only ones allowed in this byte; both are passed to the
    // page's handler at the end.
    if ((cdb[1] & 0xFC) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(cdb[1] & 0xFC));
    }
    for (uint16_t index : {4, 5, 6})
    {
        if (cdb[index] != 0)
        {
            return invalid_Cdb_Byte(ctx, index);
        }
    }
    if ((cdb[2] >> 6) != 0x01)
    {
        return invalid_Cdb_Field(ctx, 2, 7);
    }
    // The Application Client page is the only one a host may write.
    if ((cdb[2] & 0x3F) != 0x0F)
    {
        return invalid_Cdb_Field(ctx, 2, 5);
    }
    if (cdb[3] != 0)
    {
        return invalid_Cdb_Field(ctx, 3, 7);
    }
    // Asked after the field checks, so a malformed CDB is reported by its own field even on a
    // drive without host logs.
    if (!application_Client_Answered(device))
    {
        return invalid_Cdb_Field(ctx, 2, 5);
    }
    // PCR goes first, then SP, then the parameter list length from CDB bytes 7 and 8. Two of these
    // are plain booleans, so swapping them would compile without complaint.
    return translate_Application_Client_Log_Select(device, ctx, (cdb[1] & 0x02) != 0, (cdb[1] & 0x01) != 0,
                                                   be16_At({cdb, 16}, 7));
}
} // namespace sat
