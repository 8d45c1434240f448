// MODE SENSE and MODE SELECT for an NVMe drive: four synthesised pages; the
// caching page's WCE bit is the Volatile Write Cache feature.
#include "sntl_internal.h"

#include <algorithm>
#include <vector>

#include "byte_order.h"
#include "scsi_mode_header.h"
#include "scsi_opcodes.h"
#include "scsi_target_pages.h"

namespace sntl
{
namespace
{
// Mode Sense looks the page code up in a table whose row gives the page length and a fill
// function, then builds header, descriptor and page in one zeroed buffer for the host. Mode Select
// checks the CDB, walks the parameter list from front to back, and turns the one bit it accepts
// into a Set Features command. No page state is kept here: feature values are read from the drive
// when asked for, and a refused request returns before the drive is changed.
constexpr uint8_t FEATURE_ERROR_RECOVERY = NVME_FEATURE_ERROR_RECOVERY;
constexpr uint8_t FEATURE_VOLATILE_WRITE_CACHE = NVME_FEATURE_VOLATILE_WRITE_CACHE;
constexpr uint8_t PAGE_CONTROL_CHANGEABLE = 1;
constexpr uint8_t CACHING_PAGE = 0x08;
constexpr uint8_t CACHING_PAGE_LENGTH = 0x12;

// Bit 0 of VWC in the Identify Controller data says a volatile write cache is present. When it is
// clear, the caching page stays zeroed and no write cache feature command is sent.
bool has_Volatile_Cache(const tDevice* device)
{
    return (ctrl(device).vwc & 0x01) != 0;
}

// Get Features of the current value: its dword 0, or false with the NVMe
// status as sense.
bool get_Feature(tDevice* device, ScsiIoCtx* ctx, uint8_t feature, uint32_t* value)
{
    nvmeFeaturesCmdOpt options{};
    options.fid = feature;
    if (nvme_Get_Features(device, &options) != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return false;
    }
    *value = options.featSetGetValue;
    return true;
}

// A filler receives a span that starts at the page's own first byte, zeroed and with both header
// bytes set, so it writes just the bytes that may differ from zero.
struct tModePage
{
    uint8_t code;
    uint8_t length;   // bytes of the page, its two header bytes included
    // Fills the page's bytes; false when a Get Features failed (sense set).
    bool (*fill)(tDevice*, ScsiIoCtx*, uint8_t pageControl, std::span<uint8_t> page);
};

bool error_Recovery_Page(tDevice* device, ScsiIoCtx* ctx, uint8_t pageControl, std::span<uint8_t> page)
{
    // A changeable request wants a mask of bits, not a value, so it is answered without asking the
    // drive. The other page controls share the path below and get the current value.
    if (pageControl == PAGE_CONTROL_CHANGEABLE)
    {
        put_Be(page, 10, 0xFFFF, 2);
        return true;
    }
    uint32_t value = 0;
    if (!get_Feature(device, ctx, FEATURE_ERROR_RECOVERY, &value))
    {
        return false;
    }
    // Bits 7 and 6 are AWRE and ARRE, automatic reallocation on write and on read.
    page[2] = 0xC0;
    // The time-limited error recovery value counts 100 ms units.
    const uint32_t limitMs = (value & 0xFFFF) * 100;
    // The field has 16 bits: a feature value of 70 gives 7000 ms, but 700 gives 70000 and is held
    // at 65535 instead of wrapping.
    put_Be(page, 10, std::min<uint32_t>(limitMs, 0xFFFF), 2);
    return true;
}

bool caching_Page(tDevice* device, ScsiIoCtx* ctx, uint8_t pageControl, std::span<uint8_t> page)
{
    if (!has_Volatile_Cache(device))
    {
        return true;
    }
    // For a changeable request this stays true, so byte 2 becomes 0x04, the mask that marks WCE as
    // settable.
    bool enabled = true;
    if (pageControl != PAGE_CONTROL_CHANGEABLE)
    {
        uint32_t value = 0;
        if (!get_Feature(device, ctx, FEATURE_VOLATILE_WRITE_CACHE, &value))
        {
            return false;
        }
        enabled = (value & 0x01) != 0;
    }
    page[2] = enabled ? 0x04 : 0x00;
    return true;
}

bool zero_Page(tDevice*, ScsiIoCtx*, uint8_t, std::span<uint8_t>)
{
    return true;
}

// Lengths here count the two header bytes, while the page's own length byte does not: 20 for the
// caching page is sent as 18, the 0x12 that Mode Select demands back.
constexpr tModePage modePages[] = {
    {0x01, 12, error_Recovery_Page},
    {CACHING_PAGE, 20, caching_Page},
    {0x1A, 40, zero_Page},
    {0x1C, 12, zero_Page},
};
} // namespace

[[nodiscard]]
opStatus translate_Mode_Sense(tDevice* device, ScsiIoCtx* ctx)
{
    tModeSense request{};
    opStatus refusal = STATUS_SUCCESS;
    if (!parse_Mode_Sense(ctx, &request, &refusal))
    {
        return refusal;
    }
    const tModePage* row = nullptr;
    for (const tModePage& page : modePages)
    {
        if (page.code == request.pageCode)
        {
            row = &page;
        }
    }
    // A code without a row is refused, which includes 0x3F, the request for all pages.
    if (row == nullptr || request.subpage != 0)
    {
        return invalid_Cdb_Field(ctx, 2, 5);
    }

    const size_t pageOffset = request.headerLength + request.descriptorLength;
    // The zero fill matters, since fillers leave unset bytes alone. With an 8-byte header and an
    // 8-byte descriptor, the caching page starts at 16 and the buffer is 36 bytes.
    std::vector<uint8_t> data(pageOffset + row->length, 0);
    const std::span<uint8_t> page = std::span<uint8_t>(data).subspan(pageOffset);
    page[0] = row->code;
    page[1] = static_cast<uint8_t>(row->length - 2);
    // The filler has already set the sense, so the command ends here with no data copied.
    if (!row->fill(device, ctx, request.pageControl, page))
    {
        return STATUS_SUCCESS;
    }
    put_Mode_Header(data, request, max_Lba(device), logical_Block_Size(device));
    copy_To_Host(ctx, data, request.allocation);
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus translate_Mode_Select(tDevice* device, ScsiIoCtx* ctx)
{
    const bool ten = ctx->cdb[0] == SCSI_MODE_SELECT_10;
    // Only PF (bit 4) and SP (bit 0) may be set in this byte.
    if ((ctx->cdb[1] & ~0x11) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(static_cast<uint8_t>(ctx->cdb[1] & ~0x11)));
    }
    const int reserved = first_Set_Byte(ctx, 2, ten ? 6 : 3);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    if ((ctx->cdb[1] & 0x10) == 0)
    {
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    const uint32_t listLength = ten ? be16_At(ctx->cdb, 7) : ctx->cdb[4];
    const uint16_t lengthField = ten ? 7 : 4;
    // An empty list is valid and changes nothing; leaving here also keeps the header checks from
    // refusing it as too short.
    if (listLength == 0)
    {
        return STATUS_SUCCESS;
    }
    opStatus refusal = STATUS_SUCCESS;
    // The span below covers listLength bytes of pdata, so this check has to come first.
    if (!parameter_List_Fits(ctx, listLength, lengthField, &refusal))
    {
        return refusal;
    }
    const std::span<const uint8_t> list(ctx->pdata, listLength);
    if (list.size() < (ten ? MODE_PARAMETER_HEADER_10_LEN : MODE_PARAMETER_HEADER_6_LEN))
    {
        return parameter_List_Length_Error(ctx, lengthField, STATUS_NOT_SUPPORTED);
    }
    tModeSelectHeader header{};
    if (!parse_Mode_Select_Header(ctx, list, ten, &header, &refusal))
    {
        return refusal;
    }
    const size_t headerLength = header.headerLength;
    const size_t descriptorLength = header.descriptorLength;
    if (descriptorLength != 0)
    {
        // A long LBA descriptor takes 16 bytes and a short one 8, so at most one descriptor is
        // accepted.
        if (descriptorLength != (header.longLba ? 16U : 8U))
        {
            return invalid_Parameter_Field(ctx, ten ? 6 : 3, 7);
        }
        if (list.size() < headerLength + descriptorLength)
        {
            return parameter_List_Length_Error(ctx, lengthField, STATUS_NOT_SUPPORTED);
        }
        const uint64_t maxLba = max_Lba(device);
        const opStatus status = check_Block_Descriptor(ctx, list, headerLength, header.longLba, maxLba,
                                                       std::min<uint64_t>(maxLba, UINT32_MAX),
                                                       logical_Block_Size(device));
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    // The page follows the descriptor: a 4-byte header and an 8-byte descriptor put it at 12, its
    // body at 14, and require a list of at least 32 bytes.
    const size_t pageOffset = headerLength + descriptorLength;
    if (list.size() < pageOffset + 2)
    {
        return parameter_List_Length_Error(ctx, lengthField, STATUS_NOT_SUPPORTED);
    }
    const bool subpageFormat = (list[pageOffset] & 0x40) != 0;
    const size_t pageHeader = subpageFormat ? 4 : 2;
    if (subpageFormat && list[pageOffset + 1] != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(pageOffset + 1), 7);
    }
    // The mask drops the two flag bits above the page code. Caching is the one page that can be
    // written.
    if ((list[pageOffset] & 0x3F) != CACHING_PAGE)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(pageOffset), 5);
    }
    const size_t pageLength = subpageFormat ? be16_At(list, pageOffset + 2) : list[pageOffset + 1];
    if (pageLength != CACHING_PAGE_LENGTH)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(pageOffset + 1), 7);
    }
    const size_t body = pageOffset + pageHeader;
    if (list.size() < body + CACHING_PAGE_LENGTH)
    {
        return parameter_List_Length_Error(ctx, lengthField, STATUS_NOT_SUPPORTED);
    }
    // Bits other than WCE are refused rather than ignored, so the host is not told that a setting
    // took effect when it did not.
    if ((list[body] & ~0x04) != 0)
    {
        return invalid_Parameter_Field(ctx, static_cast<uint16_t>(body), highest_Bit(list[body] & ~0x04));
    }
    // The remaining 17 bytes of the body must be zero, as caching_Page reports them.
    for (size_t index = body + 1; index < body + CACHING_PAGE_LENGTH; ++index)
    {
        if (list[index] != 0)
        {
            return invalid_Parameter_Field(ctx, static_cast<uint16_t>(index), highest_Bit(list[index]));
        }
    }
    const bool writeCacheEnabled = (list[body] & 0x04) != 0;
    // Without a volatile cache, WCE of 0 already matches the drive and succeeds with no command;
    // WCE of 1 cannot be met and is refused at bit 2.
    if (!has_Volatile_Cache(device))
    {
        return writeCacheEnabled ? invalid_Parameter_Field(ctx, static_cast<uint16_t>(body), 2) : STATUS_SUCCESS;
    }
    nvmeFeaturesCmdOpt options{};
    options.fid = FEATURE_VOLATILE_WRITE_CACHE;
    options.featSetGetValue = writeCacheEnabled ? 1 : 0;
    if (nvme_Set_Features(device, &options) != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return STATUS_FAILURE;
    }
    no_Sense(ctx);
    return STATUS_SUCCESS;
}
} // namespace sntl
