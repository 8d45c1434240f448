/*
 * Copies a drive's telemetry log, in blocks of 512 bytes, to a new file or to the caller's buffer.
 * pull_Telemetry_Log picks the ATA, NVMe or SCSI reader by drive type. Each reader first checks
 * that the drive offers the log, reads block 0 as the header, gets the last block to fetch from it
 * through telemetry_Last_Block, and hands the rest to pull_Blocks with a lambda that issues its
 * own read command. The bytes go through a telemetrySink: open() comes before the first put(), the
 * puts follow in ascending order, and finish() is reached only after every block was stored.
 */
#include "telemetry_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>

#include "ata_log_addresses.h"
#include "ata_log_directory.h"
#include "ata_log_sct.h"
#include "byte_order.h"
#include "checked_allocation.h"
#include "logs_operations.h"
#include "nvme_cmds.h"
#include "nvme_opcodes.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_service_actions.h"

namespace
{
constexpr uint32_t BLOCK = 512;
// Used when the caller gives a transfer size of 0. It has to stay a multiple of BLOCK, because
// pull_Blocks divides the chunk into whole blocks.
constexpr uint32_t DEFAULT_CHUNK = 4096;
constexpr uint32_t DIRECTORY_HEADER = 32;
constexpr uint32_t DIRECTORY_ENTRY = 8;
// READ BUFFER (10) carries the buffer offset and the allocation length in
// three bytes each.
constexpr uint64_t READ_BUFFER_10_HIGHEST_FIELD = 0xFFFFFF;

// The telemetry header and the directory are one block each.
// READ BUFFER of the error-history buffer id; FAILURE unless every byte asked came back.
[[nodiscard]] opStatus read_Whole_Buffer_Chunk(tDevice* device, uint8_t id, uint32_t offset, uint32_t length,
                                               uint8_t* into)
{
    if (const opStatus read = scsi_Read_Buffer(device, SCSI_READ_BUFFER_MODE_ERROR_HISTORY, id, offset, length, into);
        read != STATUS_SUCCESS)
    {
        return read;
    }
    return scsi_Returned_Data(device, into, length).size() < length ? STATUS_FAILURE : STATUS_SUCCESS;
}

// A view, not a copy: the header buffer must outlive the span, and refilling the buffer changes
// what the span shows.
std::span<const uint8_t> header_Block(const tAlignedBuffer& header)
{
    return {header.get(), BLOCK};
}

// Where the blocks go: a file written chunk by chunk (removed when anything
// fails), or the caller's buffer.
class telemetrySink
{
  public:
    telemetrySink(tDevice* device, bool toFile, uint8_t* buffer, uint32_t bufferSize)
        : m_device(device), m_toFile(toFile), m_buffer(buffer), m_bufferSize(bufferSize)
    {
    }

    // In buffer mode this only rejects a null buffer; whether the log fits is decided put by put,
    // since its size is not known until the header has been read.
    opStatus open(const char* folder, const char* savingNote)
    {
        if (!m_toFile)
        {
            return m_buffer != nullptr ? STATUS_SUCCESS : STATUS_BAD_PARAMETER;
        }
        if (m_file.open(m_device, 0, folder, "TELEMETRY", "bin") != STATUS_SUCCESS || !m_file.is_Open())
        {
            return STATUS_FILE_OPEN_ERROR;
        }
        if (m_device->verbosityLevel >= 1)
        {
            std::printf("%s%s\n", savingNote, m_file.path());
        }
        return STATUS_SUCCESS;
    }

    // The offset counts only in buffer mode. The file is written sequentially, so the caller has
    // to put block 0 first and then go on without gaps or repeats, or the file would no longer
    // match the log's layout.
    opStatus put(uint64_t offset, std::span<const uint8_t> bytes, const char* writeError)
    {
        if (!m_toFile)
        {
            // Testing the offset first keeps the subtraction from wrapping. With a 4096-byte
            // buffer, 512 bytes at offset 3584 just fit, while 1024 bytes there are refused before
            // anything is copied. Chunks stored by earlier puts stay in the caller's buffer.
            if (offset > m_bufferSize || bytes.size() > m_bufferSize - offset)
            {
                return STATUS_BAD_PARAMETER;
            }
            std::memcpy(m_buffer + offset, bytes.data(), bytes.size());
            return STATUS_SUCCESS;
        }
        if (!m_file.write(bytes))
        {
            if (m_device->verbosityLevel >= 1)
            {
                std::perror(writeError);
            }
            return STATUS_ERROR_WRITING_FILE;
        }
        // Flushed after each put, so a write error that shows up only on flushing stops the pull
        // at this chunk instead of at the end.
        if (!m_file.flush())
        {
            if (m_device->verbosityLevel >= 1)
            {
                std::perror("Error flushing data!\n");
            }
            return STATUS_ERROR_WRITING_FILE;
        }
        return STATUS_SUCCESS;
    }

    // Buffer mode has nothing to close. In file mode the result matters: a log whose blocks all
    // arrived can still fail here.
    opStatus finish() { return m_toFile ? m_file.finish(m_device, nullptr) : STATUS_SUCCESS; }

  private:
    tDevice* m_device;
    bool m_toFile;
    // Caller's memory, used only when m_toFile is false; the sink neither allocates nor frees it.
    uint8_t* m_buffer;
    uint32_t m_bufferSize;
    tLogFileHandle m_file;
};

// A dot appears for chunks starting at block 1, 17, 33 and so on. With the default chunk of 8
// blocks the starts are 1, 9, 17, 25, which makes one dot for every second chunk. The flush is
// needed because no newline follows until the pull ends.
void progress_Dot(const tDevice* device, uint64_t block)
{
    if (device->verbosityLevel >= 1 && block % 16 == 1)
    {
        std::printf(".");
        std::fflush(stdout);
    }
}

// Blocks 1 to last in chunks: read(block, length, buffer) fills the chunk.
[[nodiscard]]
opStatus pull_Blocks(tDevice* device, telemetrySink& sink, uint64_t first, uint64_t last, uint32_t chunk,
                     const std::function<opStatus(uint64_t, uint32_t, uint8_t*)>& read, const char* writeError)
{
    tAlignedBuffer work = make_Zeroed_Aligned_Buffer(chunk, device->os_info.minimumAlignment);
    if (!work)
    {
        std::perror("realloc failure");
        return STATUS_MEMORY_FAILURE;
    }
    // The chunk must be a non-zero multiple of BLOCK. Below 512 this would be 0 and the loop would
    // never advance; the readers ensure it by rejecting uneven sizes and passing 0 through
    // chunk_Size.
    const uint32_t blocksPerChunk = chunk / BLOCK;
    // When last is below first, as with a header that reports 0 blocks, nothing is read and the
    // pull succeeds with the header alone.
    for (uint64_t block = first; block <= last; block += blocksPerChunk)
    {
        // The final chunk is cut to what is left. With 8 blocks per chunk and last = 20, the reads
        // start at 1, 9 and 17 with 8, 8 and 4 blocks, the last one being 2048 bytes.
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(blocksPerChunk, last - block + 1));
        const uint32_t length = count * BLOCK;
        progress_Dot(device, block);
        // The reader's own status is dropped here: whatever went wrong in the command, the caller
        // sees STATUS_FAILURE. A put status is passed on unchanged.
        if (read(block, length, work.get()) != STATUS_SUCCESS)
        {
            return STATUS_FAILURE;
        }
        if (const opStatus put = sink.put(block * BLOCK, {work.get(), length}, writeError); put != STATUS_SUCCESS)
        {
            return put;
        }
        // Clears the buffer so that bytes of this chunk cannot turn up in the next one if a read
        // fills less than was asked.
        std::fill(work.get(), work.get() + chunk, 0);
    }
    if (device->verbosityLevel >= 1)
    {
        std::printf("\n");
    }
    return STATUS_SUCCESS;
}

uint32_t chunk_Size(uint32_t transferSizeBytes)
{
    return transferSizeBytes == 0 ? DEFAULT_CHUNK : transferSizeBytes;
}
} // namespace

// Starts at the area asked for and falls back to the next smaller one while the header gives 0 for
// it. With {10, 50, 0, 0}, area 3 gives 50, area 2 gives 50 and area 1 gives 10. A dataArea other
// than 1, 2 or 3, 0 included, asks for the largest: area 4 if hasArea4 is set and its value is not
// 0, otherwise area 3 and down. The result is 0 when the header lists nothing.
uint64_t telemetry_Last_Block(uint8_t dataArea, const uint64_t lastBlocks[4], bool hasArea4)
{
    if (dataArea != 1 && dataArea != 2 && dataArea != 3 && hasArea4 && lastBlocks[3] != 0)
    {
        return lastBlocks[3];
    }
    if (dataArea != 1 && dataArea != 2 && lastBlocks[2] != 0)
    {
        return lastBlocks[2];
    }
    if (dataArea != 1 && lastBlocks[1] != 0)
    {
        return lastBlocks[1];
    }
    return lastBlocks[0];
}

[[nodiscard]]
opStatus ata_Pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile,
                                uint8_t* buffer, uint32_t bufferSize, const char* folder, uint32_t transferSizeBytes)
{
    // A size of 0 passes this test and becomes DEFAULT_CHUNK later; 1000 is refused because it is
    // no whole number of blocks.
    if (device == nullptr || transferSizeBytes % BLOCK != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(BLOCK, device->os_info.minimumAlignment);
    if (!header)
    {
        std::perror("calloc failure");
        return STATUS_MEMORY_FAILURE;
    }
    if (send_ATA_Read_Log_Ext_Cmd(device, ATA_LOG_DIRECTORY, 0, header.get(), BLOCK, 0) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    const uint8_t log = hostInitiated ? ATA_LOG_CURRENT_DEVICE_INTERNAL_STATUS : ATA_LOG_SAVED_DEVICE_INTERNAL_STATUS;
    // The log directory tells how many pages the log has. Checking it before the sink is opened
    // means a drive without the log leaves no file behind.
    if (ata_Log_Directory_Pages(header_Block(header), log) == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    telemetrySink sink(device, saveToFile, buffer, bufferSize);
    if (const opStatus opened = sink.open(folder, "Saving telemetry log to file: "); opened != STATUS_SUCCESS)
    {
        return opened;
    }
    // The directory has been used up, so its buffer now serves for the log's first page.
    std::fill(header.get(), header.get() + BLOCK, 0);
    if (send_ATA_Read_Log_Ext_Cmd(device, log, 0, header.get(), BLOCK, 1) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    if (const opStatus put = sink.put(0, {header.get(), BLOCK}, "Error writing first page to a file!\n");
        put != STATUS_SUCCESS)
    {
        return put;
    }
    const std::span<const uint8_t> h = header_Block(header);
    // Last block numbers of areas 1 to 3, as little-endian 16-bit fields. This layout is read
    // without an area 4, hence the 0 here and the false below.
    const uint64_t lastBlocks[4] = {le16_At(h, 8), le16_At(h, 10), le16_At(h, 12), 0};
    const uint64_t last = telemetry_Last_Block(dataArea, lastBlocks, false);
    const opStatus blocks = pull_Blocks(
        device, sink, 1, last, chunk_Size(transferSizeBytes),
        [&](uint64_t block, uint32_t length, uint8_t* into) {
            // The cast loses nothing: last comes from a 16-bit field, so block is at most 65535.
            return send_ATA_Read_Log_Ext_Cmd(device, log, static_cast<uint16_t>(block), into, length, 0);
        },
        "Error writing to a file!\n");
    return blocks != STATUS_SUCCESS ? blocks : sink.finish();
}

[[nodiscard]]
opStatus nvme_Pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile,
                                 uint8_t* buffer, uint32_t bufferSize, const char* folder,
                                 uint32_t transferSizeBytes)
{
    if (device == nullptr || transferSizeBytes % BLOCK != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    // Bit 3 of this Identify Controller byte reports telemetry support, and bit 6, tested further
    // down, reports data area 4.
    const uint8_t lpa = device->drive_info.IdentifyData.nvme.ctrl.lpa;
    if ((lpa & 0x08) == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(BLOCK, device->os_info.minimumAlignment);
    if (!header)
    {
        std::perror("calloc failure");
        return STATUS_MEMORY_FAILURE;
    }
    const uint8_t log = hostInitiated ? NVME_LOG_TELEMETRY_HOST_INITIATED : NVME_LOG_TELEMETRY_CONTROLLER_INITIATED;
    // Takes a byte offset, not a block number, so one lambda serves both the header at 0 and the
    // chunks at block * BLOCK.
    const auto read = [&](uint64_t offset, uint32_t length, uint8_t* into) {
        nvmeGetLogPageCmdOpts options{};
        options.nsid = 0xFFFFFFFF;
        options.addr = into;
        options.dataLen = length;
        options.lid = log;
        options.lsp = 1;
        options.offset = offset;
        return nvme_Get_Log_Page(device, &options);
    };
    telemetrySink sink(device, saveToFile, buffer, bufferSize);
    if (const opStatus opened = sink.open(folder, "Saving Telemetry log to file: "); opened != STATUS_SUCCESS)
    {
        return opened;
    }
    if (read(0, BLOCK, header.get()) != STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    if (const opStatus put = sink.put(0, {header.get(), BLOCK}, "Error writing data to a file!\n");
        put != STATUS_SUCCESS)
    {
        return put;
    }
    const bool hasArea4 = (lpa & 0x40) != 0;
    const std::span<const uint8_t> h = header_Block(header);
    // Areas 1 to 3 have 16-bit fields, but area 4 has a 32-bit one at byte 16. Its value counts
    // only when hasArea4 is set. Offsets are computed in 64 bits, so even the highest 32-bit block
    // number times 512 does not overflow.
    const uint64_t lastBlocks[4] = {le16_At(h, 8), le16_At(h, 10), le16_At(h, 12), le32_At(h, 16)};
    const uint64_t last = telemetry_Last_Block(dataArea, lastBlocks, hasArea4);
    const opStatus blocks = pull_Blocks(
        device, sink, 1, last, chunk_Size(transferSizeBytes),
        [&](uint64_t block, uint32_t length, uint8_t* into) { return read(block * BLOCK, length, into); },
        "Error writing data to a file!\n");
    return blocks != STATUS_SUCCESS ? blocks : sink.finish();
}

[[nodiscard]]
opStatus scsi_Pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile,
                                 uint8_t* buffer, uint32_t bufferSize, const char* folder,
                                 uint32_t transferSizeBytes)
{
    if (device == nullptr || transferSizeBytes % BLOCK != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(BLOCK, device->os_info.minimumAlignment);
    if (!header)
    {
        std::perror("calloc failure");
        return STATUS_MEMORY_FAILURE;
    }
    if (scsi_Read_Buffer(device, SCSI_READ_BUFFER_MODE_TELEMETRY_DIRECTORY, 0x01, 0, BLOCK, header.get()) !=
        STATUS_SUCCESS)
    {
        return STATUS_FAILURE;
    }
    // The directory as far as it came back: its header (the length in bytes
    // 30-31) must have, and only the entries that came back are looked at.
    const std::span<const uint8_t> directory = scsi_Returned_Data(device, header.get(), BLOCK);
    if (!scsi_Field_Returned(directory, 0, DIRECTORY_HEADER))
    {
        return STATUS_FAILURE;
    }
    const uint32_t directoryLength = be16_At(directory, 30);
    if (directoryLength == 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    // The length excludes the 32-byte header. A length of 24 gives end = 56 and entries at 32, 40
    // and 48; had only 50 bytes come back, the entry at 48 would be left out because it is not
    // whole.
    const size_t end = std::min<size_t>(static_cast<size_t>(directoryLength) + DIRECTORY_HEADER, directory.size());
    const uint8_t wanted = hostInitiated ? 0x01 : 0x02;
    // An int, so that -1 can mean "not found" while each byte value, 0 included, remains a
    // possible buffer id.
    int bufferID = -1;
    for (size_t at = DIRECTORY_HEADER; at + DIRECTORY_ENTRY <= end; at += DIRECTORY_ENTRY)
    {
        if (directory[at + 1] != wanted)
        {
            continue;
        }
        // An entry of the wanted kind with length 0 is passed over, not taken as the answer; a
        // later entry of the same kind can still be chosen.
        if (be32_At(directory, at + 4) == 0)
        {
            if (device->verbosityLevel >= 1)
            {
                std::printf("Found telemetry log in error history but length is 0! Cannot pull the log!\n");
            }
            continue;
        }
        bufferID = directory[at];
        break;
    }
    if (bufferID < 0)
    {
        return STATUS_NOT_SUPPORTED;
    }
    const auto id = static_cast<uint8_t>(bufferID);
    // The directory span looks at this same buffer, so the buffer id had to be copied out before
    // the clearing.
    std::fill(header.get(), header.get() + BLOCK, 0);
    // The header block is kept and read only when it came back whole.
    if (scsi_Read_Buffer(device, SCSI_READ_BUFFER_MODE_ERROR_HISTORY, id, 0, BLOCK, header.get()) != STATUS_SUCCESS ||
        scsi_Returned_Data(device, header.get(), BLOCK).size() < BLOCK)
    {
        return STATUS_FAILURE;
    }
    // Opened only after the header has arrived whole, so a failed directory or header read creates
    // no file.
    telemetrySink sink(device, saveToFile, buffer, bufferSize);
    if (const opStatus opened = sink.open(folder, "Saving to file: "); opened != STATUS_SUCCESS)
    {
        return opened;
    }
    if (const opStatus put = sink.put(0, {header.get(), BLOCK}, "Error writing to file!\n"); put != STATUS_SUCCESS)
    {
        return put;
    }
    const std::span<const uint8_t> h = header_Block(header);
    // The first byte selects the layout. Non-zero means little-endian fields without area 4; zero
    // means big-endian fields with a 32-bit value for area 4 at byte 14.
    const bool little = h[0] != 0;
    const auto area = [&](size_t offset) { return little ? le16_At(h, offset) : be16_At(h, offset); };
    const uint64_t lastBlocks[4] = {area(8), area(10), area(12), little ? 0 : be32_At(h, 14)};
    const uint64_t value = telemetry_Last_Block(dataArea, lastBlocks, !little);
    // Here the value is an exclusive end that counts block 0: a value of 9 reads blocks 1 to 8.
    // Values 0 and 1 leave only the header, and stopping them here also keeps value - 1 from
    // wrapping to a huge block number when it is 0.
    const opStatus blocks =
        value < 2 ? STATUS_SUCCESS
                  : pull_Blocks(
                        device, sink, 1, value - 1, chunk_Size(transferSizeBytes),
                        [&](uint64_t block, uint32_t length, uint8_t* into) {
                            // Fails instead of letting the offset be cut to three bytes. Block
                            // 32767 starts at 16776704 and still fits; block 32768 starts at
                            // 16777216, one past the limit.
                            return block * BLOCK > READ_BUFFER_10_HIGHEST_FIELD ||
                                           length > READ_BUFFER_10_HIGHEST_FIELD
                                       ? STATUS_FAILURE
                                       : read_Whole_Buffer_Chunk(device, id, static_cast<uint32_t>(block * BLOCK),
                                                                 length, into);
                        },
                        "Error writing to file!\n");
    return blocks != STATUS_SUCCESS ? blocks : sink.finish();
}

[[nodiscard]]
opStatus pull_Telemetry_Log(tDevice* device, bool hostInitiated, uint8_t dataArea, bool saveToFile, uint8_t* buffer,
                            uint32_t bufferSize, const char* folder, uint32_t transferSizeBytes)
{
    // The readers repeat this check because they can also be called directly; here the null test
    // has to come before the drive type is read.
    if (device == nullptr || transferSizeBytes % BLOCK != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE:
        return ata_Pull_Telemetry_Log(device, hostInitiated, dataArea, saveToFile, buffer, bufferSize, folder,
                                      transferSizeBytes);
    case NVME_DRIVE:
        return nvme_Pull_Telemetry_Log(device, hostInitiated, dataArea, saveToFile, buffer, bufferSize, folder,
                                       transferSizeBytes);
    case SCSI_DRIVE:
        return scsi_Pull_Telemetry_Log(device, hostInitiated, dataArea, saveToFile, buffer, bufferSize, folder,
                                       transferSizeBytes);
    default: return STATUS_NOT_SUPPORTED;
    }
}
