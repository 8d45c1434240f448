// READ DEFECT DATA into one record: the 10-byte form for old drives, the
// 12-byte form whole, or in pieces by address descriptor index where the drive
// honours it. Every walk is bounded by the reply's bytes and its list length.
#include "scsi_defect_list.h"

#include "checked_allocation.h"
#include "drive_data_bytes.h"
#include "scsi_cmds.h"
#include "scsi_opcodes.h"
#include "scsi_returned_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using drive_data::tBytes;

namespace
{
// One piece is the 8-byte header plus 65528 bytes of descriptors, which is exactly 8191 of the
// 8-byte kind or 16382 of the 4-byte kind, so a full piece never cuts a descriptor in two.
constexpr uint32_t PIECE_LENGTH = 65536;

// 4 bytes per short-block descriptor, 8 for formats 1-5, 0 for the vendor
// and reserved formats.
uint32_t descriptor_Size(uint8_t format)
{
    // The short-block format is tested first because its value also passes the range test below,
    // which would give it 8 bytes.
    if (format == AD_SHORT_BLOCK_FORMAT_ADDRESS_DESCRIPTOR)
    {
        return 4;
    }
    return format <= AD_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR ? 8 : 0;
}

// The record and its entries share one zeroed block, so a single free releases both. The zeroing
// also starts numberOfElements at 0, which take_Descriptors relies on when it appends. With a
// count of 0 the entry pointer is set but has no element behind it.
scsiDefectList* new_Record(uint32_t count)
{
    void* block = calloc(1, sizeof(scsiDefectList) + static_cast<size_t>(count) * sizeof(scsiDefectEntry));
    if (block == nullptr)
    {
        return nullptr;
    }
    auto* record = static_cast<scsiDefectList*>(block);
    record->entry = reinterpret_cast<scsiDefectEntry*>(record + 1);
    return record;
}

// Takes byte 1 of a reply header: the low three bits are the format, 0x10 the primary list, 0x08
// the grown list. For example 0x1D gives format 5 with both lists. It leaves the entries and their
// count alone, so it can run again when a later reply brings a newer header.
void fill_Header(scsiDefectList* record, const tDevice* device, uint8_t flagsByte, uint16_t generation)
{
    record->format = flagsByte & 0x07;
    record->containsPrimaryList = (flagsByte & 0x10) != 0;
    record->containsGrownList = (flagsByte & 0x08) != 0;
    record->generation = generation;
    record->deviceHasMultipleLogicalUnits = device->drive_info.numberOfLUs != 0;
}

// The descriptor must hold descriptor_Size(format) bytes, which take_Descriptors ensures before it
// slices one out. Fields the format does not use stay zero.
scsiDefectEntry decode(tBytes descriptor, uint8_t format)
{
    scsiDefectEntry entry{};
    switch (format)
    {
    case AD_SHORT_BLOCK_FORMAT_ADDRESS_DESCRIPTOR:
        entry.shortBlockAddress = drive_data::be32(descriptor, 0);
        break;
    case AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR:
        entry.longBlockAddress = drive_data::be64(descriptor, 0);
        break;
    case AD_EXTENDED_BYTES_FROM_INDEX_FORMAT_ADDRESS_DESCRIPTOR:
    case AD_EXTENDED_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR:
        entry.cylinderNumber = static_cast<uint32_t>(drive_data::be(descriptor, 0, 3));
        entry.headNumber = descriptor[3];
        entry.multiAddressDescriptorStart = (descriptor[4] & 0x80) != 0;
        // The top bit of these four bytes is the range flag read above, so the mask keeps only the
        // low 28 bits. Bytes 80 00 01 00 give a range start at 256, and an all-ones position
        // becomes 0x0FFFFFFF, the value the printer shows as a full track.
        entry.bytesFromIndex = drive_data::be32(descriptor, 4) & 0x0FFFFFFF;
        break;
    default:
        entry.cylinderNumber = static_cast<uint32_t>(drive_data::be(descriptor, 0, 3));
        entry.headNumber = descriptor[3];
        // These forms carry no flag, so all 32 bits are the position and a full track stays
        // 0xFFFFFFFF.
        entry.bytesFromIndex = drive_data::be32(descriptor, 4);
        break;
    }
    return entry;
}

// The most descriptors the drive's list can hold: one per logical block, up
// to the stated ceiling. A record without a capacity has only the ceiling.
uint64_t descriptor_Bound(const tDevice* device)
{
    const uint64_t maxLBA = device->drive_info.deviceMaxLBA;
    // Adding one to UINT64_MAX would wrap to 0 and make the bound refuse every list that is not
    // empty. A highest LBA of 999 gives 1000 blocks.
    const uint64_t blocks = maxLBA == 0 || maxLBA == UINT64_MAX ? UINT64_MAX : maxLBA + 1;
    return std::min<uint64_t>(blocks, SCSI_DEFECT_LIST_MAX_DESCRIPTORS);
}

// Decodes the descriptors of one reply from headerLength on, within the reply
// and its list length, until the record holds count entries.
void take_Descriptors(scsiDefectList* record, uint32_t count, tBytes reply, size_t headerLength, uint64_t listLength,
                      uint8_t format)
{
    const uint32_t size = descriptor_Size(format);
    // The list length is the drive's claim and reply.size() is what came back; the smaller one
    // wins. With an 8-byte header, a length of 20 and 8-byte descriptors, end is 28: offsets 8 and
    // 16 are decoded and the last 4 bytes are ignored.
    const size_t end = static_cast<size_t>(std::min<uint64_t>(reply.size(), headerLength + listLength));
    for (size_t offset = headerLength; size != 0 && offset + size <= end && record->numberOfElements < count;
         offset += size)
    {
        // Appending at numberOfElements lets successive pieces build up in one record, while the
        // count test in the loop keeps the write inside the allocated entries.
        record->entry[record->numberOfElements++] = decode(reply.subspan(offset, size), format);
    }
}
} // namespace

// Reads only the header first to learn the format and length, sizes the record from that, then
// fetches the descriptors. Returns before the record is allocated leave *defects unwritten. After
// that the record stays in *defects even when a later command fails, so the caller must release it
// with free_Defect_List on failure too.
opStatus get_SCSI_Defect_List(tDevice* device, uint8_t defectListFormat, bool grownList, bool primaryList,
                              scsiDefectList** defects)
{
    if (device == nullptr || defects == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const size_t alignment = device->os_info.minimumAlignment;
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(8, alignment);
    if (!header)
    {
        return STATUS_MEMORY_FAILURE;
    }
    bool twelveByte = false;
    uint64_t listLength = 0;
    uint16_t generation = 0;
    // A 12-byte command that fails is not final: the 10-byte form is tried next, and its status is
    // the one returned.
    if (device->drive_info.scsiVersion > 2 &&
        scsi_Read_Defect_Data_12(device, primaryList, grownList, defectListFormat, 0, 8, header.get()) == STATUS_SUCCESS)
    {
        // The list length is the header's last field: a header cut before
        // it is an answer that could not be read.
        const tBytes returned = scsi_Returned_Data(device, header.get(), 8);
        if (!scsi_Field_Returned(returned, 4, 4))
        {
            return STATUS_FAILURE;
        }
        twelveByte = true;
        listLength = drive_data::be32(returned, 4);
        generation = drive_data::be16(returned, 2);
    }
    else
    {
        // The failed 12-byte attempt may have left bytes here, and the flags are later read
        // straight from this buffer.
        std::fill_n(header.get(), 8, 0);
        // Four bytes are the whole header of this form. It has a 16-bit list length and no
        // generation code, so generation stays 0.
        const opStatus status = scsi_Read_Defect_Data_10(device, primaryList, grownList, defectListFormat, 4, header.get());
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        const tBytes returned = scsi_Returned_Data(device, header.get(), 4);
        if (!scsi_Field_Returned(returned, 2, 2))
        {
            return STATUS_FAILURE;
        }
        listLength = drive_data::be16(returned, 2);
    }
    const uint8_t flags = header[1];
    // The format comes from the drive's answer, not from defectListFormat, because the descriptor
    // size must match what was really sent.
    const uint8_t format = flags & 0x07;
    // Tested before the descriptor size, so an empty list succeeds with zero entries even in a
    // format that has no known size.
    if (listLength == 0)
    {
        scsiDefectList* record = new_Record(0);
        if (record == nullptr)
        {
            return STATUS_MEMORY_FAILURE;
        }
        fill_Header(record, device, flags, generation);
        *defects = record;
        return STATUS_SUCCESS;
    }
    const uint32_t size = descriptor_Size(format);
    // A list with content in such a format cannot be split into entries, and a size of 0 would
    // divide by zero just below.
    if (size == 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // This runs before the count is narrowed to 32 bits and before anything is allocated from it.
    // A length of 8000 with 8-byte descriptors claims 1000 defects, which a drive of 500 blocks
    // cannot have.
    if (listLength / size > descriptor_Bound(device))
    {
        return STATUS_FAILURE;   // more defects than the drive has blocks, or past the ceiling
    }
    const uint32_t count = static_cast<uint32_t>(listLength / size);
    if (!twelveByte)
    {
        // The 10-byte command takes a 16-bit allocation length, so the request stops at 65535
        // bytes. A list of 800 bytes asks for 804.
        const uint32_t allocation = static_cast<uint32_t>(std::min<uint64_t>(listLength + 4, UINT16_MAX));
        tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(allocation, alignment);
        scsiDefectList* record = reply ? new_Record(count) : nullptr;
        if (record == nullptr)
        {
            return STATUS_MEMORY_FAILURE;
        }
        *defects = record;
        const opStatus status = scsi_Read_Defect_Data_10(device, primaryList, grownList, defectListFormat,
                                                         static_cast<uint16_t>(allocation), reply.get());
        if (status != STATUS_SUCCESS)
        {
            return status;
        }
        const tBytes data = scsi_Returned_Data(device, reply.get(), allocation);
        // The header from the first query stands in case the second reply is shorter than 4 bytes;
        // the result is then a success with no entries.
        fill_Header(record, device, flags, 0);
        if (data.size() >= 4)
        {
            fill_Header(record, device, data[1], 0);
            // The count comes from the first query, so a list that grew between the two commands
            // cannot run past the record.
            take_Descriptors(record, count, data, 4, drive_data::be16(data, 2), static_cast<uint8_t>(record->format));
        }
        return STATUS_SUCCESS;
    }
    // Does the drive honour the address descriptor index?
    bool pieces = false;
    scsiOperationCodeInfoRequest request{};
    request.operationCode = SCSI_READ_DEFECT_DATA_12;
    const int support = is_SCSI_Operation_Code_Supported(device, &request);
    // The usage data mirrors the command block, and bytes 2 to 5 hold the address descriptor
    // index. All zero there means the drive ignores the index; the length test keeps byte 5 within
    // the returned data.
    const bool indexUsed = request.cdbUsageDataLength > 5 &&
                           (request.cdbUsageData[2] | request.cdbUsageData[3] | request.cdbUsageData[4] |
                            request.cdbUsageData[5]) != 0;
    // The drive's claim is then tried out by asking for an index past the end. For 1000
    // descriptors of 8 bytes, index 1001 is requested: a drive that reports 8000 bytes again
    // ignored the index and is read whole.
    if ((support == 3 || support == 5) && indexUsed)
    {
        std::fill_n(header.get(), 8, 0);
        // A drive that honours the index answers past the list with less
        // than the whole list; an answer without its list length is read in
        // pieces too.
        pieces = scsi_Read_Defect_Data_12(device, primaryList, grownList, defectListFormat, count + 1, 8,
                                          header.get()) != STATUS_SUCCESS;
        const tBytes returned = scsi_Returned_Data(device, header.get(), 8);
        pieces = pieces || !scsi_Field_Returned(returned, 4, 4) || drive_data::be32(returned, 4) < listLength;
    }
    scsiDefectList* record = new_Record(count);
    if (record == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    *defects = record;
    fill_Header(record, device, flags, generation);   // until a reply brings its own header
    if (pieces)
    {
        tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(PIECE_LENGTH, alignment);
        if (!reply)
        {
            return STATUS_MEMORY_FAILURE;
        }
        bool first = true;
        // The number of entries decoded so far is the next index to ask for, so a short reply just
        // resumes after its last whole descriptor. For 20000 entries of 8 bytes, full pieces bring
        // the total to 8191, 16382 and then 20000.
        while (record->numberOfElements < count)
        {
            std::fill_n(reply.get(), PIECE_LENGTH, 0);
            const opStatus status = scsi_Read_Defect_Data_12(device, primaryList, grownList, defectListFormat,
                                                             record->numberOfElements, PIECE_LENGTH, reply.get());
            // Entries from earlier pieces remain in *defects along with the error.
            if (status != STATUS_SUCCESS)
            {
                return status;
            }
            const tBytes data = scsi_Returned_Data(device, reply.get(), PIECE_LENGTH);
            if (data.size() < 8)
            {
                break;   // not even a header came back
            }
            // The record's flags and generation describe the first piece; later pieces add only
            // entries.
            if (first)
            {
                fill_Header(record, device, data[1], drive_data::be16(data, 2));
                first = false;
            }
            const uint32_t before = record->numberOfElements;
            take_Descriptors(record, count, data, 8, drive_data::be32(data, 4), data[1] & 0x07);
            if (record->numberOfElements == before)
            {
                break;   // a reply without descriptors: asking again would never end
            }
        }
        return STATUS_SUCCESS;
    }
    // The sum is made in 64 bits, so a length near the 32-bit limit is clamped instead of wrapping
    // to a tiny buffer.
    const uint32_t allocation = listLength + 8 > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(listLength + 8);
    tAlignedBuffer reply = make_Zeroed_Aligned_Buffer(allocation, alignment);
    if (!reply)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status =
        scsi_Read_Defect_Data_12(device, primaryList, grownList, defectListFormat, 0, allocation, reply.get());
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    const tBytes data = scsi_Returned_Data(device, reply.get(), allocation);
    // Without a full header there is nothing to decode, and the record keeps the first query's
    // header with zero entries.
    if (data.size() < 8)
    {
        return STATUS_SUCCESS;
    }
    fill_Header(record, device, data[1], drive_data::be16(data, 2));
    // Uses the format that fill_Header has just stored from this reply, so the two calls must stay
    // in this order.
    take_Descriptors(record, count, data, 8, drive_data::be32(data, 4), static_cast<uint8_t>(record->format));
    return STATUS_SUCCESS;
}

// Clearing the caller's pointer makes a second call harmless. The entries need no free of their
// own because they lie in the record's block.
void free_Defect_List(scsiDefectList** defects)
{
    if (defects != nullptr && *defects != nullptr)
    {
        free(*defects);
        *defects = nullptr;
    }
}

void print_SCSI_Defect_List(const scsiDefectList* defects)
{
    if (defects == nullptr)
    {
        return;
    }
    printf("===SCSI Defect List===\n");
    if (defects->containsPrimaryList)
    {
        printf("\tList includes primary defects\n");
    }
    if (defects->containsGrownList)
    {
        printf("\tList includes grown defects\n");
    }
    // Zero means no generation is known, as with records read by the 10-byte form.
    if (defects->generation != 0)
    {
        printf("\tGeneration Code: %u\n", defects->generation);
    }
    if (defects->deviceHasMultipleLogicalUnits)
    {
        printf("\tNOTE: At this time, reported defects are for the entire device, not a single logical unit\n");
    }
    // Indexed by the format value, so the order of the titles must follow the numeric order of the
    // formats.
    static constexpr const char* TITLES[] = {"---Short Block Format---",          "---Extended Bytes From Index Format---",
                                             "---Extended Physical Sector Format---", "---Long Block Format---",
                                             "---Bytes From Index Format---",     "---Physical Sector Format---"};
    // Must come before the title lookup: three format bits can also give 6 and 7, which have no
    // title.
    if (defects->format > AD_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR)
    {
        printf("Error: Unknown defect list format. Cannot be displayed!\n");
        return;
    }
    printf("%s\n", TITLES[defects->format]);
    if (defects->numberOfElements == 0)
    {
        printf("No Defects Found\n");
        return;
    }
    printf("Total Defects in list: %u\n", defects->numberOfElements);
    const uint32_t format = defects->format;
    const bool sectorForm = format == AD_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR ||
                            format == AD_EXTENDED_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR;
    // Block formats print one bare address per line and need no column headings.
    if (format != AD_SHORT_BLOCK_FORMAT_ADDRESS_DESCRIPTOR && format != AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR)
    {
        if (sectorForm)
        {
            printf("  %-8s  %-3s  %10s \n", "Cylinder", "Head", "Sector");
        }
        else
        {
            printf("  %-8s  %-3s  %16s \n", "Cylinder", "Head", "Bytes From Index");
        }
    }
    // Carries over from one entry to the next whether the previous one started a range.
    bool inRange = false;
    for (uint32_t index = 0; index < defects->numberOfElements; ++index)
    {
        const scsiDefectEntry& entry = defects->entry[index];
        switch (format)
        {
        case AD_SHORT_BLOCK_FORMAT_ADDRESS_DESCRIPTOR:
            printf("%u\n", entry.shortBlockAddress);
            break;
        case AD_LONG_BLOCK_FORMAT_ADDRESS_DESCRIPTOR:
            printf("%lu\n", static_cast<unsigned long>(entry.longBlockAddress));
            break;
        case AD_BYTES_FROM_INDEX_FORMAT_ADDRESS_DESCRIPTOR:
        case AD_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR:
        {
            // Matches the width of the last column in the heading printed above.
            const int width = sectorForm ? 10 : 16;
            if (entry.bytesFromIndex == UINT32_MAX)
            {
                printf("  %8u  %3u  %*s\n", entry.cylinderNumber, entry.headNumber, width, "Full Track");
            }
            else
            {
                printf("  %8u  %3u  %*u\n", entry.cylinderNumber, entry.headNumber, width, entry.bytesFromIndex);
            }
            break;
        }
        default:
        {
            // Extended forms: "+" marks the entry that starts a range and the
            // one right after it, which closes the range.
            const bool starts = entry.multiAddressDescriptorStart;
            // An entry closes a range only if the one before it started one and it does not start
            // another. Start flags of 1, 0, 0 are marked "+", "+" and blank.
            const bool closes = inRange && !starts;
            if (starts && format == AD_EXTENDED_PHYSICAL_SECTOR_FORMAT_ADDRESS_DESCRIPTOR)
            {
                printf("------------------------------\n");
            }
            const char mark = starts || closes ? '+' : ' ';
            // This is the 28-bit full-track value left by the mask in decode, so comparing with
            // UINT32_MAX would never match here.
            if (entry.bytesFromIndex == 0x0FFFFFFF)
            {
                printf("%c %8u  %3u  %10s\n", mark, entry.cylinderNumber, entry.headNumber, "Full Track");
            }
            else
            {
                printf("%c %8u  %3u  %10u \n", mark, entry.cylinderNumber, entry.headNumber, entry.bytesFromIndex);
            }
            if (closes)
            {
                printf("------------------------------\n");
            }
            // Updated last, because closes above still needs the previous entry's state.
            inRange = starts;
            break;
        }
        }
    }
}
