/*
 * Saves the maker's vendor logs from a drive as files in a folder the caller names. Most pulls
 * describe their log as one vendorLog row and hand it to pull_Vendor, which chooses an ATA log, a
 * SCSI log page or a SCSI error-history buffer by drive type. The health log and the NVMe panic
 * dump are read here piece by piece instead and written through a tLogFileHandle, whose finish()
 * must succeed before the file counts as saved. pull_Panic_Log routes by drive type and family. No
 * state is kept between calls.
 */
#include "korvane_vendor_logs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "ata_log_addresses.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "checked_allocation.h"
#include "drive_family.h"
#include "korvane_ormid_operations.h"
#include "korvane_vendor_cmds.h"
#include "korvane_vendor_codes.h"
#include "logs_operations.h"
#include "scsi_pages.h"

namespace
{
// Bytes in one ATA log page: the health log's transfer length must be a multiple of it, and its
// page numbers count in it.
constexpr uint32_t LOG_PAGE = 512;
constexpr uint32_t HEALTH_DEFAULT_TRANSFER = 8192;
// Chunks per progress dot in pull_Health_Log: at the default transfer, one dot stands for 20 *
// 8192 = 163840 bytes.
constexpr uint32_t PROGRESS_INTERVAL = 20;
// The last field of the command block is the 4-byte dump offset at byte 88, so the block ends at
// 92.
constexpr uint32_t DCB_LENGTH = 92;
// Bytes before the panic data in each reply; only what follows them goes to the file.
constexpr uint32_t DRB_HEADER = 24;
constexpr uint32_t DRB_LENGTH = DRB_HEADER + NVME_PANIC_PIECE;
constexpr uint16_t DIAG_REVISION = 0x0200;
constexpr uint32_t DIAG_TIMEOUT_MS = 5000;
// The NVMe broadcast namespace ID: the command is not tied to one namespace.
constexpr uint32_t ALL_NAMESPACES = 0xFFFFFFFF;

// Tells pull_Vendor whether get_ATA_Log may also use the SMART route: only gplOrSmart turns that
// argument on. Whether a row has an ATA log at all is decided by ataLog, not by this value.
enum class source
{
    none,
    gplOnly,
    gplOrSmart,
};

// One vendor log: its ATA log and the SCSI page or error-history buffer
// that stand for it.
struct vendorLog
{
    const char* name;
    const char* extension;
    // Wider than the 8-bit log address so that a negative number can mean no ATA log, while 0 to
    // 255 all stay usable. The two SCSI fields with a default of -1 work the same way.
    int ataLog;
    source ataSource;
    int scsiPage = -1;            // LOG SENSE page, subpage below
    uint8_t scsiSubpage = 0;
    int scsiHistoryBuffer = -1;   // error-history buffer
};

// Tries the row's sources in a fixed order and stops at the first that fits the drive type, so a
// SCSI page wins over an error-history buffer when a row has both. The status of that one read is
// returned as it is, with no fallback to another source. A drive type the row has no source for,
// NVMe among them, gets STATUS_NOT_SUPPORTED.
[[nodiscard]]
opStatus pull_Vendor(tDevice* device, const vendorLog& log, const char* folder, uint32_t transferLength)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE && log.ataLog >= 0)
    {
        return get_ATA_Log(device, static_cast<uint8_t>(log.ataLog), log.name, log.extension, true,
                           log.ataSource == source::gplOrSmart, false, nullptr, 0, folder, transferLength, 0);
    }
    if (device->drive_info.driveType == SCSI_DRIVE && log.scsiPage >= 0)
    {
        // transferLength has no effect on this path; it reaches only the ATA and error-history
        // reads.
        return get_SCSI_Log(device, static_cast<uint8_t>(log.scsiPage), log.scsiSubpage, log.name, log.extension,
                            false, nullptr, 0, folder);
    }
    if (device->drive_info.driveType == SCSI_DRIVE && log.scsiHistoryBuffer >= 0)
    {
        return get_SCSI_Error_History(device, static_cast<uint8_t>(log.scsiHistoryBuffer), log.name, false,
                                      is_SCSI_Read_Buffer_16_Supported(device), log.extension, false, nullptr, 0,
                                      folder, transferLength, nullptr);
    }
    return STATUS_NOT_SUPPORTED;
}

// Stores the low width bytes of value, least significant first, whatever the host's byte order:
// 0x0200 with width 2 becomes 00 02. The width must not exceed 8, since a shift by 64 bits or more
// is undefined.
void put_Le(uint8_t* at, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
    {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Each byte is widened to unsigned before the shift; a plain uint8_t would promote to int, and a
// top byte of 80h or more would run into the sign bit at << 24.
uint32_t le32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// Prints the first 16 bytes of a reply when a panic read fails. The offsets match the ones
// nvmePanicLogExtractAll fills in: length at 0, opcode at 4, revision at 6, error at 8 and tag at
// 12.
void print_Response_Header(const uint8_t* block)
{
    constexpr const char* NAME = "nvmePanicLogExtractAll";
    std::printf("%s debugDRB.header.length : %d\n", NAME, static_cast<int>(le32(block)));
    std::printf("%s debugDRB.header.opcode : %xh\n", NAME, static_cast<unsigned>(block[4] | block[5] << 8));
    std::printf("%s debugDRB.header.revision : %d\n", NAME, block[6] | block[7] << 8);
    std::printf("%s debugDRB.header.error : %xh\n", NAME, le32(block + 8));
    std::printf("%s debugDRB.header.cmdtag : %xh\n", NAME, le32(block + 12));
}
} // namespace

[[nodiscard]]
opStatus pull_Grown_Defect_List_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"KRVGLIST", "glst", KORVANE_ATA_LOG_GROWN_DEFECT_LIST, source::gplOnly}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_Primary_Defect_List_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"KRVPLIST", "plst", KORVANE_ATA_LOG_PENDING_DEFECT_LIST, source::gplOnly}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_Flash_Recorder_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"KRVCORDER_FLASH", "bin", KORVANE_ATA_LOG_FLASH_RECORDER, source::gplOrSmart}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_Disc_Recorder_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"KRVCORDER_DISC", "bin", KORVANE_ATA_LOG_DISC_RECORDER, source::gplOrSmart}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_DHD_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    // The -1 and 0 hold the places of the SCSI page and subpage, because the row is filled by
    // position and the history buffer comes last.
    return pull_Vendor(device, {"DHD", "bin", KORVANE_ATA_LOG_DHD, source::gplOrSmart, -1, 0, KORVANE_ERROR_HISTORY_DHD}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_Hornplot_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"HORNPLOT", "bin", KORVANE_ATA_LOG_HORNPLOT, source::gplOrSmart}, folder, transferLength);
}

// On ATA drives any failure of log B1h leads to a second try at the alternate address, and the
// caller then sees the status of that second try only. SCSI drives have the single source, page
// 3Dh subpage 05h, so their first status is final.
[[nodiscard]]
opStatus pull_Field_Event_Log(tDevice* device, const char* folder)
{
    const vendorLog log{"Field_Event_Log", "bin", 0xB1, source::gplOrSmart, 0x3D, 0x05};
    const opStatus first = pull_Vendor(device, log, folder, LOG_PAGE);
    if (first == STATUS_SUCCESS || device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return first;
    }
    return pull_Vendor(device, {"Field_Event_Log", "bin", KORVANE_ATA_LOG_FIELD_EVENT_ALTERNATE, source::gplOrSmart}, folder, LOG_PAGE);
}

[[nodiscard]]
opStatus pull_Trace_Event_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"TRACE_EVENT", "bin", KORVANE_ATA_LOG_TRACE_EVENT, source::gplOnly}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_SSD_Event_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"SSD_EVENT", "bin", KORVANE_ATA_LOG_SSD_EVENT, source::gplOnly}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_SSD_Stat_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"SSD_STAT", "bin", KORVANE_ATA_LOG_SSD_STATISTICS, source::gplOnly}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_Cache_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    return pull_Vendor(device, {"CACHE", "bin", KORVANE_ATA_LOG_CACHE, source::gplOnly, KORVANE_SCSI_LOG_PAGE_CACHE, SCSI_LOG_SUBPAGE_NONE}, folder, transferLength);
}

[[nodiscard]]
opStatus pull_IDD_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    // Stops other drive types early just to print a reason. A null device passes this test on
    // purpose of order: pull_Vendor answers it with STATUS_BAD_PARAMETER.
    if (device != nullptr && device->drive_info.driveType != ATA_DRIVE && device->drive_info.driveType != SCSI_DRIVE)
    {
        if (device->verbosityLevel >= 1)
        {
            std::printf("The IDD log is not available on this drive type.\n");
        }
        return STATUS_NOT_SUPPORTED;
    }
    return pull_Vendor(device, {"IDD", "IDD", KORVANE_ATA_LOG_IDD, source::gplOrSmart, -1, 0, KORVANE_ERROR_HISTORY_IDD}, folder, transferLength);
}

// Reads the log in chunks sized from the page count in the drive's log directory. The transfer
// length must be a multiple of 512; 0 passes that test and selects the default. ATA drives only,
// and a null device also gives STATUS_NOT_SUPPORTED.
[[nodiscard]]
opStatus pull_Health_Log(tDevice* device, const char* folder, uint32_t transferLength)
{
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (transferLength % LOG_PAGE != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint32_t chunk = transferLength == 0 ? HEALTH_DEFAULT_TRANSFER : transferLength;
    tAlignedBuffer buffer = make_Zeroed_Aligned_Buffer(chunk, device->os_info.minimumAlignment);
    if (!buffer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The directory shares the data buffer, which is large enough because chunk is a nonzero
    // multiple of 512. Its page count must be taken before the loop overwrites it.
    if (const opStatus directory = send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, buffer.get(), LOG_PAGE, 0);
        directory != STATUS_SUCCESS)
    {
        return directory;
    }
    const uint32_t pages = ata_Log_Directory_Pages(std::span(buffer.get(), chunk), KORVANE_ATA_LOG_SM2_A2);
    tLogFileHandle file;
    uint32_t chunkIndex = 0;
    // Steps in pages, not bytes. With 40 pages and a chunk of 8192 bytes (16 pages) the reads
    // start at pages 0, 16 and 32, and the last one asks for min(8192, 8 * 512) = 4096 bytes.
    for (uint32_t page = 0; page < pages; page += chunk / LOG_PAGE, ++chunkIndex)
    {
        if (device->verbosityLevel >= 1 && chunkIndex % PROGRESS_INTERVAL == 0)
        {
            std::printf(".");
            std::fflush(stdout);
        }
        // The last read asks for the log's remaining pages only.
        const uint32_t length = std::min(chunk, (pages - page) * LOG_PAGE);
        // Clears the directory or the previous chunk, so that old bytes cannot pass for data of
        // this read.
        std::memset(buffer.get(), 0, chunk);
        if (const opStatus read =
                send_ATA_Read_Log_Ext_Cmd(device, KORVANE_ATA_LOG_SM2_A2, static_cast<uint16_t>(page), buffer.get(), length, 0);
            read != STATUS_SUCCESS)
        {
            return read;   // a health log with a gap is not saved
        }
        // The file is opened only after the first chunk has arrived, so a drive that refuses the
        // log leaves no file behind.
        if (!file.is_Open() &&
            (file.open(device, 0, folder, "KRVHEALTH", "bin") != STATUS_SUCCESS || !file.is_Open()))
        {
            return STATUS_FILE_OPEN_ERROR;
        }
        if (!file.write({buffer.get(), length}))
        {
            if (device->verbosityLevel >= 1)
            {
                std::printf("Error writing data to a file!\n");
            }
            return STATUS_ERROR_WRITING_FILE;
        }
    }
    // Reached without a file only when the directory lists zero pages: the call succeeds and
    // nothing is saved.
    if (!file.is_Open())
    {
        return STATUS_SUCCESS;
    }
    std::string path;
    if (const opStatus finished = file.finish(device, &path); finished != STATUS_SUCCESS)
    {
        return finished;
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("\nHealth log saved to: %s\n", path.c_str());
    }
    return STATUS_SUCCESS;
}

// Fetches the dump one NVME_PANIC_PIECE at a time. Each round sends a command block naming the
// offset, takes the tag and reply length from the completion dword, reads the reply in two
// transfers and appends its data to the file. The first failure of any step ends the whole
// extraction.
[[nodiscard]]
opStatus nvmePanicLogExtractAll(tDevice* device, const char* folder)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const size_t alignment = device->os_info.minimumAlignment;
    tAlignedBuffer command = make_Zeroed_Aligned_Buffer(DCB_LENGTH, alignment);
    tAlignedBuffer response = make_Zeroed_Aligned_Buffer(DRB_LENGTH + DRB_HEADER, alignment);
    if (!command || !response)
    {
        return STATUS_MEMORY_FAILURE;
    }
    tLogFileHandle file;
    if (file.open(device, 0, folder, "PANIC", "bin") != STATUS_SUCCESS || !file.is_Open())
    {
        return STATUS_FILE_OPEN_ERROR;
    }
    for (uint32_t offset = 0; offset < NVME_PANIC_DUMP_LENGTH; offset += NVME_PANIC_PIECE)
    {
        if ((offset / NVME_PANIC_PIECE) % 10 == 0)
        {
            std::printf(".");
            std::fflush(stdout);
        }
        // The block is rebuilt each round from zeros, which also end the 18-character name copied
        // without its terminator.
        std::memset(command.get(), 0, DCB_LENGTH);
        put_Le(command.get(), DCB_LENGTH, 4);
        put_Le(command.get() + 4, KORVANE_NVME_DIAGNOSTIC_PANIC_LOG, 2);
        put_Le(command.get() + 6, DIAG_REVISION, 2);
        std::memcpy(command.get() + 12, "DEBUG_PERSIST_FILE", 18);
        put_Le(command.get() + 80, 4, 4);
        put_Le(command.get() + 84, NVME_PANIC_PIECE, 4);
        // The only field that changes from round to round.
        put_Le(command.get() + 88, offset, 4);
        uint32_t dword0 = 0;
        if (const opStatus sent = korvane_NVMe_Send_Diag_Dcb(device, ALL_NAMESPACES, 0, 0, command.get(), DCB_LENGTH,
                                                             DIAG_TIMEOUT_MS, &dword0);
            sent != STATUS_SUCCESS)
        {
            std::printf("DCB Command Failed Active Status, ReturnCode: 0x%x\n", static_cast<unsigned>(sent));
            return sent;   // the file is removed
        }
        // Zeroing the error word at byte 8 matters: a nonzero value found there after the read
        // then belongs to this reply, not to an earlier one.
        std::memset(response.get(), 0, DRB_LENGTH + DRB_HEADER);
        put_Le(response.get(), DRB_LENGTH, 4);
        put_Le(response.get() + 4, KORVANE_NVME_DIAGNOSTIC_PANIC_LOG, 2);
        put_Le(response.get() + 6, DIAG_REVISION, 2);
        // The completion dword carries two values: the top 4 bits are the tag echoed in the reply
        // header, the low 28 bits the reply length. For example 30000200h splits into tag
        // 30000000h and length 200h.
        put_Le(response.get() + 12, dword0 & 0xF0000000, 4);
        uint32_t ignored = 0;
        const uint32_t length = dword0 & 0x0FFFFFFF;
        opStatus read = korvane_NVMe_Send_Diag_Drb(device, ALL_NAMESPACES, 0, dword0, response.get(),
                                                   std::min(length, DRB_LENGTH), DIAG_TIMEOUT_MS, &ignored);
        if (read != STATUS_SUCCESS || le32(response.get() + 8) != 0)
        {
            if (read != STATUS_SUCCESS)
            {
                std::fprintf(stderr, "%s: Diag DRB Failed, NVMe Status:%x\n", "nvmePanicLogExtractAll",
                             static_cast<unsigned>(read));
            }
            else
            {
                std::printf("Print 1\n");
            }
            print_Response_Header(response.get());
            // A dump that stops part-way is no dump: the file is removed.
            return read != STATUS_SUCCESS ? read : STATUS_FAILURE;
        }
        // Header and data together run 24 bytes past one piece. This read takes those last 24
        // bytes from offset NVME_PANIC_PIECE and stores them at the same offset in the buffer,
        // ending at DRB_LENGTH.
        read = korvane_NVMe_Send_Diag_Drb(device, ALL_NAMESPACES, NVME_PANIC_PIECE, dword0,
                                          response.get() + NVME_PANIC_PIECE, DRB_HEADER, DIAG_TIMEOUT_MS, &ignored);
        if (read != STATUS_SUCCESS || le32(response.get() + 8) != 0)
        {
            std::printf("Print 2\n");
            print_Response_Header(response.get());
            return read != STATUS_SUCCESS ? read : STATUS_FAILURE;
        }
        // A whole piece is written each round with the header skipped, so a byte's position in the
        // file equals its offset in the dump.
        if (!file.write({response.get() + DRB_HEADER, NVME_PANIC_PIECE}))
        {
            if (device->verbosityLevel >= 1)
            {
                std::printf("Error writing data to a file!\n");
            }
            return STATUS_ERROR_WRITING_FILE;
        }
    }
    std::string path;
    if (const opStatus finished = file.finish(device, &path); finished != STATUS_SUCCESS)
    {
        return finished;
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("\nPanic log saved to: %s\n", path.c_str());
    }
    return STATUS_SUCCESS;
}

[[nodiscard]]
opStatus pull_nvme_Panic_log(tDevice* device, const char* folder)
{
    if (device == nullptr || device->drive_info.driveType != NVME_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    std::printf("pull_nvme_Panic_log\n");
    return nvmePanicLogExtractAll(device, folder);
}

// Both the drive type and the family must match for a route to be taken. index matters only on the
// ATA route; the NVMe route always extracts the whole dump.
[[nodiscard]]
opStatus pull_Panic_Log(tDevice* device, uint8_t index, const char* folder)
{
    if (device == nullptr)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const eKorvaneFamily family = get_Korvane_Family(device);
    if (device->drive_info.driveType == ATA_DRIVE && family == KORVANE_SSD_CODE_LINE_B)
    {
        return pull_Ormid_Panic_Log(device, index, folder);
    }
    if (device->drive_info.driveType == NVME_DRIVE && family == KORVANE_SSD_LIST_D)
    {
        return pull_nvme_Panic_log(device, folder);
    }
    return STATUS_NOT_SUPPORTED;
}
