// PERSISTENT RESERVE IN and OUT for an NVMe namespace: the NVMe reservation
// report read back as SCSI data, and the SCSI actions as NVMe reservation
// commands. Keys are big-endian in SCSI data and little-endian in NVMe data.
#include "sntl_internal.h"

#include <algorithm>
#include <array>
#include <vector>

#include "byte_order.h"

namespace sntl
{
namespace
{
// Persistent Reserve In reads the drive's reservation report into a tReport, and one of three
// builders lays it out as SCSI data; the capabilities action instead uses Identify Namespace and a
// feature. Persistent Reserve Out validates the CDB and a 24-byte parameter list, then maps the
// service action to a register, acquire or release command. No reservation state is kept here, so
// the drive decides conflicts. When the drive fails a command, the error goes to the host as sense
// while the function returns STATUS_SUCCESS.
constexpr uint32_t REPORT_LENGTH = 4096;
constexpr size_t REPORT_HEADER = 24;
constexpr size_t ENTRY_LENGTH = 24;
// Registered-controller entries that lie wholly inside the report.
constexpr size_t MOST_ENTRIES = (REPORT_LENGTH - REPORT_HEADER) / ENTRY_LENGTH;

// The index is the NVMe type and the entry the SCSI one, which skips 2 and 4: NVMe 2, exclusive
// access, becomes SCSI 3. A type past the table gives 0x0F.
uint8_t scsi_Type(uint8_t nvmeType)
{
    constexpr uint8_t types[] = {0, 1, 3, 5, 6, 7, 8};
    return nvmeType < std::size(types) ? types[nvmeType] : 0x0F;
}

// The NVMe reservation type of a SCSI TYPE, or -1 for a type without one.
int nvme_Type(uint8_t scsiType)
{
    // This table must stay the same as the one in scsi_Type, since the two functions are inverses.
    // SCSI 8 is found at index 6, while 2 is not found; 0 maps to 0 and so is not an error.
    constexpr uint8_t types[] = {0, 1, 3, 5, 6, 7, 8};
    for (size_t index = 0; index < std::size(types); ++index)
    {
        if (types[index] == scsiType)
        {
            return static_cast<int>(index);
        }
    }
    return -1;
}

// An 8-byte key with its byte order reversed.
void put_Reversed_Key(std::span<uint8_t> out, size_t offset, std::span<const uint8_t> in, size_t inOffset)
{
    // Reversal is its own inverse, so one function serves both directions: a key ending in 01
    // comes out starting with 01. The two spans must not overlap, because bytes are written before
    // the rest are read.
    for (size_t index = 0; index < 8; ++index)
    {
        out[offset + index] = in[inOffset + 7 - index];
    }
}

// The report owns its buffer, and the spans from bytes() and entry() point into it, so they must
// not outlive it. An index passed to entry() must be below entries.
struct tReport
{
    tAlignedBuffer buffer;
    uint32_t generation = 0;
    uint8_t type = 0;
    size_t entries = 0;   // the registered controllers the report holds
    std::span<const uint8_t> bytes() const { return {buffer.get(), REPORT_LENGTH}; }
    std::span<const uint8_t> entry(size_t index) const
    {
        return bytes().subspan(REPORT_HEADER + index * ENTRY_LENGTH, ENTRY_LENGTH);
    }
};

[[nodiscard]]
opStatus read_Report(tDevice* device, tReport* report)
{
    // The fields after the buffer are filled only on success; until then generation, type and
    // entries stay 0.
    report->buffer = make_Zeroed_Aligned_Buffer(REPORT_LENGTH, device->os_info.minimumAlignment);
    if (!report->buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = nvme_Reservation_Report(device, false, report->buffer.get(), REPORT_LENGTH);
    if (status == STATUS_SUCCESS)
    {
        report->generation = le32_At(report->bytes(), 0);
        report->type = report->bytes()[4];
        // The drive's count may exceed what fits in the buffer. The limit is (4096 - 24) / 24 =
        // 169, so a count of 200 becomes 169 and entry() stays inside the report.
        report->entries = std::min<size_t>(le16_At(report->bytes(), 5), MOST_ENTRIES);
    }
    return status;
}

std::vector<uint8_t> read_Keys(const tReport& report)
{
    // An 8-byte header holds the generation and the length of the keys after it: two registrants
    // give 24 bytes with a length field of 16. The key is at byte 16 of a report entry.
    std::vector<uint8_t> data(8 + report.entries * 8, 0);
    put_Be(data, 0, report.generation, 4);
    put_Be(data, 4, report.entries * 8, 4);
    for (size_t index = 0; index < report.entries; ++index)
    {
        put_Reversed_Key(data, 8 + index * 8, report.entry(index), 16);
    }
    return data;
}

std::vector<uint8_t> read_Reservation(const tReport& report)
{
    for (size_t index = 0; index < report.entries; ++index)
    {
        const std::span<const uint8_t> entry = report.entry(index);
        // Bit 0 of the entry's status byte marks a reservation holder. The first holder found
        // supplies the key, and the search ends there.
        if ((entry[2] & 0x01) != 0)
        {
            std::vector<uint8_t> data(24, 0);
            put_Be(data, 0, report.generation, 4);
            // The length field counts the 16 bytes after the header: key, reserved bytes, and
            // scope and type. Scope stays 0, the logical unit, in the upper half of byte 21.
            put_Be(data, 4, 16, 4);
            put_Reversed_Key(data, 8, entry, 16);
            data[21] = scsi_Type(report.type);
            return data;
        }
    }
    // With no holder the answer is the header alone, and its length field of 0 tells the host that
    // nothing is reserved.
    std::vector<uint8_t> data(8, 0);
    put_Be(data, 0, report.generation, 4);
    return data;
}

std::vector<uint8_t> read_Full_Status(const tReport& report)
{
    // A descriptor is 24 fixed bytes plus 8 bytes of host identifier, which stand where SCSI has
    // the TransportID.
    constexpr size_t DESCRIPTOR_LENGTH = 32;
    std::vector<uint8_t> data(8 + report.entries * DESCRIPTOR_LENGTH, 0);
    put_Be(data, 0, report.generation, 4);
    put_Be(data, 4, report.entries * DESCRIPTOR_LENGTH, 4);
    for (size_t index = 0; index < report.entries; ++index)
    {
        const std::span<const uint8_t> entry = report.entry(index);
        const size_t at = 8 + index * DESCRIPTOR_LENGTH;
        put_Reversed_Key(data, at, entry, 16);
        // Bit 1 is ALL_TG_PT and is set for each registrant; bit 0 marks the holder.
        data[at + 12] = static_cast<uint8_t>(0x02 | ((entry[2] & 0x01) != 0 ? 0x01 : 0));
        data[at + 13] = scsi_Type(report.type);
        // The NVMe controller ID is given as the relative target port identifier. The 8 written
        // next is the length of the identifier that ends the descriptor.
        put_Be(data, at + 18, le16_At(entry, 0), 2);
        put_Be(data, at + 20, 8, 4);
        put_Reversed_Key(data, at + 24, entry, 8);
    }
    return data;
}

[[nodiscard]]
opStatus report_Capabilities(tDevice* device, ScsiIoCtx* ctx)
{
    tAlignedBuffer identify = make_Zeroed_Aligned_Buffer(NVME_IDENTIFY_DATA_LEN, device->os_info.minimumAlignment);
    if (!identify)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (nvme_Identify(device, identify.get(), device->drive_info.namespaceID, NVME_CNS_NAMESPACE) != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return STATUS_SUCCESS;
    }
    nvmeFeaturesCmdOpt options{};
    options.fid = NVME_FEATURE_RESERVATION_PERSISTENCE;
    options.nsid = device->drive_info.namespaceID;
    if (nvme_Get_Features(device, &options) != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return STATUS_SUCCESS;
    }
    // Byte 31 of Identify Namespace is RESCAP: bit 0 is persistence through power loss, and bits 1
    // to 6 are the supported reservation types.
    const uint8_t capabilities = identify[31];
    std::array<uint8_t, 8> data{};
    data[1] = 0x08;
    // Byte 2 tells what the drive can do, with bit 0 for persistence; byte 3 tells what is active
    // now, from the feature just read. Bit 7 of byte 3 marks the type mask below as valid.
    data[2] = static_cast<uint8_t>(0x04 | ((capabilities & 0x01) != 0 ? 0x01 : 0));
    data[3] = static_cast<uint8_t>(0x80 | ((options.featSetGetValue & 0x01) != 0 ? 0x01 : 0));
    constexpr uint8_t typeBits[] = {0x02, 0x08, 0x20, 0x40, 0x80};
    // RESCAP bits 1 to 5 are not in SCSI mask order, hence the table: bit 2, exclusive access,
    // becomes 0x08. With all five set, byte 4 is 0xEA. Bit 6 goes to byte 5, where SCSI keeps the
    // mask's last type.
    for (unsigned bit = 1; bit <= 5; ++bit)
    {
        if ((capabilities & (1U << bit)) != 0)
        {
            data[4] = static_cast<uint8_t>(data[4] | typeBits[bit - 1]);
        }
    }
    data[5] = (capabilities & 0x40) != 0 ? 0x01 : 0x00;
    copy_To_Host(ctx, data, be16_At(ctx->cdb, 7));
    return STATUS_SUCCESS;
}
} // namespace

[[nodiscard]]
opStatus translate_Persistent_Reserve_In(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xE0));
    }
    const int reserved = first_Set_Byte(ctx, 2, 6);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    const uint8_t serviceAction = ctx->cdb[1] & 0x1F;
    // Capabilities are answered before the report is read, since they do not depend on it.
    if (serviceAction == 0x02)
    {
        return report_Capabilities(device, ctx);
    }
    if (serviceAction > 0x03)
    {
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    tReport report;
    const opStatus status = read_Report(device, &report);
    if (status == STATUS_MEMORY_FAILURE)
    {
        return serviceAction == 0x03 ? STATUS_FAILURE : STATUS_MEMORY_FAILURE;
    }
    // Allocation failure has already returned, so a failure here came from the report command and
    // has an NVMe status to turn into sense.
    if (status != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
        return STATUS_SUCCESS;
    }
    const std::vector<uint8_t> data = serviceAction == 0x00   ? read_Keys(report)
                                      : serviceAction == 0x01 ? read_Reservation(report)
                                                              : read_Full_Status(report);
    // The length fields inside the data describe the whole answer, whatever allocation length the
    // CDB gives in bytes 7 and 8.
    copy_To_Host(ctx, data, be16_At(ctx->cdb, 7));
    return STATUS_SUCCESS;
}

namespace
{
constexpr uint32_t PARAMETER_LIST_LENGTH = 24;

// The NVMe reservation data: keys reversed into little-endian order.
tAlignedBuffer reservation_Data(const tDevice* device, std::span<const uint8_t> list, bool secondKey)
{
    // The first 8 bytes take the current key and the last 8 the second key, which stays zero
    // unless asked for. An empty buffer means the allocation failed, so callers must test it.
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(16, device->os_info.minimumAlignment);
    if (data)
    {
        const std::span<uint8_t> bytes(data.get(), 16);
        put_Reversed_Key(bytes, 0, list, 0);
        if (secondKey)
        {
            put_Reversed_Key(bytes, 8, list, 8);
        }
    }
    return data;
}

// Flags and reserved bytes of every action but REGISTER AND MOVE.
[[nodiscard]]
opStatus check_Parameter_List(ScsiIoCtx* ctx, std::span<const uint8_t> list)
{
    if (be32_At(list, 16) != 0)
    {
        return invalid_Parameter_Field(ctx, 16, 7);
    }
    // The mask covers bit 3, SPEC_I_PT, as well as the reserved bits above it. With the next test,
    // just bits 2 and 0 of this byte can pass.
    if ((list[20] & 0xF8) != 0)
    {
        return invalid_Parameter_Field(ctx, 20, 3);
    }
    if ((list[20] & 0x02) != 0)
    {
        return invalid_Parameter_Field(ctx, 20, 1);
    }
    if (list[21] != 0)
    {
        return invalid_Parameter_Field(ctx, 21, highest_Bit(list[21]));
    }
    if (be16_At(list, 22) != 0)
    {
        return invalid_Parameter_Field(ctx, 22, 7);
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus register_Key(tDevice* device, ScsiIoCtx* ctx, std::span<const uint8_t> list, bool ignoreExisting)
{
    // A new key of zero is the SCSI way to remove a registration; NVMe has a separate register
    // action for it, 1 instead of 0.
    const bool unregister = be64_At(list, 8) == 0;
    const bool persist = (list[20] & 0x01) != 0;
    uint8_t changePersistence = 2;   // 10b: no persistence through power loss
    if (persist)
    {
        // Persistence is refused if the namespace lacks it. Otherwise the feature is set before
        // the key is registered, and a failure there ends the action with the registration
        // untouched.
        if ((ns(device).rescap & 0x01) == 0)
        {
            return invalid_Parameter_Field(ctx, 17, 0);
        }
        nvmeFeaturesCmdOpt options{};
        options.fid = NVME_FEATURE_RESERVATION_PERSISTENCE;
        options.featSetGetValue = 1;
        options.nsid = device->drive_info.namespaceID;
        if (nvme_Set_Features(device, &options) != STATUS_SUCCESS)
        {
            nvme_Status_Sense(ctx);
            return STATUS_SUCCESS;
        }
        changePersistence = 3;
    }
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(16, device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const std::span<uint8_t> bytes(data.get(), 16);
    // Unregistering must name the key being removed, so the current key is copied in that case.
    // For a new registration those 8 bytes stay zero and the new key goes in the second half.
    if (unregister)
    {
        put_Reversed_Key(bytes, 0, list, 0);
    }
    put_Reversed_Key(bytes, 8, list, 8);
    if (nvme_Reservation_Register(device, changePersistence, ignoreExisting, unregister ? 1 : 0, data.get(), 16) !=
        STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
    }
    return STATUS_SUCCESS;
}
} // namespace

[[nodiscard]]
opStatus translate_Persistent_Reserve_Out(tDevice* device, ScsiIoCtx* ctx)
{
    if ((ctx->cdb[1] & 0xE0) != 0)
    {
        return invalid_Cdb_Field(ctx, 1, highest_Bit(ctx->cdb[1] & 0xE0));
    }
    // The upper half of this byte is the scope; only 0, the logical unit, is accepted.
    if ((ctx->cdb[2] & 0xF0) != 0)
    {
        return invalid_Cdb_Field(ctx, 2, 7);
    }
    const int reserved = first_Set_Byte(ctx, 3, 4);
    if (reserved >= 0)
    {
        return invalid_Cdb_Byte(ctx, static_cast<uint16_t>(reserved));
    }
    const uint32_t listLength = be32_At(ctx->cdb, 5);
    // A longer list is accepted, but just its first 24 bytes are checked for and read.
    if (listLength < PARAMETER_LIST_LENGTH)
    {
        return invalid_Cdb_Field(ctx, 5, 7);
    }
    opStatus refusal = STATUS_SUCCESS;
    if (!parameter_List_Fits(ctx, PARAMETER_LIST_LENGTH, 5, &refusal))
    {
        return refusal;
    }
    const std::span<const uint8_t> list(ctx->pdata, PARAMETER_LIST_LENGTH);
    const uint8_t serviceAction = ctx->cdb[1] & 0x1F;
    // The type is worked out here but tested further down, after the register actions have
    // returned, because they do not use it.
    const int type = nvme_Type(ctx->cdb[2] & 0x0F);
    // This action lays out its list differently, with a port identifier in bytes 18 and 19. It
    // must be handled before check_Parameter_List, which demands zeros there.
    if (serviceAction == 0x07)   // register and move
    {
        if (list[16] != 0)
        {
            return invalid_Parameter_Field(ctx, 16, highest_Bit(list[16]));
        }
        // Bit 0 may be set; the mask refuses the others, among them bit 1, the request to
        // unregister the old key.
        if ((list[17] & 0xFE) != 0)
        {
            return invalid_Parameter_Field(ctx, 17, highest_Bit(list[17] & 0xFE));
        }
        tAlignedBuffer data = reservation_Data(device, list, true);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // Register action 2 replaces the current key with the second one, and 0 leaves the
        // persistence state unchanged.
        if (nvme_Reservation_Register(device, 0, false, 2, data.get(), 16) != STATUS_SUCCESS)
        {
            nvme_Status_Sense(ctx);
        }
        return STATUS_SUCCESS;
    }
    if (serviceAction > 0x06)
    {
        return invalid_Cdb_Field(ctx, 1, 4);
    }
    const opStatus checked = check_Parameter_List(ctx, list);
    if (checked != STATUS_SUCCESS)
    {
        return checked;
    }
    if (serviceAction == 0x00 || serviceAction == 0x06)
    {
        return register_Key(device, ctx, list, serviceAction == 0x06);
    }
    if (type < 0)
    {
        return invalid_Cdb_Field(ctx, 2, 3);
    }
    opStatus status = STATUS_SUCCESS;
    if (serviceAction == 0x01 || serviceAction == 0x04 || serviceAction == 0x05)
    {
        // Reserve, preempt, and preempt and abort become acquire actions 0, 1 and 2. The two
        // preempt forms also need the second key, which names the registrant to be displaced.
        const uint8_t acquireAction = serviceAction == 0x01 ? 0 : (serviceAction == 0x04 ? 1 : 2);
        tAlignedBuffer data = reservation_Data(device, list, serviceAction != 0x01);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        status = nvme_Reservation_Acquire(device, static_cast<uint8_t>(type), false, acquireAction, data.get(), 16);
    }
    else
    {
        tAlignedBuffer data = reservation_Data(device, list, false);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // What remains is 0x02, release, and 0x03, clear, sent as release actions 0 and 1. They
        // carry just the current key, so 8 of the buffer's 16 bytes are passed.
        status = nvme_Reservation_Release(device, static_cast<uint8_t>(type), false, serviceAction == 0x02 ? 0 : 1,
                                          data.get(), 8);
    }
    if (status != STATUS_SUCCESS)
    {
        nvme_Status_Sense(ctx);
    }
    return STATUS_SUCCESS;
}
} // namespace sntl
