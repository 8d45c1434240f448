// INQUIRY and its VPD pages, the mode parameter header and block descriptor,
// and the SANITIZE overwrite parameter list of the software SCSI targets.
#include "scsi_target_pages.h"

#include <algorithm>

#include "byte_order.h"
#include "scsi_opcodes.h"
#include "scsi_target_sense.h"

namespace scsi_target
{
namespace
{
// Supplies the parts of INQUIRY, MODE SENSE, MODE SELECT and SANITIZE overwrite handling that do
// not depend on one target. answer_Inquiry sends the request to the target's standard data
// function or to a row of its VPD page table. The mode functions parse a request into a small
// record, write the reply header from that record, and check a header and block descriptor sent
// back by the host. Parsers that return false have put the status to return into *refusal, and
// their output is then not to be used.
uint8_t peripheral_Of(const tInquiry& inquiry, const tDevice* device)
{
    return inquiry.peripheral != nullptr ? inquiry.peripheral(device) : 0x00;
}

// Used both for the page list and for a single page request, so a page is listed exactly when it
// can be asked for.
bool answered(const tVpdRow& row, const tDevice* device)
{
    return row.answered == nullptr || row.answered(device);
}

// Page 00h: itself, then every page the drive has, in the rows' order.
tPage supported_Pages(const tInquiry& inquiry, const tDevice* device)
{
    // Page 00h is put in by hand because answer_Inquiry handles it before it looks at the rows. It
    // must not have a row too, or it would be listed twice.
    std::vector<uint8_t> codes{0x00};
    for (const tVpdRow& row : inquiry.pages)
    {
        if (answered(row, device))
        {
            codes.push_back(row.code);
        }
    }
    tPage page = vpd_Page(peripheral_Of(inquiry, device), 0x00, 4 + codes.size());
    std::copy(codes.begin(), codes.end(), page.begin() + 4);
    return page;
}
} // namespace

tPage vpd_Page(uint8_t peripheral, uint8_t code, size_t size)
{
    // At least four bytes, so the header writes stay inside the page and the length subtraction
    // cannot wrap.
    tPage page(std::max<size_t>(size, 4), 0);
    page[0] = peripheral;
    page[1] = code;
    set_Vpd_Page_Length(page);
    return page;
}

void set_Vpd_Page_Length(tPage& page)
{
    // Whoever changes the page's size later must call this again. The page needs its four header
    // bytes first; with 12 bytes the length field reads 8.
    put_Be(page, 2, page.size() - 4, 2);
}

opStatus answer_Inquiry(const tInquiry& inquiry, tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t flags = ctx->cdb[1];
    if ((flags & 0xFE) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(flags & 0xFE));
    }
    const uint8_t pageCode = ctx->cdb[2];
    if ((flags & 0x01) == 0)
    {
        // Without the EVPD bit a page code has no meaning, so a nonzero one is refused before the
        // standard data is built.
        if (pageCode != 0)
        {
            return invalid_Cdb_Field(ctx, 2, 7);
        }
        return inquiry.standard(device, ctx);
    }
    if (pageCode == 0x00)
    {
        copy_To_Host(ctx, supported_Pages(inquiry, device));
        return STATUS_SUCCESS;
    }
    for (const tVpdRow& row : inquiry.pages)
    {
        // A page the drive does not have ends in the same refusal as an unknown code.
        if (row.code != pageCode || !answered(row, device))
        {
            continue;
        }
        tPage page;
        const opStatus status = row.build(device, ctx, page);
        // A failed build sends no page data; its status goes back unchanged, so the row's function
        // must have set the sense itself.
        if (status == STATUS_SUCCESS)
        {
            copy_To_Host(ctx, page);
        }
        return status;
    }
    return invalid_Cdb_Field(ctx, 2, 7);
}

bool parse_Mode_Sense(ScsiIoCtx* ctx, tModeSense* request, opStatus* refusal)
{
    const uint8_t opcode = ctx->cdb[0];
    if (opcode != SCSI_MODE_SENSE_6 && opcode != SCSI_MODE_SENSE_10)
    {
        *refusal = invalid_Operation_Code(ctx);
        return false;
    }
    const bool ten = opcode == SCSI_MODE_SENSE_10;
    // Bit 3 turns the block descriptor off in both forms. Bit 4, which accepts long LBAs, exists
    // only in the 10-byte form.
    const uint8_t allowed = ten ? 0x18 : 0x08;
    if ((ctx->cdb[1] & ~allowed) != 0)
    {
        *refusal = invalid_Cdb_Field(ctx, 1, highest_Bit(static_cast<uint8_t>(ctx->cdb[1] & ~allowed)));
        return false;
    }
    if (ten)
    {
        if (const int reserved = first_Set_Byte(ctx, 4, 6); reserved >= 0)
        {
            *refusal = invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
            return false;
        }
    }
    // The request is filled only after the checks have passed, so a refusal leaves it as it was.
    tModeSense& r = *request;
    r.ten = ten;
    r.blockDescriptor = (ctx->cdb[1] & 0x08) == 0;
    r.longLba = ten && (ctx->cdb[1] & 0x10) != 0;
    r.pageControl = static_cast<uint8_t>(ctx->cdb[2] >> 6);
    r.pageCode = ctx->cdb[2] & 0x3F;
    r.subpage = ctx->cdb[3];
    r.allocation = ten ? be16_At(ctx->cdb, 7) : ctx->cdb[4];
    r.headerLength = ten ? 8 : 4;
    // Gives 0, 8 or 16. MODE SENSE(10) with byte 1 at 10h gets an 8-byte header and a 16-byte
    // descriptor, so the pages start at offset 24.
    r.descriptorLength = r.blockDescriptor ? (r.longLba ? 16 : 8) : 0;
    return true;
}

// The reply must already have its final size, pages included, because the mode data length is
// taken from it. Reserved bytes are not written here, so the caller has to pass them as zero.
void put_Mode_Header(std::span<uint8_t> reply, const tModeSense& request, uint64_t count, uint32_t blockLength)
{
    if (request.ten)
    {
        put_Be(reply, 0, reply.size() - 2, 2);
        reply[3] = 0x10;
        reply[4] = request.longLba ? 0x01 : 0x00;
        put_Be(reply, 6, request.descriptorLength, 2);
    }
    else
    {
        // One byte holds the length, so a reply in the 6-byte form must not be longer than 256
        // bytes.
        reply[0] = static_cast<uint8_t>(reply.size() - 1);
        reply[2] = 0x10;
        reply[3] = static_cast<uint8_t>(request.descriptorLength);
    }
    const size_t at = request.headerLength;
    if (request.descriptorLength == 16)
    {
        put_Be(reply, at, count, 8);
        put_Be(reply, at + 12, blockLength, 4);
    }
    else if (request.descriptorLength == 8)
    {
        // A count beyond 32 bits is reported as FFFFFFFFh instead of losing its upper bits.
        put_Be(reply, at, std::min<uint64_t>(count, UINT32_MAX), 4);
        put_Be(reply, at + 5, blockLength, 3);
    }
}

// The list is indexed without a size check: the caller must make sure it holds 8 bytes for the
// 10-byte form and 4 for the other. The mode data length at its start is not looked at.
bool parse_Mode_Select_Header(ScsiIoCtx* ctx, std::span<const uint8_t> list, bool ten, tModeSelectHeader* header,
                              opStatus* refusal)
{
    const auto refuse = [&](uint16_t field, uint8_t bit) {
        *refusal = invalid_Parameter_Field(ctx, field, bit);
        return false;
    };
    if (ten)
    {
        if (list[2] != 0)
        {
            return refuse(2, 7);
        }
        // Bit 7 is left out of the check, so a host may send back a header with it set.
        if ((list[3] & 0x7F) != 0)
        {
            return refuse(3, highest_Bit(list[3] & 0x7F));
        }
        // Only bit 0, the long LBA flag, may be set. A value of 03h is refused with the pointer at
        // bit 1.
        if (list[4] > 1)
        {
            return refuse(4, highest_Bit(list[4]));
        }
        if (list[5] != 0)
        {
            return refuse(5, highest_Bit(list[5]));
        }
        *header = {8, be16_At(list, 6), list[4] == 1};
        return true;
    }
    if (list[1] != 0)
    {
        return refuse(1, 7);
    }
    if ((list[2] & 0x7F) != 0)
    {
        return refuse(2, highest_Bit(list[2] & 0x7F));
    }
    *header = {4, list[3], false};
    return true;
}

// Accepts only a descriptor that repeats the given values, so the host cannot change capacity or
// block size. The list must hold 16 bytes from offset in the long form, 8 in the short. shortCount
// is separate because put_Mode_Header caps the short count; the caller must cap it likewise for a
// returned descriptor to match.
opStatus check_Block_Descriptor(ScsiIoCtx* ctx, std::span<const uint8_t> list, size_t offset, bool longForm,
                                uint64_t longCount, uint64_t shortCount, uint32_t blockLength)
{
    const auto at = [](size_t index) { return static_cast<uint16_t>(index); };
    if (longForm)
    {
        if (be64_At(list, offset) != longCount)
        {
            return invalid_Parameter_Field(ctx, at(offset), 7);
        }
        // The reserved bytes are tested one by one so that the field pointer names the exact byte
        // and bit.
        for (size_t index = offset + 8; index < offset + 12; ++index)
        {
            if (list[index] != 0)
            {
                return invalid_Parameter_Field(ctx, at(index), highest_Bit(list[index]));
            }
        }
        if (be32_At(list, offset + 12) != blockLength)
        {
            return invalid_Parameter_Field(ctx, at(offset + 12), 7);
        }
        return STATUS_SUCCESS;
    }
    if (static_cast<uint64_t>(be32_At(list, offset)) != shortCount)
    {
        return invalid_Parameter_Field(ctx, at(offset), 7);
    }
    if (list[offset + 4] != 0)
    {
        return invalid_Parameter_Field(ctx, at(offset + 4), highest_Bit(list[offset + 4]));
    }
    if (get_Be(list, offset + 5, 3) != blockLength)
    {
        return invalid_Parameter_Field(ctx, at(offset + 5), 7);
    }
    return STATUS_SUCCESS;
}

namespace
{
constexpr uint8_t OVERWRITE_COUNT_MASK = 0x1F;
constexpr uint8_t MOST_OVERWRITE_PASSES = 0x10;
} // namespace

bool overwrite_Parameter_List(ScsiIoCtx* ctx, uint32_t listLength, std::span<const uint8_t>* list,
                              opStatus* refusal)
{
    constexpr uint32_t LIST_LENGTH = 8;
    if (listLength != LIST_LENGTH)
    {
        *refusal = invalid_Cdb_Field(ctx, 7, 7);
        return false;
    }
    // The list is read only when the caller's buffer holds it.
    if (!buffer_Holds(ctx, LIST_LENGTH, 7, refusal))
    {
        return false;
    }
    // A view of the caller's buffer, not a copy, so *list is valid only as long as that buffer is.
    const std::span<const uint8_t> bytes(ctx->pdata, LIST_LENGTH);
    if ((bytes[0] & 0x40) != 0)
    {
        *refusal = invalid_Parameter_Field(ctx, 0, 6);
        return false;
    }
    if ((bytes[0] & 0x20) != 0)
    {
        *refusal = invalid_Parameter_Field(ctx, 0, 5);
        return false;
    }
    const uint8_t passes = bytes[0] & OVERWRITE_COUNT_MASK;
    // Accepts 1 to 16 passes. The five-bit field could carry up to 31, so 11h to 1Fh are refused
    // along with 0, with the pointer at the field's top bit.
    if (passes == 0 || passes > MOST_OVERWRITE_PASSES)
    {
        *refusal = invalid_Parameter_Field(ctx, 0, 4);
        return false;
    }
    // The pattern must be four bytes long, which with the four header bytes makes up the fixed
    // list length of 8.
    if (be16_At(bytes, 2) != 4)
    {
        *refusal = invalid_Parameter_Field(ctx, 2, 7);
        return false;
    }
    *list = bytes;
    return true;
}

uint8_t overwrite_Passes_Field(std::span<const uint8_t> list)
{
    const uint8_t passes = list[0] & OVERWRITE_COUNT_MASK;
    // NVMe keeps the pass count in four bits, where 0 stands for 16; 3 passes stay 3. The list
    // must have passed overwrite_Parameter_List, since larger counts are not caught here.
    return passes == MOST_OVERWRITE_PASSES ? 0 : passes;
}
} // namespace scsi_target
