/*
 * Answers questions about a filled-in tDevice record, such as media kind, capacity, alignment and
 * removability, and does small related jobs: a sector checksum, printing times, dropping a list
 * entry, reading a file into memory. Alignment runs from align_LBA_To_Physical_Sector through
 * device_Physical_Sector, which replaces unknown values with neutral ones, to the arithmetic in
 * physical_Sector_Of. The refuse functions print a message on top of the two capacity predicates,
 * which share one test for an unusable last LBA. The answers come from fields that must be filled
 * beforehand, and no state is kept between calls.
 */
#include "device_helpers.h"

#include "secure_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// ATA drives report an identify word they do not support as all zeros or all ones, so the bits of
// either value mean nothing.
bool identify_Word_Valid(uint16_t word)
{
    return word != 0x0000 && word != 0xFFFF;
}

constexpr uint8_t INQUIRY_RMB_BIT = 0x80;
} // namespace

bool is_Solid_State_Media(const tDevice* device)
{
    return device != nullptr &&
           (device->drive_info.mediaType == MEDIA_SSD || device->drive_info.mediaType == MEDIA_NVM);
}

bool is_Serial_ATA_Drive(const tDevice* device)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return false;
    }
    const uint16_t word76 = device->drive_info.IdentifyData.ata.Word[76];
    // A supported word 76 has bit 0 clear, so 0x850E passes. Without the validity test 0x0000
    // would pass the bit test too.
    return identify_Word_Valid(word76) && (word76 & 0x0001) == 0;
}

bool is_Bridge_Block_Size_Translated(const tDevice* device)
{
    // A drive with 512-byte blocks that its adapter presents as 4096 gives true. Without a valid
    // bridge record there is nothing to compare, so the answer is false.
    return device != nullptr && device->drive_info.bridge_info.isValid &&
           device->drive_info.bridge_info.childDeviceBlockSize != device->drive_info.deviceBlockSize;
}

[[nodiscard]] opStatus calculate_Checksum(uint8_t* buffer, uint32_t blockSize)
{
    if (buffer == nullptr || blockSize == 0 || blockSize > 512)
    {
        return STATUS_BAD_PARAMETER;
    }
    printf("%s: blksize %d, pBuf %p\n", "calculate_Checksum", static_cast<int>(blockSize),
           static_cast<void*>(buffer));
    uint8_t sum = 0;
    for (uint32_t index = 0; index < 511; ++index)
    {
        sum = static_cast<uint8_t>(sum + buffer[index]);
    }
    // The two's complement of the sum, so that all 512 bytes add up to 0 modulo 256: a sum of 0x03
    // stores 0xFD, and 0x03 + 0xFD = 0x100.
    buffer[511] = static_cast<uint8_t>(~sum + 1);
    printf("%s: counter %d\n", "calculate_Checksum", 511);
    return STATUS_SUCCESS;
}

uint32_t logical_Block_Size(const tDevice* device)
{
    // The fallback keeps the result above zero, which longest_Write_Seconds needs because it
    // divides by it. The device must not be null.
    return device->drive_info.deviceBlockSize != 0 ? device->drive_info.deviceBlockSize : 512;
}

bool last_Command_Outlasted(const tDevice* device, uint32_t timeoutSeconds)
{
    constexpr uint64_t NANOSECONDS_PER_SECOND = UINT64_C(1000000000);
    // The division drops the fraction, so with a limit of 15 a command of 15.9 s gives 15 > 15,
    // false, and only 16 s gives true.
    return device->drive_info.lastCommandTimeNanoSeconds / NANOSECONDS_PER_SECOND > timeoutSeconds;
}

// Time for the blocks at 10 MiB/s plus a fixed margin. 2,048,000 blocks of 512 bytes are 1000 MiB,
// so 100 + 600 = 700 seconds.
uint64_t longest_Write_Seconds(const tDevice* device, uint64_t blocks)
{
    constexpr uint64_t SLOWEST_BYTES_PER_SECOND = 10ULL * 1024 * 1024;
    constexpr uint64_t MARGIN_SECONDS = 600;
    const uint64_t blockSize = logical_Block_Size(device);
    // Tested by division before multiplying, as the product could wrap to a small number and give
    // far too short a time. Even at the cap, the next division leaves room for adding the margin.
    const uint64_t bytes = blocks > UINT64_MAX / blockSize ? UINT64_MAX : blocks * blockSize;
    return bytes / SLOWEST_BYTES_PER_SECOND + MARGIN_SECONDS;
}

// Turns a byte budget per interface into blocks: 65536 bytes are 128 blocks of 512 or 16 of 4096,
// and 32768 bytes are 64 or 8. Without a device, a block size or a listed interface the answer is
// 64 blocks, whatever their size.
uint32_t get_Default_Transfer_Blocks(const tDevice* device)
{
    if (device == nullptr || device->drive_info.deviceBlockSize == 0)
    {
        return 64;
    }
    const uint32_t blockSize = device->drive_info.deviceBlockSize;
    switch (device->drive_info.interfaceType)
    {
    case IDE_INTERFACE:
    case SCSI_INTERFACE:
    case RAID_INTERFACE:
    case NVME_INTERFACE:
        return 65536 / blockSize;
    case USB_INTERFACE:
    case MMC_INTERFACE:
    case SD_INTERFACE:
    case IEEE_1394_INTERFACE:
        return 32768 / blockSize;
    default:
        return 64;
    }
}

namespace
{
struct tTimeUnit
{
    const char* name;
    double divisor;   // from the unit before
};
constexpr tTimeUnit timeUnits[] = {{"ns", 1}, {"us", 1000}, {"ms", 1000}, {"s", 1000},
                                   {"m", 60}, {"h", 60},    {"d", 24}};

// The value in the largest unit in which it still is at least 1.
const char* scale_Time(uint64_t nanoseconds, double* value)
{
    double scaled = static_cast<double>(nanoseconds);
    size_t unit = 0;
    if (scaled > 1)
    {
        // Looks one unit ahead, so the bound stops at days and the divisor of ns is not used.
        // 90,000,000,000 ns passes through 90 s to 1.5 m and stops there, because 1.5 / 60 is
        // below 1.
        while (unit + 1 < std::size(timeUnits) && scaled / timeUnits[unit + 1].divisor >= 1)
        {
            scaled /= timeUnits[++unit].divisor;
            if (!(scaled > 1))
            {
                break;
            }
        }
    }
    *value = scaled;
    return timeUnits[unit].name;
}
} // namespace

void print_Command_Time(uint64_t nanoseconds)
{
    double value = 0;
    const char* unit = scale_Time(nanoseconds, &value);
    printf("Command Time (%s): %0.02f\n\n", unit, value);
}

void print_Time(uint64_t nanoseconds)
{
    double value = 0;
    const char* unit = scale_Time(nanoseconds, &value);
    printf(" (%s): %0.02f\n", unit, value);
}

tPhysicalSector physical_Sector_Of(uint32_t logicalBlockSize, uint32_t physicalBlockSize, uint16_t sectorAlignment,
                                   uint64_t lastLBA, uint64_t lba)
{
    // Whole logical blocks per physical sector. A zero logical size gives 0 instead of a division
    // by zero; 0 and 1 both mean that each LBA stands alone.
    const uint64_t ratio = logicalBlockSize != 0 ? physicalBlockSize / logicalBlockSize : 0;
    if (ratio <= 1)
    {
        return {lba, lba <= lastLBA ? 1U : 0U};
    }
    // Boundaries sit at LBAs k * ratio - offset. An LBA lies that far past the
    // last boundary below it; below the first boundary (the lowest aligned
    // LBA, ratio - offset) is the partial first sector, from LBA 0. Worked in
    // remainders, so that no sum passes the top of the LBA range.
    const uint64_t offset = sectorAlignment % ratio;
    // With 8 blocks per sector and an alignment of 1, boundaries are at 7, 15, 23. LBA 10 gives 2
    // + 1 = 3, so its sector starts at 7. LBA 3 gives 4, more than the LBA itself, so it lies in
    // the partial sector of LBAs 0 to 6.
    const uint64_t intoSector = (lba % ratio + offset) % ratio;
    const bool partialFirst = lba < intoSector;
    const uint64_t first = partialFirst ? 0 : lba - intoSector;
    const uint64_t span = partialFirst ? ratio - offset : ratio;
    // Returning here also keeps lastLBA - first below from wrapping, since first is at most lba.
    if (lba > lastLBA)
    {
        return {first, 0};
    }
    // The last sector ends at the last LBA, whatever the ratio.
    return {first, static_cast<uint32_t>(std::min(span - 1, lastLBA - first) + 1)};
}

namespace
{
// A last LBA no drive answers: 0 is the record's default, all ones READ
// CAPACITY (16)'s placeholder.
bool no_Last_LBA(uint64_t lastLBA)
{
    return lastLBA == 0 || lastLBA == UINT64_MAX;
}
} // namespace

tPhysicalSector device_Physical_Sector(const tDevice* device, uint64_t lba)
{
    // Without the drive's own physical sector, or without its alignment, no
    // boundary is known: the LBA is its own block. (A physical sector of one
    // logical block places none either way.)
    if (device == nullptr)
    {
        return {lba, 1};
    }
    const tDriveInfo& info = device->drive_info;
    // An unknown end becomes the highest LBA, so that no sector is cut short and no LBA counts as
    // past the end.
    const uint64_t lastLBA =
        info.deviceMaxLBAUnknown || no_Last_LBA(info.deviceMaxLBA) ? UINT64_MAX : info.deviceMaxLBA;
    if (info.physicalBlockSizeUnknown || info.sectorAlignmentUnknown)
    {
        // A ratio of 1 selects the single-block answer but keeps the check against the last LBA.
        return physical_Sector_Of(1, 1, 0, lastLBA, lba);
    }
    return physical_Sector_Of(info.deviceBlockSize, info.devicePhysicalBlockSize, info.sectorAlignment, lastLBA, lba);
}

uint64_t align_LBA_To_Physical_Sector(const tDevice* device, uint64_t lba)
{
    return device_Physical_Sector(device, lba).firstLBA;
}

bool capacity_Unknown(const tDevice* device)
{
    if (device == nullptr)
    {
        // Null must give false: refuse_When reads the verbosity only when the answer is true, so
        // it does not dereference a null device.
        return false;
    }
    const tDriveInfo& info = device->drive_info;
    if (info.deviceMaxLBAUnknown || no_Last_LBA(info.deviceMaxLBA) || info.deviceBlockSize == 0)
    {
        return true;
    }
    const bridgeInfo& bridge = info.bridge_info;
    // With a bridge, the drive behind it must have a known last LBA too, even if the adapter
    // reported one.
    return bridge.isValid && (bridge.childDeviceMaxLBAUnknown || no_Last_LBA(bridge.childDeviceMaxLBA));
}

namespace
{
bool refuse_When(const tDevice* device, bool unknown)
{
    if (unknown && device->verbosityLevel != 0)
    {
        printf("The drive's capacity could not be read: its last LBA is unknown.\n");
    }
    return unknown;
}
} // namespace

bool refuse_Unknown_Capacity(const tDevice* device)
{
    return refuse_When(device, capacity_Unknown(device));
}

bool drive_Capacity_Unknown(const tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    const bridgeInfo& bridge = device->drive_info.bridge_info;
    if (!bridge.isValid)
    {
        return capacity_Unknown(device);
    }
    // Only the drive behind the bridge counts here; what the adapter reports as its own capacity
    // is not looked at.
    return bridge.childDeviceMaxLBAUnknown || no_Last_LBA(bridge.childDeviceMaxLBA) || bridge.childDeviceBlockSize == 0;
}

bool refuse_Unknown_Drive_Capacity(const tDevice* device)
{
    return refuse_When(device, drive_Capacity_Unknown(device));
}

uint16_t alignment_From_Lowest_Aligned_LBA(uint32_t logicalBlockSize, uint32_t physicalBlockSize,
                                           uint16_t lowestAlignedLBA)
{
    if (logicalBlockSize == 0 || physicalBlockSize / logicalBlockSize <= 1)
    {
        return 0;
    }
    const uint32_t ratio = physicalBlockSize / logicalBlockSize;
    // Inverse of the boundary rule in physical_Sector_Of: with a ratio of 8, a lowest aligned LBA
    // of 7 gives 1. The inner remainder keeps the subtraction from wrapping, and the outer one
    // turns 8 into 0 when the lowest aligned LBA is 0.
    return static_cast<uint16_t>((ratio - lowestAlignedLBA % ratio) % ratio);
}

[[nodiscard]] opStatus remove_Device(tDevice* deviceList, uint32_t index, uint32_t* count)
{
    // The index test also rejects an empty list, so *count - 1 below cannot wrap.
    if (deviceList == nullptr || count == nullptr || index >= *count)
    {
        return STATUS_FAILURE;
    }
    for (uint32_t place = index; place + 1 < *count; ++place)
    {
        memcpy(&deviceList[place], &deviceList[place + 1], sizeof(tDevice));
    }
    // The last slot still holds a copy of the record moved down from it, or the removed record
    // itself. It is cleared before the count, which locates it, is lowered.
    memset(&deviceList[*count - 1], 0, sizeof(tDevice));
    *count -= 1;
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus remove_Duplicate_Devices(tDevice* deviceList, uint32_t* count, bool flag)
{
    (void)flag;
    if (deviceList == nullptr || count == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (*count < 2)
    {
        return STATUS_UNKNOWN;
    }
    // Two handles of one drive both stay: the caller decides which one it uses.
    return STATUS_SUCCESS;
}

bool is_Removable_Media(const tDevice* device)
{
    if (device == nullptr)
    {
        return false;
    }
    const tDriveInfo& drive = device->drive_info;
    bool removable = false;
    if (drive.interfaceType == IDE_INTERFACE)
    {
        if (drive.driveType == UNKNOWN_DRIVE || drive.driveType == ATAPI_DRIVE || drive.driveType == FLASH_DRIVE)
        {
            removable = true;
        }
        else if (drive.mediaType == MEDIA_SSM_FLASH || drive.mediaType == MEDIA_OPTICAL ||
                 drive.mediaType == MEDIA_TAPE || drive.mediaType == MEDIA_UNKNOWN)
        {
            removable = true;
        }
        else
        {
            const uint16_t word0 = drive.IdentifyData.ata.Word[0];
            removable = identify_Word_Valid(word0) && (word0 & 0x0080) != 0;
        }
    }
    else if (drive.interfaceType == SCSI_INTERFACE)
    {
        // The low five bits are the peripheral device type; the upper three hold the qualifier and
        // must be masked off before comparing.
        const uint8_t deviceType = drive.scsiVpdData.inquiryData[0] & 0x1F;
        if (deviceType == 0x00 || deviceType == 0x01 || deviceType == 0x0C || deviceType == 0x14)
        {
            removable = (drive.scsiVpdData.inquiryData[1] & INQUIRY_RMB_BIT) != 0;
        }
        else
        {
            removable = true;
        }
    }
    if (device->verbosityLevel > 2)
    {
        printf("Calling from file : %s function : %s line : %li \n", __FILE__, "is_Removable_Media",
               static_cast<long>(__LINE__));
        printf(removable ? "This is a Removable Media" : "This is not a Removable Media");
    }
    return removable;
}

size_t read_File_Into_Buffer(const char* fileName, uint8_t* buffer, size_t bufferSize)
{
    if (fileName == nullptr || buffer == nullptr || bufferSize == 0)
    {
        return 0;
    }
    secureFileInfo* file = secure_Open_File(fileName, "rb", nullptr, nullptr, nullptr);
    if (file == nullptr)
    {
        return 0;
    }
    size_t read = 0;
    if (file->status == SFE_OK)
    {
        const secureFileStatus outcome = read_Secure_File(file, buffer, bufferSize, 1, bufferSize, &read);
        // A read that ends without SFE_OK is reported only if the stream's error flag is set as
        // well. The function returns the count in either case.
        if (outcome != SFE_OK && ferror(file->file) != 0)
        {
            printf("Error reading file into memory\n");
        }
        if (close_Secure_File(file) != SFE_OK)
        {
            printf("Error closing file after reading!\n");
        }
    }
    // Done whether or not the open succeeded, as a failed open can also return an info record,
    // with a status other than SFE_OK.
    release_Secure_File_Info(&file);
    return read;
}
