// REPORT SUPPORTED OPERATION CODES for an NVMe drive: the translator's own
// commands, from constant tables and the controller's capability bits.
#include "sntl_internal.h"

#include <algorithm>
#include <vector>

#include "byte_order.h"

namespace sntl
{
namespace
{
// Answers a request for the commands the translator offers on an NVMe drive.
// translate_Report_Supported_Operation_Codes checks the CDB, then picks all_Commands or
// one_Command by the reporting option and passes the finished reply with the host's allocation
// length to copy_To_Host. Both builders walk the one commands table and drop rows whose need has()
// does not find in the controller's identify data, so the list and the single answers agree. A new
// command needs a row here, and a new kind of condition needs both an enumerator and a case in
// has().
enum class eNeeds : uint8_t
{
    ALWAYS,
    SECURITY,          // OACS bit 0
    FIRMWARE,          // OACS bit 2
    WRITE_UNCORRECTABLE,   // ONCS bit 1
    DEALLOCATE,        // ONCS bit 2
    SANITIZE,          // any SANICAP method
    SANITIZE_CRYPTO,   // SANICAP bit 0
    SANITIZE_BLOCK,    // SANICAP bit 1
    SANITIZE_OVERWRITE,   // SANICAP bit 2
};

// Reads the controller data at each call, so the answer follows what the device record holds now.
// The switch has no default; a value outside the enumerators falls through to false and hides its
// row.
bool has(const tDevice* device, eNeeds needs)
{
    const uint32_t sanicap = ctrl(device).sanicap;
    switch (needs)
    {
    case eNeeds::ALWAYS:
        return true;
    case eNeeds::SECURITY:
        return oacs_Bit(device, 0);
    case eNeeds::FIRMWARE:
        return oacs_Bit(device, 2);
    case eNeeds::WRITE_UNCORRECTABLE:
        return oncs_Bit(device, 1);
    case eNeeds::DEALLOCATE:
        return oncs_Bit(device, 2);
    case eNeeds::SANITIZE:
        return sanicap != 0;
    case eNeeds::SANITIZE_CRYPTO:
        return (sanicap & 0x01) != 0;
    case eNeeds::SANITIZE_BLOCK:
        return (sanicap & 0x02) != 0;
    case eNeeds::SANITIZE_OVERWRITE:
        return (sanicap & 0x04) != 0;
    }
    return false;
}

// Lies outside 0 to 0xFFFF, the range of the CDB's 16-bit service action field, so a request that
// names a service action cannot match a row without one.
constexpr int NO_SERVICE_ACTION = -1;

// One command: its operation code, service action, what it needs of the
// drive and its CDB usage data (the operation code first; the CDB length is
// the usage data's length).
struct tCommandRow
{
    uint8_t opcode;
    // An int rather than a byte, so that NO_SERVICE_ACTION stays distinct from each real service
    // action, 0 included.
    int serviceAction;
    eNeeds needs;
    // Sixteen bytes hold the longest CDB in the table. Shorter initializers are filled up with
    // zeros, so the array alone does not tell how many bytes count.
    uint8_t usage[16];
    // Kept by hand and must equal the number of usage bytes meant: one_Command copies this many
    // and all_Commands reports it as the CDB length.
    uint8_t length;
};

// Eight fully used bytes: the 8-byte LBA of a 16-byte CDB, or the 4-byte LBA and 4-byte length of
// a 12-byte one. It is undefined after the table, so the short name does not reach later code.
#define FF8 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
// In the order of the all-commands list.
constexpr tCommandRow commands[] = {
    {0x00, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x00, 0, 0, 0, 0, 0}, 6},
    {0x03, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x03, 0x01, 0, 0, 0xFF, 0}, 6},
    {0x08, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x08, 0x1F, 0xFF, 0xFF, 0xFF, 0}, 6},
    {0x0A, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x0A, 0x1F, 0xFF, 0xFF, 0xFF, 0}, 6},
    {0x12, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x12, 0x01, 0xFF, 0xFF, 0xFF, 0}, 6},
    {0x15, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x15, 0x11, 0, 0, 0xFF, 0}, 6},
    {0x1A, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x1A, 0x08, 0x3F, 0xFF, 0xFF, 0}, 6},
    {0x1B, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x1B, 0, 0, 0x0F, 0xF7, 0}, 6},
    {0x1D, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x1D, 0xE4, 0, 0, 0, 0}, 6},
    {0x25, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10},
    {0x28, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x28, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0}, 10},
    {0x2A, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x2A, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0}, 10},
    {0x2F, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x2F, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0}, 10},
    {0x35, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x35, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0}, 10},
    {0x3B, 0x05, eNeeds::FIRMWARE, {0x3B, 0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, 10},
    {0x3B, 0x0D, eNeeds::FIRMWARE, {0x3B, 0x8D, 0, 0x3F, 0xFE, 0, 0x3F, 0xFE, 0, 0}, 10},
    {0x3B, 0x0E, eNeeds::FIRMWARE, {0x3B, 0x0E, 0, 0x3F, 0xFE, 0, 0x3F, 0xFE, 0, 0}, 10},
    {0x3B, 0x0F, eNeeds::FIRMWARE, {0x3B, 0x0F, 0, 0x3F, 0xFE, 0, 0x3F, 0xFE, 0, 0}, 10},
    {0x3F, NO_SERVICE_ACTION, eNeeds::WRITE_UNCORRECTABLE, {0x3F, 0xC0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 10},
    {0x42, NO_SERVICE_ACTION, eNeeds::DEALLOCATE, {0x42, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 10},
    {0x48, 0x01, eNeeds::SANITIZE_OVERWRITE, {0x48, 0x21, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 10},
    {0x48, 0x02, eNeeds::SANITIZE_BLOCK, {0x48, 0x22, 0, 0, 0, 0, 0, 0, 0, 0}, 10},
    {0x48, 0x03, eNeeds::SANITIZE_CRYPTO, {0x48, 0x23, 0, 0, 0, 0, 0, 0, 0, 0}, 10},
    {0x48, 0x1F, eNeeds::SANITIZE, {0x48, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}, 10},
    {0x4D, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x4D, 0, 0x7F, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}, 10},
    {0x55, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x55, 0x11, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, 10},
    {0x5A, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x5A, 0x18, 0x3F, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0}, 10},
    {0x88, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x88, 0x08, FF8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 16},
    {0x8A, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x8A, 0x08, FF8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 16},
    {0x8F, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x8F, 0x06, FF8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 16},
    {0x91, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0x91, 0x00, FF8, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 16},
    {0x9E, 0x10, eNeeds::ALWAYS, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 16},
    {0x9F, 0x11, eNeeds::WRITE_UNCORRECTABLE, {0x9F, 0xD1, FF8, 0, 0, 0, 0, 0, 0}, 16},
    {0xA0, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0xA0, 0, 0x13, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 12},
    {0xA2, NO_SERVICE_ACTION, eNeeds::SECURITY, {0xA2, 0xFF, 0xFF, 0xFF, 0x80, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 12},
    {0xA3, 0x0C, eNeeds::ALWAYS, {0xA3, 0x0C, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 12},
    {0xA8, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0xA8, 0x08, FF8, 0, 0}, 12},
    {0xAA, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0xAA, 0x08, FF8, 0, 0}, 12},
    {0xAF, NO_SERVICE_ACTION, eNeeds::ALWAYS, {0xAF, 0x06, FF8, 0, 0}, 12},
    {0xB5, NO_SERVICE_ACTION, eNeeds::SECURITY, {0xB5, 0xFF, 0xFF, 0xFF, 0x80, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 12},
};
#undef FF8

// The room each caller adds before it calls the descriptor builder. It must match the 12 bytes the
// builder writes, because the builder writes nothing when the buffer is too small.
constexpr uint32_t TIMEOUTS_DESCRIPTOR_LENGTH = 12;

std::vector<uint8_t> all_Commands(const tDevice* device, bool timeouts)
{
    // Four bytes are held back for the list length, which is known only after the last row.
    std::vector<uint8_t> data(4, 0);
    for (const tCommandRow& row : commands)
    {
        if (!has(device, row.needs))
        {
            continue;
        }
        const bool serviceAction = row.serviceAction != NO_SERVICE_ACTION;
        // Bytes 2 and 6 can stay zero because the service actions and CDB lengths in the table fit
        // one byte. In byte 5, bit 0 marks a valid service action and bit 1 a timeouts descriptor
        // that follows. The row 48h/01h with timeouts becomes 48 00 00 01 00 03 00 0A.
        const uint8_t descriptor[8] = {row.opcode,
                                       0,
                                       0,
                                       static_cast<uint8_t>(serviceAction ? row.serviceAction : 0),
                                       0,
                                       static_cast<uint8_t>((serviceAction ? 0x01 : 0) | (timeouts ? 0x02 : 0)),
                                       0,
                                       row.length};
        data.insert(data.end(), std::begin(descriptor), std::end(descriptor));
        if (timeouts)
        {
            // The offset is taken before the resize, so it points at the first new byte, right
            // behind this command's descriptor.
            uint32_t offset = static_cast<uint32_t>(data.size());
            data.resize(data.size() + TIMEOUTS_DESCRIPTOR_LENGTH, 0);
            sntl_Set_Command_Timeouts_Descriptor(data.data(), static_cast<uint32_t>(data.size()), &offset);
        }
    }
    // The length leaves out its own four bytes. A command adds 8 to it, or 20 with timeouts.
    put_Be(data, 0, data.size() - 4, 4);
    return data;
}

std::vector<uint8_t> one_Command(const tDevice* device, uint8_t opcode, int serviceAction, bool timeouts)
{
    const tCommandRow* found = nullptr;
    for (const tCommandRow& row : commands)
    {
        // Code and service action must match as a pair: 48h asked without a service action finds
        // no row. No pair occurs twice in the table, so going on after a match cannot change the
        // result. A row the drive lacks is treated like a code that is not there.
        if (row.opcode == opcode && row.serviceAction == serviceAction && has(device, row.needs))
        {
            found = &row;
        }
    }
    const uint8_t timeoutsFlag = timeouts ? 0x80 : 0x00;
    std::vector<uint8_t> data(4, 0);
    if (found == nullptr)
    {
        // Support value 1 means not supported. The usage data is then one byte long, the operation
        // code itself.
        data[1] = static_cast<uint8_t>(0x01 | timeoutsFlag);
        data[3] = 1;
        data.push_back(opcode);
    }
    else
    {
        // Support value 3 means supported as the standard defines it. With timeouts asked for, bit
        // 7 is set too, giving 83h. Byte 2 stays zero since no CDB in the table is longer than 16
        // bytes.
        data[1] = static_cast<uint8_t>(0x03 | timeoutsFlag);
        data[3] = found->length;
        data.insert(data.end(), found->usage, found->usage + found->length);
    }
    // The descriptor follows the usage data, so its place varies: offset 14 for a 10-byte CDB,
    // offset 5 for an unsupported code.
    if (timeouts)
    {
        uint32_t offset = static_cast<uint32_t>(data.size());
        data.resize(data.size() + TIMEOUTS_DESCRIPTOR_LENGTH, 0);
        sntl_Set_Command_Timeouts_Descriptor(data.data(), static_cast<uint32_t>(data.size()), &offset);
    }
    return data;
}
} // namespace

[[nodiscard]]
opStatus translate_Report_Supported_Operation_Codes(tDevice* device, ScsiIoCtx* ctx)
{
    // The low five bits hold the service action that selects this command, so only the upper three
    // are checked. With several bits set, the field pointer names the highest: A0h gives bit 7.
    if ((ctx->cdb[1] & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xE0));
    }
    // Bits 6 to 3 are reserved; bit 7 asks for timeouts and bits 2 to 0 are the reporting options.
    if ((ctx->cdb[2] & 0x78) != 0)
    {
        return invalid_Cdb_Field(ctx, 2, highest_Bit(ctx->cdb[2] & 0x78));
    }
    if (ctx->cdb[10] != 0)
    {
        return invalid_Cdb_Byte(ctx, 10);
    }
    const uint8_t options = ctx->cdb[2] & 0x07;
    const bool timeouts = (ctx->cdb[2] & 0x80) != 0;
    const uint8_t opcode = ctx->cdb[3];
    const uint16_t serviceAction = be16_At(ctx->cdb, 4);
    const uint32_t allocation = be32_At(ctx->cdb, 6);
    std::vector<uint8_t> data;
    switch (options)
    {
    case 0:
        data = all_Commands(device, timeouts);
        break;
    case 1:
    case 3:
        data = one_Command(device, opcode, NO_SERVICE_ACTION, timeouts);
        break;
    case 2:
        data = one_Command(device, opcode, serviceAction, timeouts);
        break;
    default:
        // Options 4 to 7 end here. The pointer names bit 2, the top bit of the three-bit options
        // field.
        return invalid_Cdb_Field(ctx, 2, 2);
    }
    // The length in the reply's header describes the whole reply, whatever allocation length the
    // host gave.
    copy_To_Host(ctx, data, allocation);
    return STATUS_SUCCESS;
}
} // namespace sntl
