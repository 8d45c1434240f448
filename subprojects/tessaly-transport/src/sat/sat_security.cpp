// SECURITY PROTOCOL IN and OUT: the trusted commands of the drive for every
// security protocol but EFh, which is the ATA Security feature set (its
// status as the ATA security information, its commands from the ATA
// security parameter data). Passwords live only in a zeroed buffer for the
// one command that carries them and are wiped afterwards; nothing prints them.
#include "sat_internal.h"

#include <algorithm>
#include <array>
#include <span>
#include <utility>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_sct.h"
#include "ata_security_cmds.h"
#include "byte_order.h"
#include "security_protocols.h"

namespace sat
{
namespace
{
constexpr uint32_t LARGEST_BYTE_LENGTH = 0x1FFFE00;   // 65535 blocks of 512 bytes
constexpr uint32_t BLOCK = 512;

struct tSecurityCdb
{
    uint8_t protocol;
    uint16_t specific;
    bool inc512;
    uint32_t length;
};

// The CDB checks both directions share: false with the refusal in *status.
bool parse(ScsiIoCtx* ctx, tSecurityCdb* request, opStatus* status)
{
    if ((ctx->cdb[4] & 0x7F) != 0)
    {
        *status = invalid_Cdb_Field(ctx, 4, highest_Bit(ctx->cdb[4] & 0x7F));
        return false;
    }
    for (const uint16_t index : {5, 10})
    {
        if (ctx->cdb[index] != 0)
        {
            *status = invalid_Cdb_Byte(ctx, index);
            return false;
        }
    }
    const std::span<const uint8_t> cdb(ctx->cdb, ctx->cdbLength);
    *request = {ctx->cdb[1], be16_At(cdb, 2), (ctx->cdb[4] & 0x80) != 0, be32_At(cdb, 6)};
    return true;
}

uint32_t round_Up_To_Block(uint32_t length)
{
    return (length + BLOCK - 1) / BLOCK * BLOCK;
}

// The 16 bytes of ATA security information from IDENTIFY data.
std::array<uint8_t, 16> security_Information(const tDevice* device)
{
    std::array<uint8_t, 16> info{0x00, 0x0E};
    const auto put_Time = [&](size_t offset, unsigned index) {
        const uint16_t value = word(device, index);
        if (is_ATA_Identify_Word_Valid(value))
        {
            put_Be(info, offset, value & 0x7FFF, 2);
        }
    };
    put_Time(2, 89);
    put_Time(4, 90);
    if (is_ATA_Identify_Word_Valid(word(device, 92)))
    {
        put_Be(info, 6, word(device, 92), 2);
    }
    const uint16_t status = word(device, 128);
    if (is_ATA_Identify_Word_Valid(status))
    {
        info[8] = (status >> 8) & 0x01;
        info[9] = static_cast<uint8_t>(status & 0x3C);
    }
    if (is_ATA_Identify_Word_Valid(word(device, 85)) && word_Bit(device, 85, 1))
    {
        info[9] |= 0x02;
    }
    if (is_ATA_Identify_Word_Valid(word(device, 82)) && word_Bit(device, 82, 1))
    {
        info[9] |= 0x01;
    }
    return info;
}

// Security compliance information in SPC byte order: the list length and
// each descriptor's type as big-endian values, the strings of a FIPS 140
// descriptor (type 0001h) in byte order. Each descriptor's length, which
// the drive returns big-endian, is kept and bounded by the data there is.
void convert_Compliance(std::span<uint8_t> data)
{
    if (data.size() < 4)
    {
        return;
    }
    std::reverse(data.begin(), data.begin() + 4);
    const uint64_t end = std::min<uint64_t>(data.size(), 4ULL + be32_At(data, 0));
    for (uint64_t offset = 4; offset + 8 <= end;)
    {
        std::swap(data[offset], data[offset + 1]);
        std::swap(data[offset + 2], data[offset + 3]);
        const uint64_t length = std::min<uint64_t>(be32_At(data, offset + 4), end - offset - 8);
        if (be16_At(data, offset) == 0x0001)
        {
            for (uint64_t at = offset + 16; at + 1 < offset + 8 + length; at += 2)
            {
                std::swap(data[at], data[at + 1]);
            }
        }
        offset += 8 + length;
    }
}

// The answer of security protocol 00h as SCSI has it.
void convert_Protocol_Information(uint16_t specific, std::span<uint8_t> data)
{
    switch (specific)
    {
    case 0x0000: {
        if (data.size() < 8)
        {
            return;
        }
        // The drive's list, with the ATA Security feature set added.
        const uint32_t listLength = be16_At(data, 6);
        if (8 + listLength < data.size())
        {
            data[8 + listLength] = SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD;
        }
        put_Be(data, 6, listLength + 1, 2);
        return;
    }
    case 0x0001:
        if (data.size() >= 4)
        {
            std::swap(data[2], data[3]);
        }
        return;
    case 0x0002:
        convert_Compliance(data);
        return;
    default:
        return;
    }
}

opStatus receive(ScsiIoCtx* ctx, const tSecurityCdb& request, uint8_t* buffer, uint32_t bytes)
{
    tDevice* device = ctx->device;
    const opStatus status = send_ATA_Trusted_Receive_Cmd(device, request.protocol, request.specific, buffer, bytes);
    if (status == STATUS_SUCCESS)
    {
        if (request.protocol == SECURITY_PROTOCOL_INFORMATION)
        {
            convert_Protocol_Information(request.specific, {buffer, bytes});
        }
        return STATUS_SUCCESS;
    }
    if (request.protocol == SECURITY_PROTOCOL_INFORMATION && request.specific == 0x0000)
    {
        // A drive without trusted commands still has the ATA Security feature set.
        std::fill_n(buffer, bytes, uint8_t{0});
        const std::array<uint8_t, 9> list{0, 0, 0, 0, 0, 0, 0x00, 0x01, SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD};
        std::copy_n(list.begin(), std::min<size_t>(list.size(), bytes), buffer);
        no_Sense(ctx);
        return STATUS_SUCCESS;
    }
    return ata_Result(ctx, STATUS_FAILURE);
}

// TRUSTED RECEIVE of bytes into a zeroed, aligned buffer; at most limit of
// them go to the caller.
opStatus receive_Into_Host(ScsiIoCtx* ctx, const tSecurityCdb& request, uint32_t bytes, uint32_t limit)
{
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(bytes, ctx->device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = receive(ctx, request, buffer.get(), bytes);
    if (status == STATUS_SUCCESS)
    {
        copy_To_Host(ctx, {buffer.get(), bytes}, limit);
    }
    return status;
}

opStatus non_Data(ScsiIoCtx* ctx, const tSecurityCdb& request, bool receiving)
{
    if (ata_Trusted_Non_Data(ctx->device, request.protocol, receiving, request.specific) != STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_FAILURE);
    }
    return STATUS_SUCCESS;
}

// TRUSTED SEND of the caller's first length bytes in a zeroed, aligned
// buffer of bytes.
opStatus send_From_Host(ScsiIoCtx* ctx, const tSecurityCdb& request, uint32_t bytes, uint32_t length)
{
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(bytes, ctx->device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::copy_n(ctx->pdata, length, buffer.get());
    if (send_ATA_Trusted_Send_Cmd(ctx->device, request.protocol, request.specific, buffer.get(), bytes) !=
        STATUS_SUCCESS)
    {
        return ata_Result(ctx, STATUS_FAILURE);
    }
    return STATUS_SUCCESS;
}

// A zeroed 512-byte block that is wiped again when it goes.
struct tSecurityBlock
{
    tAlignedBuffer buffer;
    explicit tSecurityBlock(const tDevice* device)
        : buffer(make_Zeroed_Aligned_Buffer(BLOCK, device->os_info.minimumAlignment))
    {
    }
    ~tSecurityBlock()
    {
        if (buffer)
        {
            volatile uint8_t* bytes = buffer.get();
            for (uint32_t index = 0; index < BLOCK; ++index)
            {
                bytes[index] = 0;
            }
        }
    }
    tSecurityBlock(const tSecurityBlock&) = delete;
    tSecurityBlock& operator=(const tSecurityBlock&) = delete;
};

void put_Word(uint8_t* block, unsigned index, uint16_t value)
{
    block[index * 2] = static_cast<uint8_t>(value);
    block[index * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

// SECURITY PROTOCOL OUT of the ATA Security feature set.
opStatus ata_Security(ScsiIoCtx* ctx, const tSecurityCdb& request)
{
    tDevice* device = ctx->device;
    const uint32_t available = ctx->pdata == nullptr ? 0 : std::min(request.length, ctx->dataLength);
    const uint16_t specific = request.specific;
    if (specific == 0x0003)
    {
        return ata_Security_Erase_Prepare(device) == STATUS_SUCCESS ? STATUS_SUCCESS : ata_Result(ctx, STATUS_FAILURE);
    }
    if (specific == 0x0005)
    {
        return ata_Security_Freeze_Lock(device) == STATUS_SUCCESS ? STATUS_SUCCESS : ata_Result(ctx, STATUS_FAILURE);
    }
    if (specific == 0 || specific > 0x0006)
    {
        return invalid_Cdb_Field(ctx, 2, 7, STATUS_FAILURE);
    }
    if (available < 34)
    {
        return invalid_Cdb_Field(ctx, 4, 7, STATUS_FAILURE);
    }
    const std::span<const uint8_t> parameters(ctx->pdata, available);
    const bool option = (parameters[0] & 0x01) != 0;
    const bool master = (parameters[1] & 0x01) != 0;
    tSecurityBlock block(device);
    if (!block.buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    uint8_t* security = block.buffer.get();
    for (unsigned index = 1; index <= 16; ++index)
    {
        put_Word(security, index, static_cast<uint16_t>(parameters[2 * index] << 8 | parameters[2 * index + 1]));
    }
    uint16_t control = master ? 0x0001 : 0x0000;
    opStatus status = STATUS_SUCCESS;
    switch (specific)
    {
    case 0x0001:
        control = static_cast<uint16_t>(control | (option ? 0x0100 : 0));
        if (master && available >= 36)
        {
            put_Word(security, 17, be16_At(parameters, 34));
        }
        put_Word(security, 0, control);
        status = ata_Security_Set_Password(device, security);
        break;
    case 0x0002:
        put_Word(security, 0, control);
        status = ata_Security_Unlock(device, security);
        break;
    case 0x0004:
        put_Word(security, 0, static_cast<uint16_t>(control | (option ? 0x0002 : 0)));
        status = ata_Security_Erase_Unit(device, security, ctx->timeout);
        break;
    default:   // 0006h
        put_Word(security, 0, control);
        status = ata_Security_Disable_Password(device, security);
        break;
    }
    return status == STATUS_SUCCESS ? STATUS_SUCCESS : ata_Result(ctx, STATUS_FAILURE);
}
} // namespace

opStatus translate_Security_Protocol_In(tDevice* device, ScsiIoCtx* ctx)
{
    tSecurityCdb request{};
    opStatus status = STATUS_SUCCESS;
    if (!parse(ctx, &request, &status))
    {
        return status;
    }
    no_Sense(ctx);
    if (ctx->pdata != nullptr)
    {
        std::fill_n(ctx->pdata, ctx->dataLength, uint8_t{0});
    }
    if (request.inc512)
    {
        if (request.length >= 0x10000)
        {
            return invalid_Cdb_Field(ctx, 6, 7, STATUS_FAILURE);
        }
        if (request.protocol == SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD)
        {
            return invalid_Cdb_Field(ctx, 4, 7, STATUS_FAILURE);
        }
        if (request.length == 0)
        {
            return non_Data(ctx, request, true);
        }
        // The blocks go to the caller's buffer: it must hold them.
        const uint32_t bytes = request.length * BLOCK;
        if (ctx->pdata == nullptr || ctx->dataLength < bytes)
        {
            return invalid_Cdb_Field(ctx, 6, 7, STATUS_BAD_PARAMETER);
        }
        return receive_Into_Host(ctx, request, bytes, bytes);
    }
    if (request.length > LARGEST_BYTE_LENGTH)
    {
        return invalid_Cdb_Field(ctx, 6, 7, STATUS_FAILURE);
    }
    if (request.protocol == SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD)
    {
        copy_To_Host(ctx, security_Information(device));
        return STATUS_SUCCESS;
    }
    if (request.length == 0)
    {
        return non_Data(ctx, request, true);
    }
    return receive_Into_Host(ctx, request, round_Up_To_Block(request.length), request.length);
}

opStatus translate_Security_Protocol_Out(tDevice*, ScsiIoCtx* ctx)
{
    tSecurityCdb request{};
    opStatus status = STATUS_SUCCESS;
    if (!parse(ctx, &request, &status))
    {
        return status;
    }
    no_Sense(ctx);
    if (request.inc512)
    {
        if (request.length >= 0x10000)
        {
            return invalid_Cdb_Field(ctx, 6, 7, STATUS_FAILURE);
        }
        if (request.protocol == SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD)
        {
            return invalid_Cdb_Field(ctx, 4, 7, STATUS_FAILURE);
        }
        if (request.length == 0)
        {
            return non_Data(ctx, request, false);
        }
        const uint32_t bytes = request.length * BLOCK;
        if (ctx->pdata == nullptr || ctx->dataLength < bytes)
        {
            return invalid_Cdb_Field(ctx, 6, 7, STATUS_BAD_PARAMETER);
        }
        return send_From_Host(ctx, request, bytes, bytes);
    }
    if (request.protocol == SECURITY_PROTOCOL_ATA_DEVICE_SERVER_PASSWORD)
    {
        return ata_Security(ctx, request);
    }
    if (request.length > LARGEST_BYTE_LENGTH)
    {
        return invalid_Cdb_Field(ctx, 6, 7, STATUS_FAILURE);
    }
    if (request.length == 0)
    {
        return non_Data(ctx, request, false);
    }
    // The parameter data is read only as far as the caller's buffer goes.
    if (ctx->pdata == nullptr || ctx->dataLength < request.length)
    {
        return invalid_Cdb_Field(ctx, 6, 7, STATUS_BAD_PARAMETER);
    }
    return send_From_Host(ctx, request, round_Up_To_Block(request.length), request.length);
}
} // namespace sat
