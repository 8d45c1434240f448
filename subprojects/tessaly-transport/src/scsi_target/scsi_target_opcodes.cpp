// REPORT SUPPORTED OPERATION CODES from a target's table of commands.
#include "scsi_target_opcodes.h"

#include <array>
#include <vector>

#include "byte_order.h"
#include "scsi_target_sense.h"

namespace scsi_target
{
namespace
{
// Builds the reply to REPORT SUPPORTED OPERATION CODES from a table that the calling target
// supplies. report_Supported_Operation_Codes checks the CDB and lets all_Commands or one_Command
// fill a reply vector; when no row fits, unknown_Code fills it and picks the status. The reply is
// copied to the host in one place at the end, also when the status is a failure. Rows the drive
// lacks are skipped in each lookup, so the list and the single answers agree.
bool supported(const tDevice* device, const tOperationRow& row)
{
    return row.supported == nullptr || row.supported(device);
}

void append_Command_Timeouts_Descriptor(std::vector<uint8_t>& reply)
{
    // The old size is the write position and must be read before the vector grows. Growing comes
    // before the builder call, since the builder writes nothing into a buffer that cannot hold the
    // descriptor.
    uint32_t offset = static_cast<uint32_t>(reply.size());
    reply.resize(reply.size() + COMMAND_TIMEOUTS_DESCRIPTOR_LENGTH, 0);
    set_Command_Timeouts_Descriptor(reply.data(), static_cast<uint32_t>(reply.size()), &offset);
}

std::vector<uint8_t> all_Commands(const tOperationCodes& table, const tDevice* device, bool rctd)
{
    std::vector<uint8_t> reply(4, 0);
    for (const tOperationRow& row : table.rows)
    {
        if (!supported(device, row))
        {
            continue;
        }
        const bool serviceAction = row.serviceAction != NO_SERVICE_ACTION;
        // A row without a service action reports 0 here; bit 0 of byte 5 tells it from a real
        // service action 0.
        const uint16_t action = serviceAction ? static_cast<uint16_t>(row.serviceAction) : 0;
        const std::array<uint8_t, 8> descriptor{row.opcode,
                                                0x00,
                                                static_cast<uint8_t>(action >> 8),
                                                static_cast<uint8_t>(action),
                                                0x00,
                                                static_cast<uint8_t>((rctd ? 0x02 : 0) | (serviceAction ? 0x01 : 0)),
                                                static_cast<uint8_t>(row.usage.size() >> 8),
                                                static_cast<uint8_t>(row.usage.size())};
        reply.insert(reply.end(), descriptor.begin(), descriptor.end());
        if (rctd)
        {
            append_Command_Timeouts_Descriptor(reply);
        }
    }
    // The length field counts what follows it, so its own four bytes are taken off.
    put_Be(reply, 0, reply.size() - 4, 4);
    return reply;
}

// The one-command answer for the row that matches (the operation code alone
// when serviceAction is NO_SERVICE_ACTION); false when none does.
bool one_Command(const tOperationCodes& table, const tDevice* device, uint8_t opcode, int serviceAction, bool rctd,
                 std::vector<uint8_t>& reply)
{
    for (const tOperationRow& row : table.rows)
    {
        // The first row that passes all three tests answers. Until then reply is untouched, so a
        // caller may try again with another service action.
        if (row.opcode != opcode || row.serviceAction != serviceAction || !supported(device, row))
        {
            continue;
        }
        reply = {0x00, static_cast<uint8_t>(rctd ? 0x83 : 0x03), static_cast<uint8_t>(row.usage.size() >> 8),
                 static_cast<uint8_t>(row.usage.size())};
        reply.insert(reply.end(), row.usage.begin(), row.usage.end());
        if (rctd)
        {
            append_Command_Timeouts_Descriptor(reply);
        }
        return true;
    }
    return false;
}

// Support 001b: the code is not supported.
opStatus unknown_Code(const tOperationCodes& table, uint8_t opcode, bool rctd, std::vector<uint8_t>& reply)
{
    // In this mode the reply is the bare five bytes: bit 7 stays clear and no timeouts descriptor
    // follows, even when rctd asked for one.
    if (table.unknownCodeFails)
    {
        reply = {0x00, 0x01, 0x00, 0x01, opcode};
        return STATUS_NOT_SUPPORTED;
    }
    reply = {0x00, static_cast<uint8_t>(rctd ? 0x81 : 0x01), 0x00, 0x01, opcode};
    if (rctd)
    {
        append_Command_Timeouts_Descriptor(reply);
    }
    return STATUS_SUCCESS;
}
} // namespace

opStatus report_Supported_Operation_Codes(const tOperationCodes& table, tDevice* device, ScsiIoCtx* ctx)
{
    const uint8_t* cdb = ctx->cdb;
    if ((cdb[1] & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(cdb[1] & 0xE0));
    }
    if ((cdb[2] & 0x78) != 0)
    {
        return invalid_Cdb_Field(ctx, 2, highest_Bit(cdb[2] & 0x78));
    }
    if (cdb[10] != 0)
    {
        return invalid_Cdb_Byte(ctx, 10);
    }
    const uint8_t options = cdb[2] & 0x07;
    // Refused before the switch, so its default branch sees only options 1 and 3.
    if (options > 3)
    {
        return invalid_Cdb_Field(ctx, 2, 2);
    }
    const bool rctd = (cdb[2] & 0x80) != 0;
    const uint8_t opcode = cdb[3];
    // The 16-bit value widens to 0 to 65535 and so never equals NO_SERVICE_ACTION, which is -1.
    const int serviceAction = static_cast<int>(be16_At({cdb, SCSI_IO_CTX_MAX_CDB_LEN}, 4));
    std::vector<uint8_t> reply;
    opStatus status = STATUS_SUCCESS;
    bool found = true;
    switch (options)
    {
    case 0:
        reply = all_Commands(table, device, rctd);
        break;
    case 2:
        found = one_Command(table, device, opcode, serviceAction, rctd, reply);
        break;
    default:
        // The code alone is tried first. The second lookup runs only if that fails, for option 3,
        // and if the target's table allows it.
        found = one_Command(table, device, opcode, NO_SERVICE_ACTION, rctd, reply) ||
                (options == 3 && table.optionThreeTriesServiceAction &&
                 one_Command(table, device, opcode, serviceAction, rctd, reply));
        break;
    }
    if (!found)
    {
        status = unknown_Code(table, opcode, rctd, reply);
    }
    // Runs for an unknown code as well, so the host gets the not supported data even when the
    // status returned is NOT_SUPPORTED.
    copy_To_Host(ctx, reply, static_cast<uint32_t>(be32_At({cdb, SCSI_IO_CTX_MAX_CDB_LEN}, 6)));
    return status;
}
} // namespace scsi_target
