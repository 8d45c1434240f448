// The LCT and workload (EPL) log pulls.
#include "korvane_event_logs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ata_log_addresses.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "ata_opcodes.h"
#include "ata_passthrough.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "korvane_returned_page.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "secure_file.h"

namespace
{
// Unit of the ATA transfers here: a transfer length that is not a multiple of it is refused, and
// the log directory and the workload header page are each read as one such page.
constexpr uint32_t LOG_PAGE = 512;
// Used for two things of the same size: the 4 bytes in front of an answer's data, and the 4 bytes
// in front of each record's payload.
constexpr size_t ANSWER_HEADER = 4;
constexpr size_t ATA_RECORD_TOTAL = 28;    // 16 bits, most significant byte first
constexpr size_t SCSI_RECORD_TOTAL = 26;   // 32 bits, most significant byte first, in the header parameter
constexpr uint32_t PROGRESS_DOT_INTERVAL = 20;
constexpr uint32_t MAX_RECORD_INDEX = 0xFFFF;   // FEATURES register and parameter pointer are 16 bits
// Each workload answer asks at most what a whole log page is read with:
// records come whole or not at all, so no record needs an odd length.
constexpr uint32_t SCSI_MAX_ALLOCATION = SCSI_WHOLE_LOG_PAGE_LENGTH;

size_t device_Alignment(const tDevice* device)
{
    return normalized_Alignment(device->os_info.minimumAlignment);
}

// Hands pulled bytes to the caller: a new aligned buffer, or a new file
// written whole. Nothing reaches the caller before the whole log is pulled.
[[nodiscard]]
opStatus deliver(tDevice* device, std::span<const uint8_t> bytes, const char* folder, const char* logName,
                 const char* extension, const char* savedTag, char* fileNameUsed, bool toBuffer, uint8_t** buffer,
                 uint32_t* bufferSize)
{
    if (toBuffer)
    {
        if (buffer == nullptr || bufferSize == nullptr)
        {
            return STATUS_BAD_PARAMETER;
        }
        // An empty pull still asks for one byte, so the caller gets a real buffer with a length of
        // 0 added.
        tAlignedBuffer copy = make_Zeroed_Aligned_Buffer(std::max<size_t>(bytes.size(), 1), device_Alignment(device));
        if (!copy)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // The buffer passes to the caller, who owns it from here on. The length is added to what
        // *bufferSize already holds, so the caller has to set that before the call.
        std::copy(bytes.begin(), bytes.end(), copy.get());
        *buffer = copy.release();
        *bufferSize += static_cast<uint32_t>(bytes.size());
        return STATUS_SUCCESS;
    }
    tLogFileHandle file;
    if (file.open(device, LOG_NAME_IDENTIFIER_LOG_TIME, folder, logName, extension) != STATUS_SUCCESS ||
        !file.is_Open())
    {
        return STATUS_FILE_OPEN_ERROR;
    }
    if (fileNameUsed != nullptr)
    {
        // The caller's array must hold TESSALY_PATH_MAX bytes. It is filled before the write, so
        // it carries a path even when the write then fails.
        std::snprintf(fileNameUsed, TESSALY_PATH_MAX, "%s", file.path());
    }
    if (!file.write(bytes))
    {
        if (device->verbosityLevel >= 1)
        {
            std::perror("Error writing data to a file!\n");
        }
        file.discard();
        return STATUS_ERROR_WRITING_FILE;
    }
    std::string path;
    // The saved message below comes only after finish() has succeeded, and it prints the path that
    // finish() gave, not the one copied above.
    if (const opStatus finished = file.finish(device, &path); finished != STATUS_SUCCESS)
    {
        return finished;
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("\n%s saved to: %s\n", savedTag, path.c_str());
    }
    return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Workload log records
// ---------------------------------------------------------------------------

// What one answer holds: the bytes to keep and the whole records among them.
struct recordWalk
{
    bool valid = true;     // false: the answer cannot be taken (a record too large for it)
    // Offset into the answer of the first byte to keep: 0 in the SLG form, otherwise 4, which
    // drops the answer's header.
    size_t keepFrom = 0;
    size_t keepLength = 0;
    // pull_Records moves its index on by this count; 0 ends the pull.
    uint32_t records = 0;
};

// The records of one answer of `answer.size()` bytes read from the drive.
// dataLength: the answer's bytes 2-3. The SLG form keeps the answer from byte
// 0 and counts its 4-byte header in the length.
recordWalk walk_Records(std::span<const uint8_t> answer, uint32_t dataLength, bool slg)
{
    // Two measures run side by side: `end` is a position in the answer, while `limit` is a count
    // of bytes to keep from keepFrom on. Example outside the SLG form: 512 bytes read, dataLength
    // 600, records of 100 bytes. end is min(604, 512) = 512 and limit is min(600, 508) = 508. Five
    // records fit, the sixth would bring recordBytes to 600, so limit drops to 500 and five
    // records are reported.
    recordWalk walk;
    walk.keepFrom = slg ? 0 : ANSWER_HEADER;
    const size_t end = std::min<size_t>(ANSWER_HEADER + dataLength, answer.size());   // never past the bytes read
    size_t limit = std::min<size_t>(slg ? dataLength + ANSWER_HEADER : dataLength, end - walk.keepFrom);
    // Byte 7 is the payload length of the first record, which starts at byte 4 and holds its
    // length in its fourth byte. With a zero there the bytes are kept but no record is counted,
    // which makes this the last answer of the pull.
    if (limit <= ANSWER_HEADER || answer[7] == 0)
    {
        walk.keepLength = limit;
        return walk;
    }
    // Without this test the loop would cut the first record, count none, and the pull would end
    // early as if the log were complete.
    if (static_cast<size_t>(answer[7]) + ANSWER_HEADER > limit)
    {
        walk.valid = false;   // the first record cannot come whole in any answer of this size
        return walk;
    }
    size_t position = ANSWER_HEADER;
    size_t recordBytes = 0;
    // The second condition keeps the read of the length byte at position + 3 inside the bytes the
    // drive returned.
    while (position < limit && position + ANSWER_HEADER <= end)
    {
        const size_t payload = answer[position + 3];
        // A zero length marks the end of the records. limit stays as it is, so the bytes from here
        // on are still kept.
        if (payload == 0)
        {
            break;
        }
        const size_t size = payload + ANSWER_HEADER;
        // The record does not fit into this answer. It is not counted, so the next read asks for
        // it by its own index.
        if (recordBytes + size > limit || position + size > end)
        {
            limit = recordBytes;
            break;
        }
        recordBytes += size;
        ++walk.records;
        position += size;
    }
    walk.keepLength = limit;
    return walk;
}

// Called with the index after it has moved on, so a step from 19 to 22 passes 20 without a dot.
// The flush is needed because a dot without a newline can stay in the buffer of stdout.
void progress_Dot(uint32_t index)
{
    if (index % PROGRESS_DOT_INTERVAL == 0)
    {
        std::printf(".");
        std::fflush(stdout);
    }
}

// The header page: its first L + 4 bytes, which must lie in the answer.
[[nodiscard]]
opStatus keep_Header_Page(std::span<const uint8_t> answer, std::vector<uint8_t>& pulled)
{
    // Bytes 2-3 hold the length L of what follows the 4-byte header. For a 512-byte answer, L =
    // 508 gives 512 and is kept whole; L = 509 gives 513 and is refused, since the copy below
    // would run past the answer.
    const size_t length = be16_At(answer, 2) + ANSWER_HEADER;
    if (length > answer.size())
    {
        return STATUS_INVALID_LENGTH;
    }
    pulled.assign(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(length));
    return STATUS_SUCCESS;
}

// Reads answers from index 1 on until the total (inclusive on SCSI) or an
// answer without a whole record. read(index) fills the answer buffer.
template <typename tRead>
[[nodiscard]]
opStatus pull_Records(tDevice* device, std::span<uint8_t> answer, uint32_t total, bool includeTotal, bool slg,
                      std::vector<uint8_t>& pulled, tRead read)
{
    // Index 0 is the header page, which the caller has already put into `pulled`; records are
    // appended behind it. With a total of 10, ATA stops after record 9 and SCSI goes on to record
    // 10. `answer` must view the same memory that read() fills.
    uint32_t index = 1;
    while (index < total || (includeTotal && index == total))
    {
        // The SCSI total is 32 bits wide, but the callers cast the index to 16 bits: 0x10000 would
        // become 0 and fetch the header page again as if it were records.
        if (index > MAX_RECORD_INDEX)
        {
            return STATUS_FAILURE;   // a record the drive cannot be asked for
        }
        // Clearing first keeps records of the previous answer from being counted when the drive
        // returns fewer bytes this time.
        std::fill(answer.begin(), answer.end(), 0);
        if (read(index) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        const recordWalk walk = walk_Records(answer, be16_At(answer, 2), slg);
        if (!walk.valid)
        {
            return STATUS_FAILURE;
        }
        const auto first = answer.begin() + static_cast<std::ptrdiff_t>(walk.keepFrom);
        pulled.insert(pulled.end(), first, first + static_cast<std::ptrdiff_t>(walk.keepLength));
        // The bytes of this answer are already appended. Stopping here is a success even below the
        // total, and it is also what keeps the loop finite, since the index would no longer move.
        if (walk.records == 0)
        {
            break;
        }
        index += walk.records;
        progress_Dot(index);
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("\n");
    }
    return STATUS_SUCCESS;
}

constexpr char EPL_SAVED[] = "EPL";
constexpr char LCT_SAVED[] = "LCT";

// Reads the general-purpose log directory into a page of LOG_PAGE bytes. A
// directory the drive does not give is a failure: whether the log is there
// stays unknown.
[[nodiscard]]
opStatus read_Log_Directory(tDevice* device, uint8_t* page)
{
    // Every failure becomes STATUS_FAILURE, so a caller cannot take an unsupported directory read
    // for an absent log.
    return send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, page, LOG_PAGE, 0) == STATUS_SUCCESS ? STATUS_SUCCESS
                                                                                                    : STATUS_FAILURE;
}

} // namespace

// Asks the drive for the log's size, reads the whole log into one aligned buffer, then either
// gives that buffer away or has deliver() write it to a file. A null device, an odd transfer
// length and other drive types are turned away before any command is sent.
[[nodiscard]]
opStatus pull_Long_Command_Timeout_Debug_Log(tDevice* device, const char* folder, uint32_t transferLength,
                                             char* fileNameUsed, bool toBuffer, uint8_t** buffer,
                                             uint32_t* bufferSize)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // 0 passes this test and goes on to get_ATA_Log as it is. The SCSI read does not use the
    // transfer length, yet the test applies to it too.
    if (transferLength % LOG_PAGE != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    const bool ata = device->drive_info.driveType == ATA_DRIVE;
    if (!ata && device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    uint32_t size = 0;
    // A directory that cannot be read fails the pull: it does not say the log is absent.
    const opStatus sized = ata ? read_ATA_GPL_Log_Size(device, KORVANE_ATA_LOG_LCT, &size)
                               : get_SCSI_Log_Size(device, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_LCT, &size);
    if (sized != STATUS_SUCCESS)
    {
        return sized;
    }
    // The size query worked and reported nothing, which is taken as a drive without this log.
    if (size == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer log = make_Zeroed_Aligned_Buffer(size, device_Alignment(device));
    if (!log)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = ata ? get_ATA_Log(device, KORVANE_ATA_LOG_LCT, nullptr, nullptr, true, false, true, log.get(), size,
                                            nullptr, transferLength, 0)
                              : get_SCSI_Log(device, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_LCT, nullptr, nullptr, true,
                                             log.get(), size, nullptr);
    if (read != STATUS_SUCCESS)
    {
        return read;
    }
    // The buffer the log was read into is handed over itself, which saves the copy deliver() would
    // make. release() gives up ownership, so the caller has to free it.
    if (toBuffer)
    {
        if (buffer == nullptr || bufferSize == nullptr)
        {
            return STATUS_BAD_PARAMETER;
        }
        *buffer = log.release();
        *bufferSize = size;
        return STATUS_SUCCESS;
    }
    return deliver(device, std::span<const uint8_t>(log.get(), size), folder, "LCT", "lct", LCT_SAVED, fileNameUsed,
                   false, buffer, bufferSize);
}

// Finds the workload log's address in the log directory, reads page 0 for the record total, then
// pulls the records and delivers them. One buffer serves all three steps, so whatever is needed
// from a step is taken out before the next read. The device is not tested for null here;
// pull_EPL_Log does that.
[[nodiscard]]
opStatus pull_ATA_EPL_Log(tDevice* device, uint8_t form, const char* folder, char* fileNameUsed,
                          uint32_t transferLength, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize)
{
    if (transferLength % LOG_PAGE != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // At least one whole page when the caller names a length: 0 selects the default, and anything
    // else is a multiple of 512.
    const uint32_t length = transferLength == 0 ? EPL_DEFAULT_TRANSFER : transferLength;
    tAlignedBuffer answer = make_Zeroed_Aligned_Buffer(length, device_Alignment(device));
    if (!answer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus read = read_Log_Directory(device, answer.get()); read != STATUS_SUCCESS)
    {
        return read;
    }
    uint8_t logAddress = 0;
    // The directory gives a page count for each address, and 0 means the log is not there. The
    // alternate address counts only when the first one has no pages.
    if (ata_Log_Directory_Pages(std::span(answer.get(), LOG_PAGE), KORVANE_ATA_LOG_WORKLOAD) != 0)
    {
        logAddress = KORVANE_ATA_LOG_WORKLOAD;
    }
    else if (ata_Log_Directory_Pages(std::span(answer.get(), LOG_PAGE), KORVANE_ATA_LOG_WORKLOAD_ALTERNATE) != 0)
    {
        logAddress = KORVANE_ATA_LOG_WORKLOAD_ALTERNATE;
    }
    else
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The directory's bytes are cleared so that none of them can be read as the header page's
    // length or total.
    std::fill(answer.get(), answer.get() + length, 0);
    if (send_ATA_Read_Log_Ext_Cmd(device, logAddress, 0, answer.get(), LOG_PAGE, 0) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    const std::span<uint8_t> page(answer.get(), LOG_PAGE);
    const uint32_t total = be16_At(page, ATA_RECORD_TOTAL);
    std::vector<uint8_t> pulled;
    // The header page has to be copied now: pull_Records clears and refills the same buffer.
    if (const opStatus kept = keep_Header_Page(page, pulled); kept != STATUS_SUCCESS)
    {
        return kept;
    }
    // Records run from 1 to total - 1 on ATA, so a total of 1 would read nothing and deliver a
    // header page alone.
    if (total < 2)
    {
        return STATUS_FAILURE;   // a workload log without a data record
    }
    const bool slg = form == EPL_FORM_SLG;
    const opStatus records = pull_Records(
        device, std::span<uint8_t>(answer.get(), length), total, false, slg, pulled, [&](uint32_t index) {
            // The index is sent as the log page to start from. The cast loses nothing, because
            // pull_Records stops before an index above 0xFFFF.
            return send_ATA_Read_Log_Ext_Cmd(device, logAddress, 0, answer.get(), length,
                                             static_cast<uint16_t>(index));
        });
    if (records != STATUS_SUCCESS)
    {
        return records;
    }
    return deliver(device, pulled, folder, "EPL", slg ? "SLG" : "EPL", EPL_SAVED, fileNameUsed, toBuffer, buffer,
                   bufferSize);
}

[[nodiscard]]
opStatus pull_SCSI_EPL_Log(tDevice* device, uint8_t form, const char* folder, uint32_t transferLength,
                           char* fileNameUsed, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize)
{
    // A length that is too large is cut down here instead of being refused, and it need not be a
    // multiple of 512 as on ATA.
    const uint32_t length =
        transferLength == 0 ? EPL_DEFAULT_TRANSFER : std::min(transferLength, SCSI_MAX_ALLOCATION);
    tAlignedBuffer answer = make_Zeroed_Aligned_Buffer(length, device_Alignment(device));
    if (!answer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // Each answer counts only as the workload page, returned up to its page
    // length (or all the bytes asked for).
    std::span<const uint8_t> returned;
    // Each successful call also sets `returned`, the view of the page that header_Total reads.
    // header_Total therefore belongs after read(0) and before the next read.
    const auto read = [&](uint32_t index) {
        const opStatus status = scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, KORVANE_SCSI_LOG_PAGE_WORKLOAD,
                                                   0, static_cast<uint16_t>(index), answer.get(),
                                                   static_cast<uint16_t>(length));
        return status != STATUS_SUCCESS ? status
                                        : korvane_Returned_Log_Page(device, answer.get(), length,
                                                                    KORVANE_SCSI_LOG_PAGE_WORKLOAD, 0, &returned);
    };
    const std::span<uint8_t> page(answer.get(), length);
    // The total is a field of the header page's header parameter (0000h),
    // read only where that parameter's own length holds it.
    const auto header_Total = [&returned]() -> std::optional<uint64_t> {
        constexpr uint16_t HEADER_PARAMETER = 0x0000;
        scsiPageView view{};
        scsiLogParameter header{};
        if (scsi_Log_Page_View(returned, KORVANE_SCSI_LOG_PAGE_WORKLOAD, 0, &view) != STATUS_SUCCESS)
        {
            return std::nullopt;
        }
        (void)scsi_Find_Log_Parameter(view, HEADER_PARAMETER, &header);
        // The total's offset 26 counts from the start of the page; less the 4-byte page header it
        // is 22, and the field is 4 bytes wide.
        return scsi_Parameter_Value(header, SCSI_RECORD_TOTAL - ANSWER_HEADER, 4);
    };
    std::optional<uint64_t> counted;
    // The order matters: the length must reach byte 30, the end of the total field (26 + 4),
    // before the header page is read, and the total is looked up only after that read. A failure
    // at any of these steps, or a total of 0, is reported as a log that is not supported.
    if (length < SCSI_RECORD_TOTAL + 4 || read(0) != STATUS_SUCCESS || !(counted = header_Total()) || *counted == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const auto total = static_cast<uint32_t>(*counted);
    std::vector<uint8_t> pulled;
    if (const opStatus kept = keep_Header_Page(page, pulled); kept != STATUS_SUCCESS)
    {
        return kept;
    }
    std::printf("\nBeginning EPL log pull...this may take a while.\n");
    // The total is inclusive here: a total of 1 still reads record 1, which is why 1 is accepted
    // where the ATA pull refuses it.
    const opStatus records = pull_Records(device, page, total, true, form == EPL_FORM_SLG, pulled, read);
    if (records != STATUS_SUCCESS)
    {
        return records;
    }
    // The file extension stays EPL in both forms; only the ATA pull changes it for the SLG form.
    return deliver(device, pulled, folder, "EPL", "EPL", EPL_SAVED, fileNameUsed, toBuffer, buffer, bufferSize);
}

[[nodiscard]]
opStatus pull_EPL_Log(tDevice* device, uint8_t form, const char* folder, uint32_t transferLength,
                      char* fileNameUsed, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The two pulls take fileNameUsed and transferLength in opposite order, so their argument
    // lists cannot be copied from one another.
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return pull_ATA_EPL_Log(device, form, folder, fileNameUsed, transferLength, toBuffer, buffer, bufferSize);
    case SCSI_DRIVE:
        return pull_SCSI_EPL_Log(device, form, folder, transferLength, fileNameUsed, toBuffer, buffer, bufferSize);
    default: break;
    }
    return STATUS_NOT_SUPPORTED;
}

namespace
{
constexpr size_t LCT_STATE_BYTE = 16;
// This offset and the next each start an 8-byte field with the most significant byte first: bytes
// 24-31 and 40-47 of the settings page.
constexpr size_t LCT_SCSI_SWITCH = 24;
constexpr size_t LCT_SCSI_THRESHOLD = 40;

// Writes exactly 8 bytes, most significant first. The value 1000 (0x03E8) gives six zero bytes,
// then 0x03 and 0xE8.
void put_Be64(uint8_t* at, uint64_t value)
{
    for (size_t i = 0; i < 8; ++i)
    {
        at[i] = static_cast<uint8_t>(value >> (8 * (7 - i)));
    }
}

// The threshold travels as 16 bits, low byte in lbaLo and high byte in lbaMid: 1000 (0x03E8) is
// sent as 0xE8 and 0x03. Higher bits would be dropped, so the caller passes a value already
// limited by lct_Threshold_Sent. The registers are filled the same way for every action.
[[nodiscard]]
opStatus set_LCT_ATA(tDevice* device, uint8_t action, uint64_t threshold)
{
    ataPassthroughCommand command = init_ATA_28bit_Non_Data_Command(device, ATA_CMD_SET_FEATURES, false);
    command.tfr.feature = KORVANE_SF_LCT;
    command.tfr.count = action;
    command.tfr.lbaLo = static_cast<uint8_t>(threshold);
    command.tfr.lbaMid = static_cast<uint8_t>(threshold >> 8);
    command.tfr.lbaHi = 0;
    return ata_Passthrough_Command(device, &command);
}

[[nodiscard]]
opStatus set_LCT_SCSI(tDevice* device, uint8_t action, uint64_t threshold)
{
    // Clearing needs no page contents, so it is sent without data and before any settings are
    // read.
    if (action == LCT_CLEAR)
    {
        return scsi_Log_Select_Cmd(device, true, true, 1, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_LCT, 0, nullptr, 0);
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(LCT_SCSI_SETTINGS_PAGE_LENGTH, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The page sent back is built from the settings page the drive returned
    // in full: every byte of it, and the page and subpage asked for.
    std::span<const uint8_t> settings;
    if (scsi_Log_Sense_Cmd(device, true, 1, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_LCT, 0, page.get(),
                           LCT_SCSI_SETTINGS_PAGE_LENGTH) != STATUS_SUCCESS ||
        korvane_Returned_Log_Page(device, page.get(), LCT_SCSI_SETTINGS_PAGE_LENGTH, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS,
                                  KORVANE_SCSI_LOG_SUBPAGE_LCT, &settings) != STATUS_SUCCESS ||
        settings.size() < LCT_SCSI_SETTINGS_PAGE_LENGTH)
    {
        return STATUS_FAILURE;
    }
    // An unknown action is refused after the read but before anything is sent back to the drive.
    if (action != LCT_SET_THRESHOLD && action != LCT_DISABLE && action != LCT_ENABLE)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Bytes 2-3 are the page length field, set to 0x0084, which is 132 bytes after the header,
    // whatever length the drive returned there.
    page[2] = 0x00;
    page[3] = 0x84;
    // Only one field is changed, the threshold or the switch. The rest of the parameters go back
    // as the drive returned them, so setting a threshold does not turn the log on or off.
    if (action == LCT_SET_THRESHOLD)
    {
        put_Be64(page.get() + LCT_SCSI_THRESHOLD, threshold);
    }
    else
    {
        put_Be64(page.get() + LCT_SCSI_SWITCH, action == LCT_ENABLE ? 1 : 0);
    }
    return scsi_Log_Select_Cmd(device, false, true, 1, 0, 0, LCT_SCSI_SETTINGS_PAGE_LENGTH, page.get(),
                               LCT_SCSI_SETTINGS_PAGE_LENGTH);
}
} // namespace

// Callers get the value that really goes to the drive: one below the minimum becomes the minimum,
// one above the maximum becomes the maximum, and anything between is unchanged.
uint64_t lct_Threshold_Sent(uint64_t threshold)
{
    return std::clamp(threshold, LCT_THRESHOLD_MINIMUM, LCT_THRESHOLD_MAXIMUM);
}

// Tells whether the drive has the log and, for enable and disable on ATA, whether it is already in
// the state asked for. *alreadyInState is not written on every path, so the caller should set it
// before the call.
[[nodiscard]]
opStatus is_LCT_Supported(tDevice* device, uint8_t action, bool* alreadyInState)
{
    if (device == nullptr || alreadyInState == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t size = 0;
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        // A size query that fails and a log of size 0 both end as not supported.
        if (get_ATA_Log_Size(device, KORVANE_ATA_LOG_LCT, &size, true, false) != STATUS_SUCCESS || size == 0)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Setting a threshold and clearing have no on or off state to compare with, so they are
        // always to be carried out.
        if (action != LCT_DISABLE && action != LCT_ENABLE)
        {
            *alreadyInState = false;
            return STATUS_SUCCESS;
        }
        // The first page of the log holds the current state in byte 16, compared with 1 for enable
        // and 0 for disable. Any other value matches neither, so the command is still sent.
        tAlignedBuffer page = make_Zeroed_Aligned_Buffer(LOG_PAGE, device->os_info.minimumAlignment);
        if (!page)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (send_ATA_Read_Log_Ext_Cmd(device, KORVANE_ATA_LOG_LCT, 0, page.get(), LOG_PAGE, 0) != STATUS_SUCCESS)
        {
            std::printf("Fail read log EXT command");
            return STATUS_SUCCESS;
        }
        *alreadyInState = page[LCT_STATE_BYTE] == (action == LCT_ENABLE ? 1 : 0);
        return STATUS_SUCCESS;
    }
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        // On SCSI only the presence of the log is checked. The state is not read, so the switch is
        // reported as still to be made.
        if (get_SCSI_Log_Size(device, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_LCT, &size) != STATUS_SUCCESS || size == 0)
        {
            return STATUS_NOT_SUPPORTED;
        }
        *alreadyInState = false;
        return STATUS_SUCCESS;
    }
    return STATUS_NOT_SUPPORTED;
}

// Sends the change and prints what was done. On ATA the command is skipped when alreadyInState is
// set; on SCSI the settings are sent whatever that flag says.
[[nodiscard]]
opStatus set_LCT_Debug(tDevice* device, uint8_t action, uint64_t threshold, bool alreadyInState)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Both values are needed below: `sent` goes to the drive and into the final message, while the
    // caller's own value decides whether to say that it was raised or lowered.
    const uint64_t sent = lct_Threshold_Sent(threshold);
    if (device->drive_info.driveType == ATA_DRIVE)
    {
        if (!alreadyInState)
        {
            if (const opStatus status = set_LCT_ATA(device, action, sent); status != STATUS_SUCCESS)
            {
                std::printf("Failed Set Feature in ATA \n");
                return status;
            }
        }
    }
    else if (device->drive_info.driveType == SCSI_DRIVE)
    {
        if (const opStatus status = set_LCT_SCSI(device, action, sent); status != STATUS_SUCCESS)
        {
            return status;
        }
    }
    else
    {
        return STATUS_FAILURE;
    }
    // Reached only when the drive accepted the change or, on ATA, when none was needed, so these
    // messages can speak of success.
    switch (action)
    {
    case LCT_SET_THRESHOLD:
        if (threshold < LCT_THRESHOLD_MINIMUM)
        {
            std::printf("The LCT Threshold input is less than 50 milliseconds, the threshold will be set to minimum "
                        "value(50 milliseconds)\n");
        }
        else if (threshold > LCT_THRESHOLD_MAXIMUM)
        {
            std::printf("The LCT Threshold input is greater than 0xFFFF milliseconds, the threshold will be set to "
                        "maximum value(0xFFFF milliseconds)\n");
        }
        std::printf("LCT debug is successfully configured to the new threshold value %lu!\n\n",
                    static_cast<unsigned long>(sent));
        break;
    case LCT_CLEAR: std::printf("LCT debug is successfully clear!\n"); break;
    case LCT_DISABLE:
        std::printf(alreadyInState ? "LCT debug is already in disable status!\n"
                                   : "LCT debug is successfully disable!\n");
        break;
    case LCT_ENABLE:
        std::printf(alreadyInState ? "LCT debug is already in enable status!\n" : "LCT debug is successfully enable!\n");
        break;
    default: break;
    }
    return STATUS_SUCCESS;
}
