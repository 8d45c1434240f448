// Pulls of single standard logs to files or to the screen.
#include "log_pulls.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

#include "ata_cmds.h"
#include "ata_identify_view.h"
#include "ata_log_addresses.h"
#include "checked_allocation.h"
#include "data_dump.h"
#include "logs_operations.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "scsi_cmds.h"
#include "scsi_pages.h"
#include "scsi_returned_data.h"
#include "byte_order.h"
#include "smart_capability.h"

namespace
{
// A nonzero transfer size is set only for the EPC log, where pull_EPC_Log hands this value to
// get_ATA_Log; the other named logs pass 0.
constexpr uint32_t EPC_PAGES_PER_COMMAND_BYTES = 2 * ATA_LOG_PAGE_LENGTH;
constexpr uint32_t G_LIST_BLOCK = 4096;
// An 8-byte header and 511 descriptors of 8 bytes fill a block exactly: 8 + 511 * 8 = 4096. Change
// this together with the block size, because the G list loop advances by this count for each block
// it reads.
constexpr uint32_t G_LIST_DESCRIPTORS_PER_BLOCK = 511;
constexpr uint32_t G_LIST_DESCRIPTOR = 8;
constexpr uint8_t DEFECT_FORMAT_LONG_BLOCK = 3;
constexpr uint32_t NVME_ALL_NAMESPACES = 0xFFFFFFFF;

// A null device counts as no type at all. Functions that test only with this therefore answer
// STATUS_NOT_SUPPORTED for null, while those with their own null check answer
// STATUS_BAD_PARAMETER.
bool is_Type(const tDevice* device, eDriveType type)
{
    return device != nullptr && device->drive_info.driveType == type;
}

// One named log of the table: the ATA log and the SCSI page that stand for it.
struct namedLog
{
    const char* name;
    const char* extension;
    // Wider than the 8-bit log address so that -1 can mean none while every address, 0 included,
    // stays usable. pull_Named casts it down only after the check for >= 0.
    int ataLog;            // -1: none
    bool sizeFromSmartToo; // the SMART directory may size it
    uint32_t transferBytes;
    int scsiPage;          // -1: none
    uint8_t scsiSubpage;
};

// Picks the ATA or the SCSI reader by drive type. A log whose entry for that type is -1, or a
// drive of another type such as NVMe, falls through both branches to STATUS_NOT_SUPPORTED.
[[nodiscard]]
opStatus pull_Named(tDevice* device, const namedLog& log, const char* folder)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (is_Type(device, ATA_DRIVE) && log.ataLog >= 0)
    {
        // The general purpose log route is requested for every named log, and sizeFromSmartToo
        // goes into the argument where pull_Generic_Log passes its SMART choice. The buffer is
        // null with length 0 because the output is a file in the folder.
        return get_ATA_Log(device, static_cast<uint8_t>(log.ataLog), log.name, log.extension, true,
                           log.sizeFromSmartToo, false, nullptr, 0, folder, log.transferBytes, 0);
    }
    if (is_Type(device, SCSI_DRIVE) && log.scsiPage >= 0)
    {
        return get_SCSI_Log(device, static_cast<uint8_t>(log.scsiPage), log.scsiSubpage, log.name, log.extension,
                            false, nullptr, 0, folder);
    }
    return STATUS_NOT_SUPPORTED;
}

// The size of an NVMe log page whose size does not depend on the drive.
uint32_t fixed_NVMe_Log_Size(uint8_t logPageId)
{
    // The result 0 means the size is not known here; pull_NVMe_Log_Page_To_Folder then needs a
    // size from its caller. Page 0x02 gives 512, for example, while 0x07 gives 0.
    switch (logPageId)
    {
    case 0x00:
    case 0x12: return 1024;
    case 0x02:
    case 0x03:
    case 0x09:
    case 0x0A:
    case 0x14:
    case 0x16:
    case 0x81: return 512;
    case 0x04:
    case 0x05:
    case 0x13: return 4096;
    case 0x06: return 564;
    case 0x80: return 64;
    default: return 0;
    }
}

void print_Line()
{
    std::printf("================================\n");
}

// Reads whole into a new buffer of `size` bytes with the reader, then prints it.
template <typename tRead>
[[nodiscard]]
opStatus print_Read(tDevice* device, uint32_t size, tRead read)
{
    // The device is dereferenced without a check, so callers must have ruled out null. The buffer
    // belongs to this function and is gone on return, so the reader must not keep the pointer.
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus status = read(buffer.get(), size);
    // A failed read prints nothing and its status goes back unchanged. After a success all `size`
    // bytes are dumped.
    if (status == STATUS_SUCCESS)
    {
        print_Data_Hex_Dump(buffer.get(), size, true);
    }
    return status;
}

// ATA logs that only SMART READ LOG reads.
bool is_SMART_Only_Log(uint8_t log)
{
    // pull_Generic_Log uses this to turn off the general purpose route for these addresses, even
    // on a drive that supports it.
    return log == ATA_LOG_SUMMARY_SMART_ERROR || log == ATA_LOG_COMPREHENSIVE_SMART_ERROR ||
           log == ATA_LOG_SMART_SELF_TEST || log == ATA_LOG_SELECTIVE_SELF_TEST;
}

// SMART READ LOG is allowed: SMART enabled and the logging feature reported
// (word 84, or else word 87, valid and bit 0 set).
bool smart_Logging_Allowed(tDevice* device)
{
    if (!is_SMART_Enabled(device))
    {
        return false;
    }
    const ataIdentifyView identify = identify_View(device);
    // Word 84 decides whenever its signature is valid; word 87 is consulted only if it is not. A
    // valid word 84 with bit 0 clear thus returns false, even if word 87 has the bit set.
    for (const size_t word : {size_t{84}, size_t{87}})
    {
        if (identify.valid_With_Signature(word))
        {
            return identify.bit(word, 0);
        }
    }
    return false;
}
} // namespace

[[nodiscard]]
opStatus pull_SMART_Ext_Comp_Error_Log(tDevice* device, const char* folder)
{
    // There is no SCSI page for this log, so a SCSI drive gets STATUS_NOT_SUPPORTED.
    return pull_Named(device,
                      {"SMART_Ext_Comp_Error_Log", "bin", ATA_LOG_EXTENDED_COMPREHENSIVE_SMART_ERROR, false, 0, -1, 0},
                      folder);
}

[[nodiscard]]
opStatus pull_Pending_Defects_Log(tDevice* device, const char* folder)
{
    // Both an ATA log and a SCSI page with a subpage are given, so one call serves either drive
    // type under the same file name.
    return pull_Named(device,
                      {"Pending_Defects", "plst", ATA_LOG_PENDING_DEFECTS, false, 0, SCSI_LOG_PAGE_BACKGROUND_SCAN,
                       SCSI_LOG_SUBPAGE_PENDING_DEFECTS},
                      folder);
}

[[nodiscard]]
opStatus pull_Identify_Device_Data_Log(tDevice* device, const char* folder)
{
    return pull_Named(device, {"Identify_Device_Data_Log", "bin", ATA_LOG_IDENTIFY_DEVICE_DATA, true, 0, -1, 0},
                      folder);
}

[[nodiscard]]
opStatus pull_SATA_Phy_Event_Counters_Log(tDevice* device, const char* folder)
{
    return pull_Named(device, {"SATA_Phy_Event_Counters", "bin", ATA_LOG_SATA_PHY_EVENT_COUNTERS, false, 0, -1, 0},
                      folder);
}

[[nodiscard]]
opStatus pull_Device_Statistics_Log(tDevice* device, const char* folder)
{
    return pull_Named(device,
                      {"Device_Statistics", "bin", ATA_LOG_DEVICE_STATISTICS, true, 0,
                       SCSI_LOG_PAGE_GENERAL_STATISTICS_AND_PERFORMANCE, SCSI_LOG_SUBPAGE_NONE},
                      folder);
}

[[nodiscard]]
opStatus pull_Informational_Exceptions_Log(tDevice* device, const char* folder)
{
    // The ATA log is -1, which makes this a pull for SCSI drives only.
    return pull_Named(device,
                      {"Informational_Exceptions", "bin", -1, false, 0, SCSI_LOG_PAGE_INFORMATIONAL_EXCEPTIONS,
                       SCSI_LOG_SUBPAGE_NONE},
                      folder);
}

[[nodiscard]]
opStatus pull_EPC_Log(tDevice* device, const char* folder)
{
    // On SCSI the data is a VPD page, which namedLog cannot describe because its page is read with
    // get_SCSI_Log. This case must therefore be taken before pull_Named, which also handles the
    // null device.
    if (is_Type(device, SCSI_DRIVE))
    {
        return get_SCSI_VPD(device, VPD_PAGE_POWER_CONDITION, "EPC", "EPC", false, nullptr, 0, folder);
    }
    return pull_Named(device, {"EPC", "EPC", ATA_LOG_POWER_CONDITIONS, false, EPC_PAGES_PER_COMMAND_BYTES, -1, 0},
                      folder);
}

[[nodiscard]]
opStatus pull_ATA_Self_Test_Log(tDevice* device, bool extended, const char* folder)
{
    if (!is_Type(device, ATA_DRIVE))
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The two logs take opposite routes: the extended one is read with general purpose logging,
    // the short one with SMART READ LOG, in line with is_SMART_Only_Log.
    if (extended)
    {
        return get_ATA_Log(device, ATA_LOG_EXTENDED_SMART_SELF_TEST, "Ext_SMART_Self_Test_Results", "bin", true, false,
                           false, nullptr, 0, folder, 0, 0);
    }
    return get_ATA_Log(device, ATA_LOG_SMART_SELF_TEST, "SMART_Self_Test_Results", "bin", false, true, false, nullptr,
                       0, folder, 0, 0);
}

[[nodiscard]]
opStatus pull_Self_Test_Results_Log(tDevice* device, const char* folder)
{
    // Needed before the switch, which reads the drive type through the pointer.
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        // General purpose logging support selects the extended log; without it the drive is asked
        // for the SMART self-test log.
        return pull_ATA_Self_Test_Log(device, device->drive_info.ata_Options.generalPurposeLoggingSupported, folder);
    case SCSI_DRIVE:
        return get_SCSI_Log(device, SCSI_LOG_PAGE_SELF_TEST_RESULTS, SCSI_LOG_SUBPAGE_NONE, "Self_Test_Results", "bin",
                            false, nullptr, 0, folder);
    // The size 0 leaves the length to fixed_NVMe_Log_Size.
    case NVME_DRIVE: return pull_NVMe_Log_Page_To_Folder(device, NVME_LOG_DEVICE_SELF_TEST, PULL_LOG_FILE, 0, folder);
    default: return STATUS_NOT_SUPPORTED;
    }
}

// Reads the 8-byte header first to learn the list length, then fetches the list in 4096-byte
// blocks. Each block is written as returned, its own header included, so a reader of the file
// meets a header at the start of every block and not just once.
[[nodiscard]]
opStatus pull_SCSI_G_List(tDevice* device, const char* folder)
{
    if (!is_Type(device, SCSI_DRIVE))
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer block = make_Zeroed_Aligned_Buffer(G_LIST_BLOCK, device->os_info.minimumAlignment);
    if (!block)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus header =
            scsi_Read_Defect_Data_12(device, false, true, DEFECT_FORMAT_LONG_BLOCK, 0, 8, block.get());
        header != STATUS_SUCCESS)
    {
        return header;
    }
    constexpr uint32_t DEFECT_HEADER = 8;
    const std::span<const uint8_t> headerReturned = scsi_Returned_Data(device, block.get(), DEFECT_HEADER);
    // The length field may be used only once all 8 header bytes have come back; otherwise zeros
    // from the cleared buffer would pass for an empty list.
    if (!scsi_Field_Returned(headerReturned, 0, DEFECT_HEADER))
    {
        return STATUS_FAILURE;   // the list length did not come back
    }
    // The length is a big-endian count of bytes, not descriptors: 00 00 10 00 is 4096 bytes, or
    // 512 descriptors. Held in 64 bits, it keeps the products in the loop from overflowing.
    const uint64_t listLength = get_Be(headerReturned, 4, 4);
    std::fill(block.get(), block.get() + G_LIST_BLOCK, 0);
    tLogFileHandle file;
    // The index counts descriptors. For a length of 4096 the loop runs at index 0 and at 511 (511
    // * 8 = 4088), then stops at 1022 (8176).
    for (uint64_t index = 0; index * G_LIST_DESCRIPTOR < listLength; index += G_LIST_DESCRIPTORS_PER_BLOCK)
    {
        // The buffer is reused, so it is cleared to keep bytes of the previous block from
        // appearing in this one.
        std::fill(block.get(), block.get() + G_LIST_BLOCK, 0);
        // The cast loses nothing: a 4-byte length limits the index to less than 2^29.
        if (const opStatus read = scsi_Read_Defect_Data_12(device, false, true, DEFECT_FORMAT_LONG_BLOCK,
                                                           static_cast<uint32_t>(index), G_LIST_BLOCK, block.get());
            read != STATUS_SUCCESS)
        {
            return read;   // a list with a block missing is no list: nothing stays
        }
        // A block holds its header and the descriptors still to come: they all
        // must have come back; the file holds the bytes that did.
        const uint64_t remaining = listLength - index * G_LIST_DESCRIPTOR;
        // With a length of 4096, the first block expects min(4096, 8 + 4096) = 4096 bytes. The
        // second has 8 bytes remaining and expects 16.
        const auto expected = static_cast<uint32_t>(std::min<uint64_t>(G_LIST_BLOCK, DEFECT_HEADER + remaining));
        const std::span<const uint8_t> returned = scsi_Returned_Data(device, block.get(), G_LIST_BLOCK);
        if (returned.size() < expected)
        {
            return STATUS_FAILURE;
        }
        // The file is opened only once the first block has passed its checks, and stays open for
        // later blocks. A failure before that point creates no file.
        if (!file.is_Open() && (file.open(device, 0, folder, "GLIST", "bin") != STATUS_SUCCESS || !file.is_Open()))
        {
            if (device->verbosityLevel >= 1)
            {
                std::printf("Failed to open file!\n");
            }
            return STATUS_FAILURE;
        }
        if (!file.write(returned))
        {
            if (device->verbosityLevel >= 1)
            {
                std::perror("Error writing the defect data to a file!\n");
            }
            return STATUS_ERROR_WRITING_FILE;
        }
    }
    // A list length of 0 never enters the loop, so the file was never opened.
    if (!file.is_Open())
    {
        return STATUS_SUCCESS;   // an empty list: no file
    }
    return file.finish(device, nullptr);
}

[[nodiscard]]
opStatus pull_Generic_Log(tDevice* device, uint8_t logNumber, uint8_t subpage, int mode, const char* folder,
                          uint32_t transferSizeBytes, uint32_t nvmeLogSize)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    std::string name = "GENERIC_LOG-" + std::to_string(logNumber);
    // The subpage enters the name only on SCSI and only when nonzero: page 24 with subpage 1 gives
    // GENERIC_LOG-24-1, with subpage 0 GENERIC_LOG-24.
    if (is_Type(device, SCSI_DRIVE) && subpage != 0)
    {
        name += "-" + std::to_string(subpage);
    }
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
    {
        if (mode == PULL_LOG_FILE)
        {
            return get_SCSI_Log(device, logNumber, subpage, name.c_str(), "bin", false, nullptr, 0, folder);
        }
        // An unknown mode is STATUS_NOT_SUPPORTED here and in the ATA case, but the NVMe function
        // answers STATUS_BAD_PARAMETER for it.
        if (mode != PULL_LOG_PRINT)
        {
            return STATUS_NOT_SUPPORTED;
        }
        uint32_t size = 0;
        // print_Read needs the full size before it can allocate. A failed size query and a size of
        // 0 both end as STATUS_NOT_SUPPORTED, so the query's own status is not passed on.
        if (get_SCSI_Log_Size(device, logNumber, subpage, &size) != STATUS_SUCCESS || size == 0)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Capturing by reference works because print_Read calls the lambda before it returns. Name
        // and folder are null since the data goes to the buffer.
        return print_Read(device, size, [&](uint8_t* buffer, uint32_t length) {
            return get_SCSI_Log(device, logNumber, subpage, nullptr, nullptr, true, buffer, length, nullptr);
        });
    }
    // The subpage and the transfer size have no effect on NVMe; an nvmeLogSize of 0 selects the
    // fixed size for the page.
    case NVME_DRIVE: return pull_NVMe_Log_Page_To_Folder(device, logNumber, mode, nvmeLogSize, folder);
    case ATA_DRIVE:
    {
        if (mode == PULL_LOG_FILE)
        {
            // Exactly one route is passed on. General purpose logging is preferred, and SMART is
            // considered only when that is ruled out by the drive or by the log address, so
            // is_SMART_Enabled is not called needlessly.
            const bool gpl = device->drive_info.ata_Options.generalPurposeLoggingSupported &&
                             !is_SMART_Only_Log(logNumber);
            const bool smart = !gpl && smart_Logging_Allowed(device);
            if (!gpl && !smart)
            {
                return STATUS_NOT_SUPPORTED;
            }
            return get_ATA_Log(device, logNumber, name.c_str(), "bin", gpl, smart, false, nullptr, 0, folder,
                               transferSizeBytes, 0);
        }
        if (mode != PULL_LOG_PRINT)
        {
            return STATUS_NOT_SUPPORTED;
        }
        uint32_t size = 0;
        if (get_ATA_Log_Size(device, logNumber, &size, true, false) != STATUS_SUCCESS || size == 0)
        {
            return STATUS_NOT_SUPPORTED;
        }
        return print_Read(device, size, [&](uint8_t* buffer, uint32_t length) {
            return get_ATA_Log(device, logNumber, nullptr, nullptr, true, false, true, buffer, length, nullptr,
                               transferSizeBytes, 0);
        });
    }
    default: return STATUS_NOT_SUPPORTED;
    }
}

[[nodiscard]]
opStatus pull_Generic_Error_History(tDevice* device, uint8_t bufferID, int mode, const char* folder,
                                    uint32_t transferSizeBytes)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const std::string name = "GENERIC_ERROR_HISTORY-" + std::to_string(bufferID);
    // Determined once so that the size query and the read that follows use the same form of the
    // command.
    const bool readBuffer16 = is_SCSI_Read_Buffer_16_Supported(device);
    if (mode == PULL_LOG_FILE)
    {
        return get_SCSI_Error_History(device, bufferID, name.c_str(), false, readBuffer16, "bin", false, nullptr, 0,
                                      folder, transferSizeBytes, nullptr);
    }
    if (mode != PULL_LOG_PRINT)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t size = 0;
    if (get_SCSI_Error_History_Size(device, bufferID, &size, false, readBuffer16) != STATUS_SUCCESS || size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return print_Read(device, size, [&](uint8_t* buffer, uint32_t length) {
        return get_SCSI_Error_History(device, bufferID, nullptr, false, readBuffer16, nullptr, true, buffer, length,
                                      nullptr, transferSizeBytes, nullptr);
    });
}

[[nodiscard]]
opStatus pull_NVMe_Log_Page_To_Folder(tDevice* device, uint8_t logPageId, int mode, uint32_t logSize,
                                      const char* folder)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Rejected before anything is allocated or sent to the drive.
    if (mode != PULL_LOG_PRINT && mode != PULL_LOG_FILE)
    {
        return STATUS_BAD_PARAMETER;
    }
    // A size from the caller wins over the table, even for a page the table knows. Page 0x02 with
    // logSize 0 reads 512 bytes, with logSize 1024 it reads 1024.
    const uint32_t size = logSize != 0 ? logSize : fixed_NVMe_Log_Size(logPageId);
    if (size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device->os_info.minimumAlignment);
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    nvmeGetLogPageCmdOpts options{};
    options.nsid = NVME_ALL_NAMESPACES;
    options.addr = log.get();
    options.dataLen = size;
    options.lid = logPageId;
    // Every failure of the command is reported as STATUS_NOT_SUPPORTED, so callers cannot tell a
    // rejected page from a failed transfer.
    if (nvme_Get_Log_Page(device, &options) != STATUS_SUCCESS)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (mode == PULL_LOG_PRINT)
    {
        std::printf("Log Page %d Buffer:\n", logPageId);
        print_Line();
        print_Data_Hex_Dump(log.get(), size, true);
        print_Line();
        return STATUS_SUCCESS;
    }
    const std::string name = "LOG_PAGE_" + std::to_string(logPageId);
    tLogFileHandle file;
    if (file.open(device, 0, folder, name.c_str(), "bin") != STATUS_SUCCESS || !file.is_Open())
    {
        return STATUS_FILE_OPEN_ERROR;
    }
    if (!file.write({log.get(), size}))
    {
        if (device->verbosityLevel >= 1)
        {
            std::printf("Error writing log to file!\n");
        }
        return STATUS_ERROR_WRITING_FILE;
    }
    std::string path;
    // This must come before the message below, which prints the path that finish fills in.
    if (const opStatus finished = file.finish(device, &path); finished != STATUS_SUCCESS)
    {
        return finished;
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("Created %s with Log Page %d Information\n", path.c_str(), logPageId);
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus pull_Supported_NVMe_Logs(tDevice* device, uint8_t logPageId, int mode, uint32_t logSize)
{
    // The null folder is handed on to the file handle's open; print mode never uses it.
    return pull_NVMe_Log_Page_To_Folder(device, logPageId, mode, logSize, nullptr);
}
