// The SM2 log pull of ATA and SCSI drives.
#include "korvane_logs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "ata_cmds.h"
#include "ata_log_addresses.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "korvane_returned_page.h"
#include "korvane_scsi_cmds.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"

namespace
{
constexpr uint32_t LOG_PAGE = 512;
// Chunks 0, 20, 40 and so on print a dot.
constexpr uint32_t PROGRESS_DOT_INTERVAL = 20;
// Chunk size in bytes of a SCSI pull whose caller passes a transfer length of zero.
constexpr uint32_t SM2_SCSI_DEFAULT_CHUNK = 8192;
// With the default chunk of 8192 bytes, 140 chunks give 1146880 and fall short; the 141st brings
// the count to 1155072 and passes.
constexpr uint64_t SM2_SCSI_MINIMUM_DATA = 1153024;   // chunk bytes a whole SCSI SM2 log holds at least
constexpr char SM2_LOG_NAME[] = "SMART";
constexpr char SM2_EXTENSION[] = "SM2";

// Where pulled bytes go: an open file, or a buffer aligned for the device
// that grows as bytes arrive and belongs to this sink until released.
class sm2Sink
{
public:
    // A null file selects the buffer mode. The sink keeps both pointers without owning them, so
    // the device and the file record must outlive it.
    sm2Sink(tDevice* device, secureFileInfo* file) : m_device(device), m_file(file) {}
    // After release() m_data is null, so a buffer that was handed to the caller is not freed here.
    ~sm2Sink() { free_Aligned_Buffer(m_data); }
    // A copy would hold the same m_data and free it a second time.
    sm2Sink(const sm2Sink&) = delete;
    sm2Sink& operator=(const sm2Sink&) = delete;

    bool to_File() const { return m_file != nullptr; }

    // Room for this many bytes in all, so that a pull of known size is one block.
    opStatus reserve(size_t total)
    {
        // In file mode this is a successful no-op, which lets the pull code reserve without asking
        // where the bytes go. A smaller total never shrinks the buffer.
        if (to_File() || total <= m_capacity)
        {
            return STATUS_SUCCESS;
        }
        // The members change only after the null check, so after a failed allocation the sink
        // still refers to its old block and the destructor can free it.
        void* grown = realloc_aligned(m_data, m_size, total, alignment());
        if (grown == nullptr)
        {
            return STATUS_MEMORY_FAILURE;
        }
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = total;
        return STATUS_SUCCESS;
    }

    // Appends the bytes in order, either straight to the file or to the end of the buffer. File
    // mode leaves m_size untouched, so size() counts buffered bytes only. writeError is used in
    // file mode alone.
    opStatus append(std::span<const uint8_t> bytes, const char* writeError = nullptr)
    {
        if (to_File())
        {
            size_t written = 0;
            // A write that reports success but stored fewer bytes is also a failure, since a gap
            // would shift everything after it.
            if (write_Secure_File(m_file, bytes.data(), bytes.size(), 1, bytes.size(), &written) != SFE_OK ||
                written != bytes.size())
            {
                if (writeError != nullptr && m_device->verbosityLevel >= 1)
                {
                    std::printf("%s", writeError);
                }
                return STATUS_ERROR_WRITING_FILE;
            }
            return STATUS_SUCCESS;
        }
        if (m_size + bytes.size() > m_capacity)
        {
            // Growth takes the larger of the need and twice the capacity, which keeps repeated
            // chunks from reallocating each time. With capacity 1000 and 900 bytes used, adding
            // 200 reserves 2000, while adding 5000 reserves 5900.
            if (const opStatus grown = reserve(std::max(m_size + bytes.size(), m_capacity * 2));
                grown != STATUS_SUCCESS)
            {
                return grown;
            }
        }
        std::memcpy(m_data + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
        return STATUS_SUCCESS;
    }

    size_t size() const { return m_size; }
    const uint8_t* data() const { return m_data; }

    // Hands the buffer over; the sink is empty afterwards.
    uint8_t* release()
    {
        // The pointer is saved before the members are cleared. From here on the caller has to free
        // the buffer, and the sink could be filled again from empty.
        uint8_t* data = m_data;
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
        return data;
    }

private:
    size_t alignment() const { return normalized_Alignment(m_device->os_info.minimumAlignment); }

    tDevice* m_device;
    // Null means buffer mode; to_File() tests exactly this.
    secureFileInfo* m_file;
    uint8_t* m_data = nullptr;
    // Bytes in use, never more than m_capacity.
    size_t m_size = 0;
    size_t m_capacity = 0;
};

void progress_Dot(const tDevice* device, uint32_t chunkIndex)
{
    if (device->verbosityLevel >= 1 && chunkIndex % PROGRESS_DOT_INTERVAL == 0)
    {
        // The dot has no newline after it, so without the flush a buffered stdout could hold it
        // back until the pull is over.
        std::printf(".");
        std::fflush(stdout);
    }
}

// Bytes of a vendor log of `pages` pages read in chunks of chunkBytes: the
// whole chunks, then the remaining sectors, which take a whole chunk when
// padRemainder is set.
size_t chunked_Log_Bytes(uint32_t pages, uint32_t chunkBytes, bool padRemainder)
{
    // The cast widens the page count before the multiplication. The result has to agree with what
    // pull_Log_In_Chunks appends, because pull_ATA_SM2 reserves its buffer from it.
    const size_t logBytes = static_cast<size_t>(pages) * LOG_PAGE;
    const size_t remainder = logBytes % chunkBytes;
    // Ten pages in chunks of 4096 are 5120 bytes: one whole chunk and a remainder of 1024. Padded
    // that makes 4096 + 4096 = 8192 bytes, unpadded 5120.
    return logBytes - remainder + (remainder != 0 ? (padRemainder ? chunkBytes : remainder) : 0);
}

// Reads log pages [0, pages) in chunks into the sink. Any failed read is the
// result: a vendor log is pulled whole or not at all.
[[nodiscard]]
opStatus pull_Log_In_Chunks(tDevice* device, sm2Sink& sink, uint8_t logAddress, uint32_t pages, uint32_t chunkBytes,
                            bool padRemainder)
{
    // One chunk buffer serves all the reads. chunkBytes must be a nonzero multiple of LOG_PAGE: it
    // is a divisor below, and the page number advances by chunkBytes / LOG_PAGE.
    tAlignedBuffer chunk = make_Zeroed_Aligned_Buffer(chunkBytes, device->os_info.minimumAlignment);
    if (!chunk)
    {
        std::printf("reallocation while trying to get SM2 data.\n");
        return STATUS_MEMORY_FAILURE;
    }
    const uint32_t logBytes = pages * LOG_PAGE;
    // For ten pages and 4096-byte chunks this gives one whole chunk and two remaining sectors,
    // which are read from page 8 on.
    const uint32_t wholeChunks = logBytes / chunkBytes;
    const uint32_t remainderSectors = (logBytes % chunkBytes) / LOG_PAGE;
    uint32_t page = 0;
    for (uint32_t index = 0; index < wholeChunks; ++index)
    {
        progress_Dot(device, index);
        // Clearing before each read keeps bytes of the previous chunk from being stored again if a
        // read fills less than the whole buffer.
        std::memset(chunk.get(), 0, chunkBytes);
        if (const opStatus read = send_ATA_Read_Log_Ext_Cmd(device, logAddress, static_cast<uint16_t>(page),
                                                            chunk.get(), chunkBytes, 0);
            read != STATUS_SUCCESS)
        {
            return read;
        }
        if (const opStatus stored = sink.append({chunk.get(), chunkBytes}); stored != STATUS_SUCCESS)
        {
            return stored;
        }
        page += chunkBytes / LOG_PAGE;
    }
    if (remainderSectors == 0)
    {
        return STATUS_SUCCESS;
    }
    // The tail past the remaining sectors is stored too when padRemainder is set, so it has to be
    // zero here and not what the last whole chunk left behind.
    std::memset(chunk.get(), 0, chunkBytes);
    if (const opStatus read = send_ATA_Read_Log_Ext_Cmd(device, logAddress, static_cast<uint16_t>(page), chunk.get(),
                                                        remainderSectors * LOG_PAGE, 0);
        read != STATUS_SUCCESS)
    {
        return read;
    }
    // The command asked for the remaining sectors only; padding changes how much of the buffer is
    // stored, not how much is read.
    return sink.append({chunk.get(), padRemainder ? chunkBytes : remainderSectors * LOG_PAGE});
}

// The A1 header and log A1h into the sink (nothing when the drive has no A1h).
[[nodiscard]] opStatus append_A1_Log(tDevice* device, sm2Sink& sink, uint32_t transferLength)
{
    uint32_t a1Size = 0;
    const opStatus sized = get_ATA_Log_Size(device, KORVANE_ATA_LOG_SM2_A1, &a1Size, true, true);
    // A drive without the log, or with less than one page of it, appends nothing, not even the
    // header, and still counts as success. Other failures of the size query end the pull.
    if (sized == STATUS_NOT_SUPPORTED || (sized == STATUS_SUCCESS && a1Size < LOG_PAGE))
    {
        return STATUS_SUCCESS;
    }
    if (sized != STATUS_SUCCESS)
    {
        return sized;
    }
    const uint32_t pages = a1Size / LOG_PAGE;
    // A transfer length above the log size is cut to it: four pages with a length of 8192 give one
    // chunk of 2048 bytes. Zero selects the default chunk.
    const uint32_t chunkBytes = transferLength != 0 ? std::min(transferLength, pages * LOG_PAGE) : SM2_DEFAULT_A1_CHUNK;
    // Counts what the sink already holds, because reserve takes a total and not an addition. After
    // the reservation in pull_ATA_SM2 this normally finds enough room.
    if (const opStatus reserved = sink.reserve(sink.size() + SM2_A1_HEADER_LENGTH + size_t{pages} * LOG_PAGE);
        reserved != STATUS_SUCCESS)
    {
        return reserved;
    }
    a1LogHeader header{};
    // The copy takes sizeof(header.name) bytes from a literal of 7 bytes, terminator included, so
    // the name field must not be longer than that.
    std::memcpy(header.name, "A1 LOG", sizeof(header.name));
    if (const opStatus stored = sink.append({reinterpret_cast<const uint8_t*>(&header), sizeof(header)});
        stored != STATUS_SUCCESS)
    {
        return stored;
    }
    // The last A1h chunk is never padded, in a buffer or in a file.
    return pull_Log_In_Chunks(device, sink, KORVANE_ATA_LOG_SM2_A1, pages, chunkBytes, false);
}

void print_Pull_End(const tDevice* device)
{
    if (device->verbosityLevel >= 1)
    {
        std::printf("\n");
    }
}

// Flushes and closes a finished SM2 file; the note names it. A flush or close
// that fails leaves no file (24).
[[nodiscard]] opStatus finish_File(const tDevice* device, tLogFileHandle& file, const char* label, char* fileNameUsed)
{
    std::string path;
    // The name is reported only after finish succeeds, so a failed close leaves fileNameUsed as
    // the empty string the pull put there at its start.
    if (const opStatus finished = file.finish(device, &path); finished != STATUS_SUCCESS)
    {
        return finished;
    }
    if (fileNameUsed != nullptr)
    {
        // The caller's array must hold TESSALY_PATH_MAX characters; a longer path is cut and still
        // terminated.
        std::snprintf(fileNameUsed, TESSALY_PATH_MAX, "%s", path.c_str());
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("\n%s saved to: %s\n", label, path.c_str());
    }
    return STATUS_SUCCESS;
}

// Opens the SM2 output file: 12 when it cannot be created, 35 for an insecure folder.
[[nodiscard]]
opStatus open_Pull_File(const tDevice* device, tLogFileHandle& file, int nameMode, const char* folder,
                        const char* logName, const char* extension)
{
    const opStatus opened = file.open(device, nameMode, folder, logName, extension);
    if (opened == STATUS_SUCCESS)
    {
        return STATUS_SUCCESS;
    }
    file.discard();
    // Apart from the insecure path, which keeps its own status, the different reasons for a failed
    // open become one status.
    return opened == STATUS_INSECURE_PATH ? STATUS_INSECURE_PATH : STATUS_FILE_OPEN_ERROR;
}

bool is_Buffer_Request_Valid(bool toBuffer, uint8_t** buffer, uint32_t* bufferSize)
{
    // *buffer must be null on entry because hand_Over overwrites it, and a block it already
    // pointed to would be lost. The value in *bufferSize does not matter, and without toBuffer
    // neither pointer is looked at.
    return !toBuffer || (buffer != nullptr && bufferSize != nullptr && *buffer == nullptr);
}

// Hands a finished in-memory pull to the caller.
[[nodiscard]] opStatus hand_Over(sm2Sink& sink, uint8_t** buffer, uint32_t* bufferSize)
{
    // Tested before either output is written: on a size that does not fit 32 bits the caller's
    // pointers stay unchanged and the sink still owns the buffer.
    if (sink.size() > UINT32_MAX)
    {
        return STATUS_INVALID_LENGTH;
    }
    *bufferSize = static_cast<uint32_t>(sink.size());
    *buffer = sink.release();
    return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// SCSI vendor SMART data
// ---------------------------------------------------------------------------
struct customerSmartType
{
    // Key of the row, compared with the type that is sent to the drive. The two strings after it
    // name the output file, and label appears in the message about the saved file.
    uint8_t type;
    const char* logName;
    const char* extension;
    const char* label;
};

constexpr customerSmartType CUSTOMER_SMART_TYPES[] = {
    {KORVANE_SMART_DATA_SM2, "SMART", "SM2", "SM2"},
    {KORVANE_SMART_DATA_PARTIAL, "SMARTPart", "bin", "Partial SMART"},
    {KORVANE_SMART_DATA_LAST_N_HOURS, "SMARThours", "bin", "Last N hours"},
    {KORVANE_SMART_DATA_SUMMARY, "SMARTSum", "SSF", "SSF"},
};
// Stands in for types without a row, so an unlisted type is still pulled and merely gets a general
// file name.
constexpr customerSmartType OTHER_CUSTOMER_SMART_TYPE = {0, "SMART", "smart", ""};

const customerSmartType& customer_Smart_Type(uint8_t type)
{
    // The returned reference points into constants of static storage, so it stays valid for the
    // whole pull.
    const auto row = std::find_if(std::begin(CUSTOMER_SMART_TYPES), std::end(CUSTOMER_SMART_TYPES),
                                  [type](const customerSmartType& r) { return r.type == type; });
    return row != std::end(CUSTOMER_SMART_TYPES) ? *row : OTHER_CUSTOMER_SMART_TYPE;
}

bool is_Transport_Failure(opStatus status)
{
    // These statuses mean that no usable answer came back, so customer_Smart_Result returns them
    // before it looks at the sense data.
    return status == STATUS_OS_PASSTHROUGH_FAILURE || status == STATUS_COMMAND_TIMEOUT || status == STATUS_TIMEOUT;
}

// The end of the E6h data: the sense of the command that ended the chunk loop.
[[nodiscard]] opStatus customer_Smart_Result(const tDevice* device, opStatus failedStatus, uint64_t chunkBytesRead)
{
    if (is_Transport_Failure(failedStatus))
    {
        return failedStatus;   // the drive never answered: not an end of data
    }
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
    // The sense data is that of the device's last command, so no other command may be sent between
    // the failed chunk read and this call.
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &key, &asc, &ascq, &fru);
    // Sense key 05h is ILLEGAL REQUEST. Just one combination under it marks the regular end of the
    // data, and then the number of bytes read is not checked; other illegal requests keep their
    // failure.
    if (key == 0x05)
    {
        return asc == 0x24 && ascq == 0x2E && fru == 0 ? STATUS_SUCCESS : failedStatus;
    }
    // The command failed but the drive gives no sense, so the amount already read decides whether
    // the log counts as whole.
    if (key == 0x00)
    {
        return chunkBytesRead >= SM2_SCSI_MINIMUM_DATA ? STATUS_SUCCESS : STATUS_FAILURE;
    }
    return failedStatus;
}
} // namespace

// ---------------------------------------------------------------------------
// The SMART block
// ---------------------------------------------------------------------------
[[nodiscard]] opStatus get_SATA_SM2_Thresholds_And_Attributes(tDevice* device, uint8_t* block)
{
    if (device == nullptr || block == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // block must have room for SM2_ATTRIBUTES_AND_THRESHOLDS_LENGTH bytes. Clearing it first
    // leaves defined zeros between and after the two parts copied in below.
    std::memset(block, 0, SM2_ATTRIBUTES_AND_THRESHOLDS_LENGTH);
    tAlignedBuffer sector = make_Zeroed_Aligned_Buffer(LOG_PAGE, device->os_info.minimumAlignment);
    if (!sector)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The health analysis grades these sectors: one that did not read is a
    // failed pull, never a block of zeros that grades as a healthy drive.
    struct smartSector
    {
        // The function pointer lets both SMART reads share one loop and one way of handling
        // errors.
        opStatus (*read)(tDevice*, uint8_t*, uint32_t);
        size_t offset;
        // Bytes copied out of the sector; must not exceed LOG_PAGE, and offset + length must stay
        // inside the block.
        size_t length;
        const char* checksumWarning;
        const char* failureWarning;
    };
    const smartSector sectors[] = {
        {ata_SMART_Read_Thresholds, 0, SM2_THRESHOLDS_LENGTH,
         "\nWARNING: Invalid checksum detected in SMART Thresholds\n",
         "\nWARNING: Unable to read SMART Thresholds!!!\n"},
        {ata_SMART_Read_Data, SM2_SMART_DATA_OFFSET, LOG_PAGE,
         "\nWARNING: Invalid checksum detected in SMART Read Data\n",
         "\nWARNING: Unable to read SMART Attributes!!!\n"},
    };
    for (const smartSector& part : sectors)
    {
        std::memset(sector.get(), 0, LOG_PAGE);
        const opStatus read = part.read(device, sector.get(), LOG_PAGE);
        // A bad checksum is tolerated: the sector is still copied and a warning printed. Other
        // failures stop at once, and block may then already hold the thresholds, so its content is
        // not to be used.
        if (read != STATUS_SUCCESS && read != STATUS_WARN_INVALID_CHECKSUM)
        {
            std::printf("%s", part.failureWarning);
            // A drive that refuses the read has SMART switched off or broken:
            // the pull failed, the SM2 log is not missing.
            return read == STATUS_NOT_SUPPORTED ? STATUS_FAILURE : read;
        }
        std::memcpy(block + part.offset, sector.get(), part.length);
        if (read == STATUS_WARN_INVALID_CHECKSUM)
        {
            std::printf("%s", part.checksumWarning);
        }
    }
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus get_SAS_SM2_Thresholds_And_Attributes(tDevice* device, uint8_t* block)
{
    if (device == nullptr || block == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::memset(block, 0, SM2_ATTRIBUTES_AND_THRESHOLDS_LENGTH);
    uint32_t pageSize = 0;
    // Unlike the SATA variant, a page that cannot be sized is no failure here: the block stays all
    // zeros and the caller gets success.
    if (get_SCSI_Log_Size(device, KORVANE_SCSI_LOG_PAGE_SM2, 0, &pageSize) != STATUS_SUCCESS)
    {
        if (device->verbosityLevel >= 1)
        {
            std::printf("WARN: Log Sense Page 30h not found\n");
        }
        return STATUS_SUCCESS;
    }
    tAlignedBuffer page = make_Zeroed_Aligned_Buffer(pageSize, device->os_info.minimumAlignment);
    if (!page)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const opStatus read = get_SCSI_Log(device, KORVANE_SCSI_LOG_PAGE_SM2, 0, "log30", "bin", true, page.get(), pageSize, nullptr);
    if (read != STATUS_SUCCESS)
    {
        if (device->verbosityLevel >= 1)
        {
            std::printf("ERR: Failed to pull Log Sense Page 30h \n");
        }
        return read;
    }
    // The page goes behind the space of the vendor header, which stays zero because this function
    // does not read that header. A longer page is cut to the block's share, a shorter one leaves
    // zeros.
    std::memcpy(block + SM2_SCSI_HEADER_LENGTH, page.get(), std::min(pageSize, SM2_SCSI_LOG_PAGE_30_LENGTH));
    return STATUS_SUCCESS;
}

[[nodiscard]] opStatus get_SM2_Thresholds_And_Attributes(tDevice* device, uint8_t* block)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // A null block is left to the two readers, which answer it with STATUS_MEMORY_FAILURE.
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE: return get_SATA_SM2_Thresholds_And_Attributes(device, block);
    case SCSI_DRIVE: return get_SAS_SM2_Thresholds_And_Attributes(device, block);
    default: return STATUS_NOT_SUPPORTED;
    }
}

// ---------------------------------------------------------------------------
// ATA pull
// ---------------------------------------------------------------------------
[[nodiscard]]
opStatus pull_A1_Data_For_Korvane_SMART_Log(tDevice* device, secureFileInfo* file, bool toFile,
                                            uint32_t transferLength, bool toBuffer, uint8_t** buffer,
                                            uint32_t* bufferSize)
{
    // Adds the A1h part to an SM2 log that the caller has already begun, in a file or in a buffer.
    // If both targets are requested the file wins and the buffer is not touched; with neither,
    // nothing is read and the call succeeds.
    if (device == nullptr || device->drive_info.driveType != ATA_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (transferLength % LOG_PAGE != 0 || (toFile && file == nullptr) ||
        (toBuffer && (buffer == nullptr || bufferSize == nullptr)))
    {
        return STATUS_BAD_PARAMETER;
    }
    if (toFile)
    {
        sm2Sink sink(device, file);
        return append_A1_Log(device, sink, transferLength);
    }
    if (!toBuffer)
    {
        return STATUS_SUCCESS;
    }
    // Built apart and appended whole, so that a failed pull leaves the caller's buffer as it was.
    sm2Sink part(device, nullptr);
    if (const opStatus pulled = append_A1_Log(device, part, transferLength); pulled != STATUS_SUCCESS)
    {
        return pulled;
    }
    // The drive has no A1h log, so the caller's buffer and size stay as they are.
    if (part.size() == 0)
    {
        return STATUS_SUCCESS;
    }
    // The sum is formed in size_t so that it can exceed 32 bits and be caught by the next test,
    // instead of wrapping.
    const size_t total = size_t{*bufferSize} + part.size();
    if (total > UINT32_MAX)
    {
        return STATUS_INVALID_LENGTH;
    }
    // *buffer must be a block that realloc_aligned can grow, with *bufferSize as its current
    // length. Both are updated only after this succeeds.
    void* grown = realloc_aligned(*buffer, *bufferSize, total, normalized_Alignment(device->os_info.minimumAlignment));
    if (grown == nullptr)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The new part starts where the old data ended: 1000 bytes plus a part of 500 puts it at
    // offset 1000 and makes the size 1500.
    std::memcpy(static_cast<uint8_t*>(grown) + *bufferSize, part.data(), part.size());
    *buffer = static_cast<uint8_t*>(grown);
    *bufferSize = static_cast<uint32_t>(total);
    return STATUS_SUCCESS;
}

namespace
{
// The ATA pull into a file or a buffer. A buffer takes the last part of A2h
// as a whole chunk (its tail zero) when padRemainder is set, else only the
// sectors read, as a file does.
[[nodiscard]]
opStatus pull_ATA_SM2(tDevice* device, const char* folder, char* fileNameUsed, uint32_t transferLength, bool toBuffer,
                      bool padRemainder, uint8_t** buffer, uint32_t* bufferSize, int nameMode)
{
    if (device == nullptr || transferLength % LOG_PAGE != 0 || !is_Buffer_Request_Valid(toBuffer, buffer, bufferSize))
    {
        return STATUS_BAD_PARAMETER;
    }
    // Cleared once the arguments are accepted, so that a pull failing later does not leave an old
    // name with the caller.
    if (fileNameUsed != nullptr)
    {
        fileNameUsed[0] = '\0';
    }
    // Holds what precedes log A2h in the output: the SMART block, then the tester block directly
    // behind it.
    std::array<uint8_t, SM2_LOG_DATA_OFFSET> prefix{};
    if (const opStatus smart = get_SATA_SM2_Thresholds_And_Attributes(device, prefix.data());
        smart != STATUS_SUCCESS)
    {
        return smart;
    }
    fill_SM2_Tester_Block(prefix.data() + SM2_ATTRIBUTES_AND_THRESHOLDS_LENGTH);

    tAlignedBuffer directory = make_Zeroed_Aligned_Buffer(LOG_PAGE, device->os_info.minimumAlignment);
    if (!directory)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus read = send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, directory.get(), LOG_PAGE, 0);
        read != STATUS_SUCCESS)
    {
        return read;
    }
    // The directory gives the length of each log in pages, and zero means the drive does not have
    // it.
    const uint32_t a2Pages = ata_Log_Directory_Pages(std::span(directory.get(), LOG_PAGE), KORVANE_ATA_LOG_SM2_A2);
    const uint32_t a1Pages = ata_Log_Directory_Pages(std::span(directory.get(), LOG_PAGE), KORVANE_ATA_LOG_SM2_A1);
    // Both logs are required here, although append_A1_Log on its own would accept a drive without
    // A1h.
    if (a2Pages == 0 || a1Pages == 0)
    {
        return STATUS_NOT_SUPPORTED;   // checked before any file exists
    }

    // The file is created only now that the logs are known to exist, and
    // removed by its handle unless the pull finishes.
    tLogFileHandle file;
    if (!toBuffer)
    {
        if (const opStatus opened = open_Pull_File(device, file, nameMode, folder, SM2_LOG_NAME, SM2_EXTENSION);
            opened != STATUS_SUCCESS)
        {
            return opened;
        }
    }
    sm2Sink sink(device, toBuffer ? nullptr : file.record());
    const bool padded = toBuffer && padRemainder;
    // A chunk longer than the log reads the whole log at once: nothing is
    // reserved beyond what the log holds.
    const uint32_t a2Chunk = transferLength != 0 ? std::min(transferLength, a2Pages * LOG_PAGE) : SM2_DEFAULT_A2_CHUNK;
    // Reserves the prefix, A2h, the A1 header and A1h as one block, so the buffer need not move
    // while chunks arrive. For a file it does nothing.
    opStatus status = sink.reserve(SM2_LOG_DATA_OFFSET + chunked_Log_Bytes(a2Pages, a2Chunk, padded) +
                                   SM2_A1_HEADER_LENGTH + size_t{a1Pages} * LOG_PAGE);
    // Each step runs only if the one before it succeeded. Their order is the layout of the log:
    // prefix, A2h, then A1h.
    if (status == STATUS_SUCCESS)
    {
        status = sink.append(prefix);
    }
    if (status == STATUS_SUCCESS)
    {
        status = pull_Log_In_Chunks(device, sink, KORVANE_ATA_LOG_SM2_A2, a2Pages, a2Chunk, padded);
    }
    if (status == STATUS_SUCCESS)
    {
        status = append_A1_Log(device, sink, transferLength);
    }
    print_Pull_End(device);
    // Returning here lets the destructors clean up: the sink frees its buffer, and the handle
    // removes a file that was never finished.
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    if (!toBuffer)
    {
        return finish_File(device, file, "SM2", fileNameUsed);
    }
    return hand_Over(sink, buffer, bufferSize);
}
} // namespace

[[nodiscard]]
opStatus pull_SM2_ATA_Interface(tDevice* device, const char* folder, char* fileNameUsed, uint32_t transferLength,
                                bool toBuffer, uint8_t** buffer, uint32_t* bufferSize, int nameMode)
{
    // Padding is requested here but takes effect only with toBuffer, so a buffer from this entry
    // can be longer than the file of the same drive.
    return pull_ATA_SM2(device, folder, fileNameUsed, transferLength, toBuffer, true, buffer, bufferSize, nameMode);
}

// ---------------------------------------------------------------------------
// SCSI pull
// ---------------------------------------------------------------------------
[[nodiscard]]
opStatus pull_SCSI_Customer_SMART_DATA(tDevice* device, uint8_t type, const char* folder, char* fileNameUsed,
                                       uint32_t transferLength, bool toBuffer, uint8_t** buffer,
                                       uint32_t* bufferSize, int nameMode)
{
    // The transfer length is bounded by the command's field but, unlike on ATA, need not be a
    // multiple of 512.
    if (device == nullptr || transferLength > KORVANE_CUSTOMER_SMART_DATA_MAX_FIELD ||
        !is_Buffer_Request_Valid(toBuffer, buffer, bufferSize))
    {
        return STATUS_BAD_PARAMETER;
    }
    // Refused before a command is sent or a file created.
    if (type == KORVANE_SMART_DATA_REFUSED)
    {
        return STATUS_NOT_SUPPORTED;
    }
    if (fileNameUsed != nullptr)
    {
        fileNameUsed[0] = '\0';
    }
    const uint32_t chunkBytes = transferLength != 0 ? transferLength : SM2_SCSI_DEFAULT_CHUNK;
    // The same buffer later takes page 30h and the data chunks, so it is sized for the larger of
    // the two; a small transfer length must not make it too short for the page.
    tAlignedBuffer work = make_Zeroed_Aligned_Buffer(std::max(chunkBytes, SM2_SCSI_LOG_PAGE_30_LENGTH),
                                                     device->os_info.minimumAlignment);
    if (!work)
    {
        return STATUS_MEMORY_FAILURE;
    }
    // The vendor header goes into the file only as the drive returned all of it.
    if (korvane_SCSI_Read_Customer_SMART_Data(device, 0, type, 0, SM2_SCSI_HEADER_LENGTH, work.get()) !=
            STATUS_SUCCESS ||
        scsi_Returned_Data(device, work.get(), SM2_SCSI_HEADER_LENGTH).size() != SM2_SCSI_HEADER_LENGTH)
    {
        // No file exists yet at this point. Whatever made the header read fail, the caller sees
        // the log as not supported.
        return STATUS_NOT_SUPPORTED;
    }
    const customerSmartType& names = customer_Smart_Type(type);
    tLogFileHandle file;
    if (!toBuffer)
    {
        if (const opStatus opened = open_Pull_File(device, file, nameMode, folder, names.logName, names.extension);
            opened != STATUS_SUCCESS)
        {
            return opened;
        }
    }
    sm2Sink sink(device, toBuffer ? nullptr : file.record());
    opStatus status = sink.append({work.get(), SM2_SCSI_HEADER_LENGTH}, "Error writing thresholds data to a file!\n");
    if (status == STATUS_SUCCESS)
    {
        // Page 30h as the drive returned it, zeros past its end; a page that
        // did not come back (another page, or cut short) is a failed read: all zeros.
        std::memset(work.get(), 0, SM2_SCSI_LOG_PAGE_30_LENGTH);
        std::span<const uint8_t> page30;
        if (scsi_Log_Sense_Cmd(device, false, LPC_CUMULATIVE_VALUES, KORVANE_SCSI_LOG_PAGE_SM2, 0, 0, work.get(),
                               SM2_SCSI_LOG_PAGE_30_LENGTH) != STATUS_SUCCESS ||
            korvane_Returned_Log_Page(device, work.get(), SM2_SCSI_LOG_PAGE_30_LENGTH, KORVANE_SCSI_LOG_PAGE_SM2, 0,
                                      &page30) != STATUS_SUCCESS)
        {
            // An empty span makes the next memset clear the whole area, including whatever a
            // failed or wrong answer left in work.
            page30 = {};
        }
        std::memset(work.get() + page30.size(), 0, SM2_SCSI_LOG_PAGE_30_LENGTH - page30.size());
        // The full length is written even for a short or absent page, so that what follows keeps
        // its position in the log.
        status = sink.append({work.get(), SM2_SCSI_LOG_PAGE_30_LENGTH}, "Error writing attribute data to a file!\n");
    }
    if (status == STATUS_SUCCESS)
    {
        std::array<uint8_t, SM2_TESTER_INFORMATION_LENGTH> tester{};
        fill_SM2_Tester_Block(tester.data());
        status = sink.append(tester, "Error writing data to a file!\n");
    }
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    // The data ends where the drive refuses the next offset; the 24-bit offset
    // field bounds it in any case.
    uint64_t chunkBytesRead = 0;
    // Stays at success when the loop stops at the offset limit; otherwise it holds the failure
    // that ended the loop, which is judged further down.
    opStatus ended = STATUS_SUCCESS;
    uint32_t index = 0;
    // offset + chunkBytes - 1 is the last byte a chunk would address. A chunk that would pass the
    // limit is not requested, not even in part. The 64-bit offset keeps the sum from wrapping.
    for (uint64_t offset = SM2_LOG_DATA_OFFSET; offset + chunkBytes - 1 <= KORVANE_CUSTOMER_SMART_DATA_MAX_FIELD;
         offset += chunkBytes, ++index)
    {
        progress_Dot(device, index);
        std::memset(work.get(), 0, chunkBytes);
        ended = korvane_SCSI_Read_Customer_SMART_Data(device, 0, type, static_cast<uint32_t>(offset), chunkBytes,
                                                      work.get());
        // Leaves without sending another command, because customer_Smart_Result still needs the
        // sense data of this one.
        if (ended != STATUS_SUCCESS)
        {
            break;
        }
        if (scsi_Returned_Data(device, work.get(), chunkBytes).size() != chunkBytes)
        {
            // A chunk that came back short did not deliver its data: a failed
            // read, as on ATA, never a whole chunk with zeros in it.
            print_Pull_End(device);
            return STATUS_COMMAND_FAILURE;
        }
        if (const opStatus stored = sink.append({work.get(), chunkBytes}, "Error writing data to a file!\n");
            stored != STATUS_SUCCESS)
        {
            return stored;
        }
        // Counted after the chunk has been checked and stored, so the total covers delivered data
        // only.
        chunkBytesRead += chunkBytes;
    }
    print_Pull_End(device);
    if (ended != STATUS_SUCCESS)
    {
        status = customer_Smart_Result(device, ended, chunkBytesRead);
    }
    else
    {
        // No refusal marked the end of the data, so the minimum size is the one sign that the log
        // is whole.
        status = chunkBytesRead >= SM2_SCSI_MINIMUM_DATA ? STATUS_SUCCESS : STATUS_FAILURE;
    }
    if (status != STATUS_SUCCESS)
    {
        return status;
    }
    if (!toBuffer)
    {
        return finish_File(device, file, names.label, fileNameUsed);
    }
    return hand_Over(sink, buffer, bufferSize);
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------
[[nodiscard]]
opStatus pull_ATA_SM2_Log(tDevice* device, uint8_t mode, const char* folder, char* fileNameUsed,
                          uint32_t transferLength, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize,
                          int nameMode)
{
    // A null device is not tested here; pull_ATA_SM2 rejects it.
    if (mode != SM2_PULL_MODE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return pull_SM2_ATA_Interface(device, folder, fileNameUsed, transferLength, toBuffer, buffer, bufferSize,
                                  nameMode);
}

[[nodiscard]]
opStatus pull_SCSI_SM2_Log(tDevice* device, uint8_t mode, const char* folder, char* fileNameUsed,
                           uint32_t transferLength, bool toBuffer, uint8_t** buffer, uint32_t* bufferSize,
                           int nameMode)
{
    // Has to come first, because the next command already goes to the device, even when the mode
    // is refused afterwards.
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    scsiStatus unitReady{};
    (void)scsi_Test_Unit_Ready(device, &unitReady);   // settles the drive; its answer does not matter
    if (mode != SM2_PULL_MODE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return pull_SCSI_Customer_SMART_DATA(device, KORVANE_SMART_DATA_SM2, folder, fileNameUsed, transferLength,
                                         toBuffer, buffer, bufferSize, nameMode);
}

[[nodiscard]]
opStatus pull_SCSI_SSF_Log(tDevice* device, const char* folder, char* fileNameUsed, uint32_t transferLength,
                           bool toBuffer, uint8_t** buffer, uint32_t* bufferSize, int nameMode)
{
    // The generic SCSI pull does not check the drive type itself, so this entry does. The summary
    // type also selects the SMARTSum name and the SSF extension.
    if (device == nullptr || device->drive_info.driveType != SCSI_DRIVE)
    {
        return STATUS_NOT_SUPPORTED;
    }
    return pull_SCSI_Customer_SMART_DATA(device, KORVANE_SMART_DATA_SUMMARY, folder, fileNameUsed, transferLength,
                                         toBuffer, buffer, bufferSize, nameMode);
}

[[nodiscard]]
opStatus pull_SM2_Log(tDevice* device, uint8_t mode, const char* folder, char* fileNameUsed, uint32_t transferLength,
                      bool toBuffer, uint8_t** buffer, uint32_t* bufferSize, int nameMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The drive type alone picks the path; the remaining arguments are passed on unchanged, and
    // mode is checked by the function that is called.
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        return pull_SCSI_SM2_Log(device, mode, folder, fileNameUsed, transferLength, toBuffer, buffer, bufferSize,
                                 nameMode);
    case ATA_DRIVE:
        return pull_ATA_SM2_Log(device, mode, folder, fileNameUsed, transferLength, toBuffer, buffer, bufferSize,
                                nameMode);
    default:
        std::printf("Cannot Pull SM2 log on this drive type at this time. [%d] \n",
                    static_cast<int>(device->drive_info.driveType));
        return STATUS_NOT_SUPPORTED;
    }
}

[[nodiscard]]
opStatus pull_SM2_Log_File_Image(tDevice* device, uint8_t mode, uint32_t transferLength, uint8_t** buffer,
                                 uint32_t* bufferSize)
{
    // A null device skips this branch and is answered with STATUS_BAD_PARAMETER by pull_SM2_Log.
    if (device != nullptr && device->drive_info.driveType == ATA_DRIVE)
    {
        // Checked here because pull_ATA_SM2, called directly below, takes no mode.
        if (mode != SM2_PULL_MODE)
        {
            return STATUS_NOT_SUPPORTED;
        }
        // Goes around pull_SM2_ATA_Interface to switch the padding off, so the buffer holds the
        // same bytes a file would. Folder, file name and name mode can be null or zero since no
        // file is opened.
        return pull_ATA_SM2(device, nullptr, nullptr, transferLength, true, false, buffer, bufferSize, 0);
    }
    // The SCSI data is whole chunks in a buffer and in a file alike.
    return pull_SM2_Log(device, mode, nullptr, nullptr, transferLength, true, buffer, bufferSize,
                        LOG_NAME_IDENTIFIER_LOG_TIME);
}
