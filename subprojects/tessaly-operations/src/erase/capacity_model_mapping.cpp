// The capacity-to-model-number mapping: support, reading and printing.
#include "capacity_model_mapping.h"

#include "ata_log_addresses.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace
{
// Builds a table that pairs each maximum LBA of a drive with a model number, taken from a log on
// ATA drives and from a vital product data page on SCSI drives. Both readers ask for the size
// first, read the whole thing into an aligned buffer, let new_Mapping allocate the result and fill
// it through copy_Text. The caller owns the result and gives it back through
// free_Capacity_Model_Number_Mapping. Null is the one sign of failure, whether the drive lacks the
// data, a command fails or memory runs out.
constexpr uint32_t DESCRIPTOR_LENGTH = 48;
constexpr uint32_t PAGE_SIZE = 512;

// Printable ASCII only, ATA byte pairs swapped, trimmed.
void copy_Text(char* out, const uint8_t* text, size_t length, bool ataOrder)
{
    std::string copied(length, ' ');
    for (size_t i = 0; i < length; ++i)
    {
        // With ataOrder, i ^ 1 reads each pair backwards: out 0 comes from byte 1 and out 1 from
        // byte 0. The length must therefore be even, or the last step would read one byte past the
        // text.
        const uint8_t c = text[ataOrder ? (i ^ 1) : i];
        copied[i] = c < 0x80 && std::isprint(c) ? static_cast<char>(c) : ' ';
    }
    const size_t first = copied.find_first_not_of(" \t\r\n\v\f");
    const size_t last = copied.find_last_not_of(" \t\r\n\v\f");
    // Text that is all blanks has no first character to keep, so it becomes an empty string
    // instead of a bad substr call.
    copied = first == std::string::npos ? std::string() : copied.substr(first, last - first + 1);
    // out must have room for MODEL_NUM_LEN characters and the terminator; longer text is cut.
    std::snprintf(out, MODEL_NUM_LEN + 1, "%s", copied.c_str());
}

// One zeroed block for the count and its descriptors; null when the count
// cannot be held.
capacityModelNumberMapping* new_Mapping(uint64_t count)
{
    const size_t header = sizeof(capacityModelNumberMapping);
    // The division keeps the size sum below from wrapping, which would give a block too small for
    // its count.
    if (count > UINT32_MAX || count > (SIZE_MAX - header) / sizeof(capacityModelDescriptor))
    {
        return nullptr;
    }
    void* block = std::calloc(1, header + static_cast<size_t>(count) * sizeof(capacityModelDescriptor));
    if (block == nullptr)
    {
        return nullptr;
    }
    auto* mapping = static_cast<capacityModelNumberMapping*>(block);
    mapping->numberOfDescriptors = static_cast<uint32_t>(count);
    // The descriptors sit right behind the header in the same block, so the pointer must not be
    // freed by itself.
    mapping->descriptor = reinterpret_cast<capacityModelDescriptor*>(static_cast<uint8_t*>(block) + header);
    return mapping;
}

capacityModelNumberMapping* ata_Mapping(tDevice* device)
{
    uint32_t size = 0;
    if (get_ATA_Log_Size(device, ATA_LOG_CAPACITY_MODEL_NUMBER_MAPPING, &size, true, false) != STATUS_SUCCESS ||
        size == 0)
    {
        return nullptr;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log || send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_CAPACITY_MODEL_NUMBER_MAPPING, 0, log.get(), size, 0) !=
                    STATUS_SUCCESS)
    {
        return nullptr;
    }
    const std::span<const uint8_t> bytes(log.get(), size);
    // The count is three bytes wide, at most 16777215, so the 32-bit offsets in the loop cannot
    // wrap.
    capacityModelNumberMapping* mapping = new_Mapping(get_Le(bytes, 0, 3));
    if (mapping == nullptr)
    {
        return nullptr;
    }
    // Stops at the last whole descriptor in the log. With 512 bytes, i = 9 ends at 488 and is
    // read, while i = 10 would end at 536 and is not. Descriptors not reached stay zeroed but are
    // still counted.
    for (uint32_t i = 0; i < mapping->numberOfDescriptors && 8 + (i + 1) * DESCRIPTOR_LENGTH <= size; ++i)
    {
        const size_t at = 8 + i * DESCRIPTOR_LENGTH;
        mapping->descriptor[i].maxLBA = get_Le(bytes, at, 6);
        copy_Text(mapping->descriptor[i].modelNumber, log.get() + at + 8, 40, true);
    }
    return mapping;
}

capacityModelNumberMapping* scsi_Mapping(tDevice* device)
{
    uint32_t size = 0;
    if (get_SCSI_VPD_Page_Size(device, VPD_PAGE_CAPACITY_PRODUCT_IDENTIFICATION_MAPPING, &size) != STATUS_SUCCESS || size == 0)
    {
        return nullptr;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!page || scsi_Inquiry(device, page.get(), size, VPD_PAGE_CAPACITY_PRODUCT_IDENTIFICATION_MAPPING, true, false) != STATUS_SUCCESS)
    {
        return nullptr;
    }
    // The page asked for; descriptors are taken only where they came back.
    scsiPageView view {};
    if (scsi_Vpd_Page_View(scsi_Returned_Data(device, page.get(), size),
                           VPD_PAGE_CAPACITY_PRODUCT_IDENTIFICATION_MAPPING, &view) != STATUS_SUCCESS)
    {
        return nullptr;
    }
    const std::span<const uint8_t> bytes = view.page;
    // Bytes 2 and 3 give the length behind the four-byte header, so 96 means two descriptors.
    capacityModelNumberMapping* mapping = new_Mapping(be16_At(bytes, 2) / DESCRIPTOR_LENGTH);
    if (mapping == nullptr)
    {
        return nullptr;
    }
    for (uint32_t i = 0; i < mapping->numberOfDescriptors && 4 + (i + 1) * DESCRIPTOR_LENGTH <= bytes.size(); ++i)
    {
        const size_t at = 4 + i * DESCRIPTOR_LENGTH;
        // The field is taken as a number of blocks, so the highest address is one less: 1000
        // blocks give 999.
        mapping->descriptor[i].maxLBA = be64_At(bytes, at) - 1;
        copy_Text(mapping->descriptor[i].modelNumber, bytes.data() + at + 8, 16, false);
    }
    return mapping;
}
} // namespace

bool is_Capacity_Model_Number_Mapping_Supported(tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(PAGE_SIZE, device->os_info.minimumAlignment);
        if (!page || send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_IDENTIFY_DEVICE_DATA, ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES, page.get(), PAGE_SIZE, 0) !=
                         STATUS_SUCCESS)
        {
            return false;
        }
        const std::span<const uint8_t> bytes(page.get(), PAGE_SIZE);
        const uint64_t header = le64_At(bytes, 0);
        const uint64_t capabilities = le64_At(bytes, 8);
        // The header must be marked valid by bit 63, name the page asked for and have a nonzero
        // low word. Only then is bit 58 of the capabilities trusted, and that qword needs its own
        // bit 63 as well.
        return (header >> 63) != 0 && ((header >> 16) & 0xFF) == ATA_ID_DATA_LOG_SUPPORTED_CAPABILITIES && (header & 0xFFFF) != 0 &&
               (capabilities >> 63) != 0 && ((capabilities >> 58) & 1) != 0;
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        uint32_t size = 0;
        // There is no feature bit to test here; a page with a size is the proof of support.
        return get_SCSI_VPD_Page_Size(device, VPD_PAGE_CAPACITY_PRODUCT_IDENTIFICATION_MAPPING, &size) == STATUS_SUCCESS && size != 0;
    }
    return false;
}

capacityModelNumberMapping* get_Capacity_Model_Number_Mapping(tDevice* device)
{
    if (device == nullptr)
    {
        return nullptr;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Mapping(device);
    case SCSI_DRIVE:
        return scsi_Mapping(device);
    default:
        return nullptr;
    }
}

void free_Capacity_Model_Number_Mapping(capacityModelNumberMapping* mapping)
{
    // One call releases the descriptors too, and null is accepted.
    std::free(mapping);
}

void print_Capacity_Model_Number_Mapping(const capacityModelNumberMapping* mapping)
{
    if (mapping == nullptr)
    {
        return;
    }
    printf("---Capacity model number mapping---\n");
    printf("              MaxLBA Model number\n");
    for (uint32_t i = 0; i < mapping->numberOfDescriptors; ++i)
    {
        // Twenty columns hold the largest 64-bit value.
        printf("%20llu %s\n", static_cast<unsigned long long>(mapping->descriptor[i].maxLBA),
               mapping->descriptor[i].modelNumber);
    }
}
