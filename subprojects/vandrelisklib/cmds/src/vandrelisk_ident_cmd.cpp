// The vendor identify command: IDENTIFY DEVICE with the vendor signature in
// the LBA registers and the page number in the feature register.
#include "vandrelisk_ident_cmd.h"

#include <cstdio>
#include <cstring>

#include "ata_cmds.h"
#include "ata_passthrough.h"
#include "checked_allocation.h"
#include "drive_family.h"

namespace
{
constexpr uint8_t VENDOR_IDENTIFY_SIGNATURE_LO = 0xDB;
constexpr uint8_t VENDOR_IDENTIFY_SIGNATURE_MID = 0x97;
constexpr uint8_t VENDOR_IDENTIFY_SIGNATURE_HI = 0x20;
constexpr uint8_t DEVICE_0 = 0xA0;
constexpr uint8_t DEVICE_1 = 0xB0;
} // namespace

[[nodiscard]] opStatus korvane_ATA_Identify(tDevice* device, uint8_t pageNumber, uint8_t* buffer)
{
    if (device == nullptr || get_Korvane_Family(device) != KORVANE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (buffer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->verbosityLevel > 1)
    {
        std::printf("Sending Korvane ATA Identify command. Page %u\n", static_cast<unsigned>(pageNumber));
    }
    // The drive writes into an aligned buffer of the device's; the caller gets a copy.
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(KORVANE_IDENTIFY_PAGE_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    ataPassthroughCommand command = init_ATA_28bit_PIO_Command(device, ATA_IDENTIFY, XFER_DATA_IN, 1, page.get(),
                                                               KORVANE_IDENTIFY_PAGE_LENGTH);
    command.tfr.feature = pageNumber;
    command.tfr.lbaLo = VENDOR_IDENTIFY_SIGNATURE_LO;
    command.tfr.lbaMid = VENDOR_IDENTIFY_SIGNATURE_MID;
    command.tfr.lbaHi = VENDOR_IDENTIFY_SIGNATURE_HI;
    command.tfr.deviceHead = device->drive_info.ata_Options.isDevice1 ? DEVICE_1 : DEVICE_0;
    command.timeout = 0;
    const opStatus status = ata_Passthrough_Command(device, &command);
    std::memcpy(buffer, page.get(), KORVANE_IDENTIFY_PAGE_LENGTH);
    if (device->verbosityLevel > 1)
    {
        print_Function_Return_Status("Korvane Identify", status);
    }
    return status;
}
