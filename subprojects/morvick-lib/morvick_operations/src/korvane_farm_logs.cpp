/*
 * Asks a drive whether it offers FARM logs and pulls them into a binary file or onto the screen.
 * The support questions share farm_Test, which asks for a GPL log size on ATA drives and for a
 * subpage size on SCSI drives. A pull fills a zeroed, aligned buffer from the drive and then hands
 * it to save, so a file is opened only once the read has succeeded. Nothing is remembered between
 * calls.
 */
#include "korvane_farm_logs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "korvane_returned_page.h"
#include "data_dump.h"
#include "logs_operations.h"
#include "scsi_cmds.h"

namespace
{
constexpr uint32_t LOG_PAGE = 512;
constexpr uint32_t PAGES_PER_COMMAND = 32;

// USB and FireWire drives get one log page per command from pull_FARM_LogPage unless the caller
// sets a transfer size.
bool is_Bridged(const tDevice* device)
{
    return device->drive_info.interfaceType == USB_INTERFACE ||
           device->drive_info.interfaceType == IEEE_1394_INTERFACE;
}

bool gpl_Lists(tDevice* device, uint8_t logAddress)
{
    uint32_t size = 0;
    // A successful query that reports size zero counts as not listed, so true means there is
    // something to read.
    return read_ATA_GPL_Log_Size(device, logAddress, &size) == STATUS_SUCCESS && size != 0;
}

// The drive lists log page 3Dh with this subpage and its header (when it
// can be read) names the same page: the size question of every log page.
bool scsi_Lists_Farm_Subpage(tDevice* device, uint8_t subpage)
{
    uint32_t size = 0;
    return get_SCSI_Log_Size(device, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, subpage, &size) == STATUS_SUCCESS;
}

// Both addresses are int so that -1 can mean the log does not exist on that interface. The sign is
// tested before the cast, which would otherwise turn -1 into FFh and query that address.
bool farm_Test(tDevice* device, int ataLog, int scsiSubpage)
{
    if (device == nullptr)
    {
        return false;
    }
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        return ataLog >= 0 && gpl_Lists(device, static_cast<uint8_t>(ataLog));
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        return scsiSubpage >= 0 && scsi_Lists_Farm_Subpage(device, static_cast<uint8_t>(scsiSubpage));
    }
    return false;
}

// Feature register (ATA) of a FARM log type.
uint16_t farm_Feature(uint8_t logAddress, int type)
{
    if (logAddress == KORVANE_ATA_LOG_FARM_TIME_SERIES)
    {
        // Time series types 2 to 4 become features 1 to 3, so type 3 gives 2. Other types give 0,
        // which farm_Log_Name calls FARM_TIME_SERIES_DISC.
        return type >= 2 && type <= 4 ? static_cast<uint16_t>(type - 1) : 0;
    }
    // Outside the time series the type is itself the feature for 1 to 3; type 4 or a negative
    // value gives 0, the plain FARM log.
    return type >= 1 && type <= 3 ? static_cast<uint16_t>(type) : 0;
}

// Writes the bytes into a new file; nothing stays when any step fails.
[[nodiscard]]
opStatus save(tDevice* device, const uint8_t* bytes, size_t length, const char* folder, const char* name,
              int nameMode, const char* writeError, opStatus openFailure)
{
    const bool verbose = device->verbosityLevel >= 1;
    tLogFileHandle file;
    // The caller supplies openFailure because the two pulls report a failed open differently:
    // STATUS_FAILURE for a single page, STATUS_FILE_OPEN_ERROR for a whole log.
    if (file.open(device, nameMode, folder, name, "bin") != STATUS_SUCCESS || !file.is_Open())
    {
        if (verbose)
        {
            std::printf("Failed to open file!\n");
        }
        return openFailure;
    }
    if (!file.write({bytes, length}))
    {
        if (verbose)
        {
            std::perror(writeError);
        }
        return STATUS_ERROR_WRITING_FILE;
    }
    std::string path;
    // The path is printed only after finish succeeds, so the message does not name a file that was
    // not completed.
    if (const opStatus finished = file.finish(device, &path); finished != STATUS_SUCCESS)
    {
        return finished;
    }
    if (verbose)
    {
        std::printf("\nBinary log saved to: %s\n", path.c_str());
    }
    return STATUS_SUCCESS;
}
} // namespace

bool is_FARM_Log_Supported(tDevice* device)
{
    return farm_Test(device, KORVANE_ATA_LOG_FARM, KORVANE_SCSI_LOG_SUBPAGE_FARM);
}

bool is_Factory_FARM_Log_Supported(tDevice* device)
{
    return farm_Test(device, -1, KORVANE_SCSI_LOG_SUBPAGE_FACTORY_FARM);
}

bool is_FARM_Time_Series_Log_Supported(tDevice* device)
{
    return farm_Test(device, KORVANE_ATA_LOG_FARM_TIME_SERIES, KORVANE_SCSI_LOG_SUBPAGE_FARM_TIME_SERIES);
}

bool is_FARM_Subpage_C2h_Supported(tDevice* device)
{
    return farm_Test(device, -1, 0xC2);
}

bool is_FARM_Subpage_C0h_Supported(tDevice* device)
{
    return farm_Test(device, -1, 0xC0);
}

// The result becomes the log name of the saved file. Its ATA cases mirror farm_Feature: a type
// that maps to feature 0 gets the default name.
const char* farm_Log_Name(bool ata, uint8_t logAddress, int type)
{
    if (!ata)
    {
        return type == 4 ? "FACTORY_FARM" : "FARM";
    }
    if (logAddress == KORVANE_ATA_LOG_FARM_TIME_SERIES)
    {
        switch (type)
        {
        case 2: return "FARM_TIME_SERIES_FLASH";
        case 3: return "FARM_WLTR";
        case 4: return "FARM_NEURAL_NW";
        default: return "FARM_TIME_SERIES_DISC";
        }
    }
    switch (type)
    {
    case 1: return "P_AND_S_FARM";
    case 2: return "PREVIOUS_FARM";
    case 3: return "FACTORY_FARM";
    default: return "FARM";
    }
}

[[nodiscard]]
opStatus pull_FARM_LogPage(tDevice* device, const char* folder, uint32_t transferSizeBytes, uint16_t featureRegister,
                           uint16_t farmPage, uint8_t logAddress, int mode, int nameMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(FARM_PAGE_BYTES, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (device->drive_info.driveType != ATA_DRIVE || mode == 0 || mode == 2 || mode == 3)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (transferSizeBytes % LOG_PAGE != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // A transfer size of 4096 gives 8 log pages per command. Zero leaves the choice to this
    // expression: 1 page behind a bridge, 32 otherwise.
    const uint32_t perCommand = transferSizeBytes != 0 ? transferSizeBytes / LOG_PAGE
                                : is_Bridged(device) ? 1
                                                     : PAGES_PER_COMMAND;
    for (uint32_t offset = 0; offset < FARM_PAGE_LOG_PAGES; offset += perCommand)
    {
        // The last command is cut to the pages that remain, so the reads end with this FARM page
        // even when perCommand does not divide it evenly.
        const uint32_t count = std::min(perCommand, FARM_PAGE_LOG_PAGES - offset);
        const uint32_t logPage = static_cast<uint32_t>(farmPage) * FARM_PAGE_LOG_PAGES + offset;
        // The log page number is passed in 16 bits. Without this test a high farmPage would wrap
        // in the cast and read pages of a different FARM page.
        if (logPage > UINT16_MAX ||
            send_ATA_Read_Log_Ext_Cmd(device, logAddress, static_cast<uint16_t>(logPage),
                                      page.get() + static_cast<size_t>(offset) * LOG_PAGE, count * LOG_PAGE,
                                      featureRegister) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;   // a FARM page with a gap is no FARM page: no file
        }
    }
    const std::string name = "FARM_PAGE_" + std::to_string(farmPage);
    return save(device, page.get(), FARM_PAGE_BYTES, folder, name.c_str(), nameMode,
                "Error writing vpd data to a file!\n", STATUS_FAILURE);
}

[[nodiscard]]
opStatus pull_FARM_Log(tDevice* device, const char* folder, uint32_t transferSizeBytes, int type, uint8_t logAddress,
                       int mode, int nameMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool ata = device->drive_info.driveType == ATA_DRIVE;
    if (!ata && device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t size = 0;
    uint8_t readAddress = logAddress;
    uint8_t subpage = 0;
    if (ata)
    {
        if (logAddress != KORVANE_ATA_LOG_FARM_TIME_SERIES)
        {
            readAddress = KORVANE_ATA_LOG_FARM;
        }
        if (get_ATA_Log_Size(device, logAddress, &size, true, false) != STATUS_SUCCESS || size == 0)
        {
            return STATUS_NOT_SUPPORTED;
        }
    }
    else
    {
        // The subpage that is read is the one that sizes the buffer.
        subpage = type == 4 ? KORVANE_SCSI_LOG_SUBPAGE_FACTORY_FARM : KORVANE_SCSI_LOG_SUBPAGE_FARM;
        if (get_SCSI_Log_Size(device, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, subpage, &size) != STATUS_SUCCESS || size == 0)
        {
            return STATUS_NOT_SUPPORTED;
        }
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read =
        ata ? get_ATA_Log(device, readAddress, nullptr, nullptr, true, false, true, log.get(), size, nullptr,
                          transferSizeBytes, farm_Feature(logAddress, type))
            : get_SCSI_Log(device, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, subpage, nullptr, nullptr, true, log.get(), size, nullptr);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    // Both print modes return before save, so folder and nameMode matter only to the other modes,
    // which write a file.
    if (mode == FARM_PRINT_HEX_DUMP)
    {
        print_Data_Hex_Dump(log.get(), size, true);
        return read;
    }
    if (mode == FARM_PRINT_HEX_LINES)
    {
        print_Data_Hex_Lines(log.get(), size);
        return read;
    }
    // A SCSI page holds its own length: no more than that is saved.
    const size_t length = ata ? size : std::min<size_t>(size, (log[2] << 8 | log[3]) + 4U);
    // For SCSI, header bytes 2 and 3 of 01h and 00h give 256 + 4 = 260 bytes to save, the 4 being
    // the page header itself. The minimum with size keeps a larger claim from reading past the
    // buffer.
    return save(device, log.get(), length, folder, farm_Log_Name(ata, logAddress, type), nameMode,
                ata ? "Error writing data to a file!\n" : "Error writing to a file!\n", STATUS_FILE_OPEN_ERROR);
}
