// LOG SENSE for an NVMe drive: eight SCSI log pages built from the SMART /
// Health Information, Device Self-test and Rotational Media logs and the
// temperature threshold feature.
#include "sntl_internal.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "byte_order.h"

namespace sntl
{
namespace
{
// Answers LOG SENSE by reading the NVMe logs on request and laying their values out as big-endian
// SCSI log pages. translate_Log_Sense checks the CDB, packs device, context and parameter pointer
// into a tLogSense and hands it to supported_Pages or to the builder that logPages names for the
// page code. A builder refuses a bad parameter pointer before it reads from the drive, then fills
// a zeroed page and sends it through answer. When a drive command fails, the sense comes from the
// record's last completion, so fail_With_Nvme_Status has to run before another command is sent.
constexpr uint32_t HEALTH_LOG_LENGTH = 512;
// Four header bytes and 20 results of 28 bytes: 4 + 20 * 28 = 564.
constexpr uint32_t SELF_TEST_LOG_LENGTH = 564;

using tPage = std::vector<uint8_t>;

// A page of the given length (header included), page code and page length set.
tPage new_Page(uint8_t pageCode, size_t length, uint16_t pageLength)
{
    // length counts the whole page while pageLength counts what follows the 4-byte header, so the
    // full temperature page takes 16 and 12. Bytes a builder leaves alone go out as zero.
    tPage page(length, 0);
    put_Be(page, 0, pageCode, 1);
    put_Be(page, 2, pageLength, 2);
    return page;
}

// Writes the four bytes ahead of a parameter's value. length counts the value alone, so the next
// parameter starts at offset + 4 + length; the page must already be long enough, as the indexing
// is unchecked.
void put_Parameter_Header(tPage& page, size_t offset, uint16_t code, uint8_t control, uint8_t length)
{
    put_Be(page, offset, code, 2);
    page[offset + 2] = control;
    page[offset + 3] = length;
}

// A temperature in degrees Celsius: the low byte of the kelvin value less 11h.
// An NVMe temperature of FFFFh or 0 K is none the drive measured: it becomes
// FFh, the SCSI temperature that is no reading.
uint8_t celsius(uint32_t kelvin)
{
    constexpr uint8_t NO_TEMPERATURE = 0xFF;
    if (kelvin == 0 || kelvin == UINT16_MAX)
    {
        return NO_TEMPERATURE;
    }
    // 273 is 111h, so taking 11h from the low byte does the conversion: 300 K is 12Ch, and 2Ch -
    // 11h = 1Bh, 27 degrees.
    return static_cast<uint8_t>((kelvin & 0xFF) - 0x11);
}

// A 128-bit little-endian counter, when it fits in 64 bits.
std::optional<uint64_t> counter(std::span<const uint8_t> log, size_t offset)
{
    // A set bit in the upper eight bytes means the value needs more than 64 bits. The page
    // builders turn the missing value into an all-ones field.
    if (le64_At(log, offset + 8) != 0)
    {
        return std::nullopt;
    }
    return le64_At(log, offset);
}

// The product when both factors are known and it fits in 64 bits.
std::optional<uint64_t> times(std::optional<uint64_t> value, uint64_t factor)
{
    uint64_t product = 0;
    if (!value || __builtin_mul_overflow(*value, factor, &product))
    {
        return std::nullopt;
    }
    return product;
}

// What a page builder gets. The pointers are borrowed for the call, and parameterPointer is the
// raw CDB value: each builder sets its own upper limit for it.
struct tLogSense
{
    tDevice* device;
    ScsiIoCtx* ctx;
    uint16_t parameterPointer;
};

[[nodiscard]]
opStatus fail_With_Nvme_Status(ScsiIoCtx* ctx)
{
    nvme_Status_Sense(ctx);
    return STATUS_FAILURE;
}

// Bit 0 of LPA says the controller keeps this log per namespace; without it the log is asked for
// with the broadcast namespace ID, for the whole controller.
[[nodiscard]]
opStatus read_Health_Log(tDevice* device, tAlignedBuffer& log)
{
    const uint32_t nsid = (ctrl(device).lpa & 0x01) != 0 ? device->drive_info.namespaceID : 0xFFFFFFFF;
    return read_Log(device, NVME_LOG_SMART_HEALTH, nsid, log, HEALTH_LOG_LENGTH);
}

// A view, not a copy: the buffer must outlive it and hold at least length bytes.
std::span<const uint8_t> bytes_Of(const tAlignedBuffer& buffer, size_t length)
{
    return {buffer.get(), length};
}

// The start-stop page needs a rotational drive that lists the Rotational
// Media Information log.
bool start_Stop_Available(tDevice* device)
{
    return device->drive_info.mediaType == MEDIA_HDD && rotational_Media_Rate(device, nullptr);
}

// Codes stay in ascending order, with the optional 0Eh and 10h slotted in between. Page 00h is
// left out, so supported_Pages adds its entry itself. On a hard disk the call may read logs from
// the drive.
std::vector<uint8_t> supported_Page_Codes(tDevice* device)
{
    std::vector<uint8_t> codes{0x0D};
    if (start_Stop_Available(device))
    {
        codes.push_back(0x0E);
    }
    if (oacs_Bit(device, 4))
    {
        codes.push_back(0x10);
    }
    codes.insert(codes.end(), {0x11, 0x15, 0x19, 0x2F});
    return codes;
}

// copied is an upper bound: the min keeps it within the page, so callers may pass 512 for a
// shorter one.
[[nodiscard]]
opStatus answer(ScsiIoCtx* ctx, const tPage& page, size_t copied)
{
    copy_To_Host(ctx, page, static_cast<uint32_t>(std::min(copied, page.size())));
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus supported_Pages(const tLogSense& request, uint8_t subpage)
{
    const std::vector<uint8_t> codes = supported_Page_Codes(request.device);
    if (subpage == 0x00)
    {
        // Byte 4 stays zero and is the entry of page 00h itself. With all seven codes the page is
        // 12 bytes long and its length field says 8.
        tPage page = new_Page(0x00, 5 + codes.size(), static_cast<uint16_t>(1 + codes.size()));
        std::copy(codes.begin(), codes.end(), page.begin() + 5);
        return answer(request.ctx, page, 512);
    }
    // The subpage form takes two bytes per entry, code then subpage, and lists page 00h twice.
    // Seven codes make 9 entries, so 18 bytes after the header.
    const size_t entries = 2 + codes.size();
    tPage page = new_Page(0x40, 4 + entries * 2, static_cast<uint16_t>(entries * 2));
    // Together with the 40h bit in byte 0, which marks the subpage format, this names the page as
    // 00h/FFh.
    page[1] = 0xFF;
    page[7] = 0xFF;   // entries 00h/00h and 00h/FFh
    for (size_t index = 0; index < codes.size(); ++index)
    {
        page[8 + index * 2] = codes[index];
    }
    return answer(request.ctx, page, 512);
}

[[nodiscard]]
opStatus temperature(const tLogSense& request)
{
    if (request.parameterPointer > 1)
    {
        return invalid_Cdb_Field(request.ctx, 5, 7);
    }
    tAlignedBuffer log;
    if (read_Health_Log(request.device, log) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    nvmeFeaturesCmdOpt options{};
    options.fid = NVME_FEATURE_TEMPERATURE_THRESHOLD;
    if (nvme_Get_Features(request.device, &options) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    // Pointer 0 returns the current temperature and the threshold, pointer 1 the threshold alone,
    // which then moves up to offset 4.
    const bool both = request.parameterPointer == 0;
    tPage page = new_Page(0x0D, 16, both ? 12 : 6);
    size_t offset = 4;
    if (both)
    {
        put_Parameter_Header(page, offset, 0x0000, 0x03, 2);
        // The value is two bytes long with the reading in the second, hence offset + 5.
        page[offset + 5] = celsius(le16_At(bytes_Of(log, HEALTH_LOG_LENGTH), 1));
        offset += 6;
    }
    put_Parameter_Header(page, offset, 0x0001, 0x03, 2);
    page[offset + 5] = celsius(options.featSetGetValue & 0xFFFF);
    return answer(request.ctx, page, 16);
}

[[nodiscard]]
opStatus start_Stop_Cycles(const tLogSense& request)
{
    tDevice* device = request.device;
    if (device->drive_info.mediaType != MEDIA_HDD)
    {
        return invalid_Cdb_Field(request.ctx, 2, 5);
    }
    if (request.parameterPointer > 6)
    {
        return invalid_Cdb_Field(request.ctx, 5, 7);
    }
    const nvmeIDCtrl& c = ctrl(device);
    // All three come from identify data, so a drive without the supported log pages log, endurance
    // groups or a group for this namespace is refused before a log is read.
    if ((c.lpa & 0x20) == 0 || (c.ctratt & 0x10) == 0 || ns(device).endgid == 0)
    {
        return invalid_Cdb_Field(request.ctx, 3, 7);
    }
    tAlignedBuffer logs;
    if (read_Log(device, NVME_LOG_SUPPORTED_PAGES, 0, logs, 1024) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    // The log holds a 4-byte entry per log identifier, 256 of them in 1024 bytes; bit 0 of an
    // entry says that log is supported.
    if ((logs[NVME_LOG_ROTATIONAL_MEDIA_INFORMATION * 4U] & 0x01) == 0)
    {
        return invalid_Cdb_Field(request.ctx, 3, 7);
    }
    tAlignedBuffer media;
    if (read_Log(device, NVME_LOG_ROTATIONAL_MEDIA_INFORMATION, 0, media, 512) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    const std::span<const uint8_t> rmi = bytes_Of(media, 512);
    // The pointer names the lowest parameter code wanted: 0 to 4 give parameters 4 and 6, while 5
    // and 6 give parameter 6 alone.
    const bool both = request.parameterPointer < 5;
    tPage page = new_Page(0x0E, 20, both ? 16 : 8);
    size_t offset = 4;
    if (both)
    {
        put_Parameter_Header(page, offset, 0x0004, 0x03, 4);
        put_Be(page, offset + 4, le32_At(rmi, 8), 4);
        offset += 8;
    }
    put_Parameter_Header(page, offset, 0x0006, 0x03, 4);
    put_Be(page, offset + 4, le32_At(rmi, 16), 4);
    return answer(request.ctx, page, 20);
}

// The sense of a self-test result, as the SCSI self-test log reports it.
std::array<uint8_t, 3> self_Test_Sense(uint8_t result)
{
    // The result is carried on in the last byte, so result 7 gives 04h/40h/87h and result 10 gives
    // 00h/40h/8Ah.
    switch (result)
    {
    case 0:
        return {0x00, 0x00, 0x00};
    case 6:
    case 7:
        return {0x04, 0x40, static_cast<uint8_t>(0x80 + result)};
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
        return {0x00, 0x40, static_cast<uint8_t>(0x80 + result)};
    default:
        return {0x0B, 0x40, static_cast<uint8_t>(0x80 + result)};
    }
}

[[nodiscard]]
opStatus self_Test_Results(const tLogSense& request)
{
    if (!oacs_Bit(request.device, 4))
    {
        return invalid_Cdb_Field(request.ctx, 2, 5);
    }
    if (request.parameterPointer > 20)
    {
        return invalid_Cdb_Field(request.ctx, 5, 7);
    }
    tAlignedBuffer log;
    if (read_Log(request.device, NVME_LOG_DEVICE_SELF_TEST, 0xFFFFFFFF, log, SELF_TEST_LOG_LENGTH, true) !=
        STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    const std::span<const uint8_t> tests = bytes_Of(log, SELF_TEST_LOG_LENGTH);
    tPage page = new_Page(0x10, 404, 400);
    // Pointers 0 and 1 both start at the first result. Pointer 3 puts result 3 at page offset 4,
    // read from log offset 4 + 28 * 2 = 60.
    const uint16_t first = std::max<uint16_t>(request.parameterPointer, 1);
    for (uint16_t number = first; number <= 20; ++number)
    {
        const size_t at = 4 + static_cast<size_t>(number - first) * 20;
        put_Parameter_Header(page, at, number, 0x03, 0x10);
        const std::span<const uint8_t> entry = tests.subspan(4 + 28 * static_cast<size_t>(number - 1), 28);
        const uint8_t result = entry[0] & 0x0F;
        // Fh marks an unused entry: its parameter keeps the header written above and an all-zero
        // value.
        if (result == 0x0F)
        {
            continue;
        }
        const uint8_t nvmeCode = static_cast<uint8_t>(entry[0] >> 4);
        // Codes 1 and 2, short and extended, mean the same on both sides; other NVMe codes become
        // 0. An entry byte of 27h gives code 2 and result 7, so 47h on the page.
        const uint8_t code = (nvmeCode == 1 || nvmeCode == 2) ? nvmeCode : 0;
        page[at + 4] = static_cast<uint8_t>((code << 5) | result);
        page[at + 5] = entry[1];
        const uint64_t hours = le64_At(entry, 4);
        // The SCSI field is 16 bits, so longer times are held at FFFFh instead of wrapping.
        put_Be(page, at + 6, hours >= 65536 ? 0xFFFF : hours, 2);
        // The failing LBA counts when bit 1 of the valid flags is set; all ones stands for no
        // address.
        put_Be(page, at + 8, (entry[2] & 0x02) != 0 ? le64_At(entry, 16) : UINT64_MAX, 8);
        const std::array<uint8_t, 3> sense = self_Test_Sense(result);
        std::copy(sense.begin(), sense.end(), page.begin() + static_cast<ptrdiff_t>(at + 16));
    }
    return answer(request.ctx, page, 404);
}

[[nodiscard]]
opStatus solid_State_Media(const tLogSense& request)
{
    if (request.parameterPointer > 1)
    {
        return invalid_Cdb_Field(request.ctx, 5, 7);
    }
    tAlignedBuffer log;
    if (read_Health_Log(request.device, log) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    tPage page = new_Page(0x11, 12, 8);
    put_Parameter_Header(page, 4, 0x0001, 0x03, 4);
    // The percentage used is one byte in the log and lands in the last byte of the 4-byte value.
    page[11] = log[5];
    return answer(request.ctx, page, 12);
}

[[nodiscard]]
opStatus background_Scan_Results(const tLogSense& request)
{
    if (request.parameterPointer > 0)
    {
        return invalid_Cdb_Field(request.ctx, 5, 7);
    }
    tAlignedBuffer log;
    if (read_Health_Log(request.device, log) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    tPage page = new_Page(0x15, 20, 16);
    put_Parameter_Header(page, 4, 0x0000, 0x03, 12);
    // Power-on hours become minutes, 100 hours giving 6000. A counter or product beyond 64 bits is
    // reported as all ones.
    const std::optional<uint64_t> minutes = times(counter(bytes_Of(log, HEALTH_LOG_LENGTH), 128), 60);
    put_Be(page, 8, minutes ? (*minutes & UINT32_MAX) : UINT32_MAX, 4);
    return answer(request.ctx, page, 20);
}

[[nodiscard]]
opStatus general_Statistics(const tLogSense& request)
{
    if (request.parameterPointer > 1)
    {
        return invalid_Cdb_Field(request.ctx, 5, 7);
    }
    tAlignedBuffer log;
    if (read_Health_Log(request.device, log) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    const std::span<const uint8_t> health = bytes_Of(log, HEALTH_LOG_LENGTH);
    const uint32_t blockSize = logical_Block_Size(request.device);
    // NVMe counts data in units of 1000 * 512 bytes. Three units on 4096-byte blocks are 1536000 /
    // 4096 = 375 blocks. An unknown block size gives 0, which also keeps the division from a zero
    // divisor.
    const auto blocks = [&](size_t offset) -> std::optional<uint64_t> {
        if (blockSize == 0)
        {
            return 0;
        }
        const std::optional<uint64_t> bytes = times(counter(health, offset), 512000);
        return bytes ? std::optional<uint64_t>(*bytes / blockSize) : std::nullopt;
    };
    tPage page = new_Page(0x19, 72, 68);
    put_Parameter_Header(page, 4, 0x0001, 0x03, 64);
    // The order is that of the SCSI parameter: read commands, write commands, blocks written,
    // blocks read. The log keeps units read at 32, ahead of units written at 48.
    const std::optional<uint64_t> values[] = {counter(health, 64), counter(health, 80), blocks(48), blocks(32)};
    for (size_t index = 0; index < std::size(values); ++index)
    {
        put_Be(page, 8 + index * 8, values[index].value_or(UINT64_MAX), 8);
    }
    return answer(request.ctx, page, 72);
}

[[nodiscard]]
opStatus informational_Exceptions(const tLogSense& request)
{
    if (request.parameterPointer > 0)
    {
        return invalid_Cdb_Field(request.ctx, 5, 7);
    }
    tAlignedBuffer log;
    if (read_Health_Log(request.device, log) != STATUS_SUCCESS)
    {
        return fail_With_Nvme_Status(request.ctx);
    }
    tPage page = new_Page(0x2F, 11, 7);
    put_Parameter_Header(page, 4, 0x0000, 0x23, 3);
    page[10] = celsius(le16_At(bytes_Of(log, HEALTH_LOG_LENGTH), 1));
    return answer(request.ctx, page, 11);
}

struct tLogPage
{
    uint8_t code;
    opStatus (*build)(const tLogSense&);
};

// Must stay in step with supported_Page_Codes. A row here does not mean the drive has the page:
// the builders of 0Eh and 10h check that themselves.
constexpr tLogPage logPages[] = {
    {0x0D, temperature},       {0x0E, start_Stop_Cycles},       {0x10, self_Test_Results},
    {0x11, solid_State_Media}, {0x15, background_Scan_Results}, {0x19, general_Statistics},
    {0x2F, informational_Exceptions},
};
} // namespace

[[nodiscard]]
opStatus translate_Log_Sense(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0xFE) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xFE));
    }
    if (ctx->cdb[4] != 0)
    {
        return invalid_Cdb_Byte(ctx, 4);
    }
    // Page control 01b, the cumulative current values, is the one kind of value built here.
    if ((ctx->cdb[2] >> 6) != 1)
    {
        return invalid_Cdb_Field(ctx, 2, 7);
    }
    const uint8_t pageCode = ctx->cdb[2] & 0x3F;
    const uint8_t subpage = ctx->cdb[3];
    const tLogSense request{device, ctx, be16_At(ctx->cdb, 5)};
    if (pageCode == 0x00)
    {
        if (subpage != 0x00 && subpage != 0xFF)
        {
            return invalid_Cdb_Field(ctx, 3, 7);
        }
        return supported_Pages(request, subpage);
    }
    for (const tLogPage& page : logPages)
    {
        if (page.code == pageCode)
        {
            // Tested after the code matched, so an unknown page is blamed on byte 2 even when its
            // subpage is set too.
            if (subpage != 0)
            {
                return invalid_Cdb_Field(ctx, 3, 7);
            }
            return page.build(request);
        }
    }
    return invalid_Cdb_Field(ctx, 2, 5);
}
} // namespace sntl
