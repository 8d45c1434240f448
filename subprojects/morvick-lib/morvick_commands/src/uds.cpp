/*
 * Reads dumps from a drive piece by piece, saves them to files, and can ask the drive to capture a
 * new one. pull_UDS_Log chooses a route from the drive type and the method, then hands over to a
 * loop that requests a segment, checks the header, reads the sense data embedded in the answer and
 * appends the bytes to a dumpFile. The status passed to dumpFile::end decides whether the file is
 * kept. Besides the answer buffer, some end-of-data tests depend on the sense bytes stored in the
 * device by the last command, so they have to run before another command is sent.
 */
#include "uds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "checked_allocation.h"
#include "device_helpers.h"
#include "korvane_vendor_cmds.h"
#include "logs_operations.h"
#include "scsi_cmds.h"
#include "scsi_returned_data.h"
#include "scsi_send_path.h"
#include "scsi_sense.h"
#include "secure_file.h"
#include "time_utils.h"
#include "uds_validation.h"

namespace
{
// Transfer lengths are multiples of this, and the offsets passed to the control commands count
// these units, not bytes.
constexpr uint32_t SECTOR = 512;
constexpr uint32_t DEFAULT_TRANSFER = 4096;
// Sense data starts right after the 4-byte length field at bytes 4-7 of an answer.
constexpr size_t SENSE_OFFSET = 8;
// Response code of current sense data in descriptor format. Both segment loops test for it before
// they read a key out of the answer.
constexpr uint8_t DESCRIPTOR_SENSE = 0x72;
// Covers the 8 bytes in front of the sense data and the first 32 bytes from there on.
constexpr size_t ERROR_SAVE_LENGTH = 40;
constexpr uint32_t PROGRESS_INTERVAL = 20;
constexpr uint32_t MAX_SEGMENTS = 0x10000;   // segment indexes are 16 bits
constexpr uint8_t UDS_CONTROL_RETRIEVE = 3;
constexpr uint8_t IBT_RETRIEVE = 2;
constexpr uint8_t UDS_CONTROL_SLTF = 6;

// Assembles the value byte by byte, so neither the alignment of the pointer nor the host byte
// order matters: 00 10 00 00 gives 0x1000, which is 4096. The casts come before the shifts because
// a byte promoted to int could overflow when shifted by 24.
uint32_t le32(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// Writes the low bytes of the value first and drops whatever does not fit the width: 0x18 with
// width 4 becomes 18 00 00 00. The width must not exceed 8, the size of the value.
void put_Le(uint8_t* at, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
    {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool verbose(const tDevice* device)
{
    return device->verbosityLevel >= 1;
}

// Prints on step 0 and on multiples of 20. The flush is needed because the dots carry no newline
// and could otherwise stay in the buffer.
void dot(const tDevice* device, uint32_t step)
{
    if (verbose(device) && step % PROGRESS_INTERVAL == 0)
    {
        std::printf(".");
        std::fflush(stdout);
    }
}

// The sense data inside an answer, and its status.
struct answerSense
{
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    uint8_t fru = 0;
};

// An answer of 8 bytes or fewer has no room for sense data and yields all zeros, which a caller
// can't tell from a drive that reported key 0.
answerSense sense_Of(const uint8_t* answer, uint32_t length)
{
    answerSense sense;
    if (length > SENSE_OFFSET)
    {
        get_Sense_Key_ASC_ASCQ_FRU(answer + SENSE_OFFSET, length - SENSE_OFFSET, &sense.key, &sense.asc,
                                   &sense.ascq, &sense.fru);
    }
    return sense;
}

// The bytes of an answer the drive returned: on the SCSI road what the
// command moved (the ATA and NVMe roads refuse a short answer themselves).
size_t returned_Length(const tDevice* device, const uint8_t* answer, uint32_t length)
{
    return device->drive_info.driveType == SCSI_DRIVE ? scsi_Returned_Data(device, answer, length).size() : length;
}

// A UDS answer came back when its 48-byte header and the bytes its own
// length names (bytes 4-7, plus 8) did.
constexpr size_t UDS_ANSWER_HEADER_LENGTH = 48;
bool uds_Answer_Returned(const tDevice* device, const uint8_t* answer, uint32_t length)
{
    // The 48-byte test comes first, so the length field is only read once its bytes have arrived.
    // The sum is 64 bits wide so a field near 0xFFFFFFFF can't wrap, and it is capped at the
    // requested length. With a field of 504, the drive must have returned 504 + 8 = 512 bytes,
    // even if 4096 were requested.
    const size_t got = returned_Length(device, answer, length);
    return got >= UDS_ANSWER_HEADER_LENGTH &&
           std::min<uint64_t>(static_cast<uint64_t>(le32(answer + 4)) + 8, length) <= got;
}

[[nodiscard]]
opStatus mapped(const tDevice* device, const answerSense& sense)
{
    return check_Sense_Key_ASC_ASCQ_And_FRU(device, sense.key, sense.asc, sense.ascq, sense.fru);
}

// Tests the sense bytes stored in the device, not those inside an answer. A negative asc or ascq
// matches any value, so (key, -1, -1) compares the key alone.
bool last_Sense_Is(const tDevice* device, uint8_t key, int asc, int ascq)
{
    uint8_t k = 0;
    uint8_t a = 0;
    uint8_t q = 0;
    uint8_t f = 0;
    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &k, &a, &q, &f);
    return k == key && (asc < 0 || a == asc) && (ascq < 0 || q == ascq);
}

// A dump file opened on first use; removed unless finished.
class dumpFile
{
  public:
    // Keeps the pointers without copying the strings, so folder, fileNameUsed and the names must
    // outlive this object. No file is created here.
    dumpFile(tDevice* device, const char* folder, char* fileNameUsed, int nameMode, const char* logName,
             const char* extension)
        : m_device(device), m_folder(folder), m_fileNameUsed(fileNameUsed), m_nameMode(nameMode), m_logName(logName),
          m_extension(extension)
    {
    }

    bool is_Open() const { return m_file.is_Open(); }

    // The file is created by the first write, so a pull that fails before any data arrives leaves
    // nothing on disk. The name goes out to the caller at that same moment, which means
    // fileNameUsed stays untouched until then.
    opStatus write(std::span<const uint8_t> bytes, const char* writeError)
    {
        if (!m_file.is_Open())
        {
            if (m_file.open(m_device, m_nameMode, m_folder, m_logName, m_extension) != STATUS_SUCCESS ||
                !m_file.is_Open())
            {
                if (verbose(m_device))
                {
                    std::printf("Failed to open file!\n");
                }
                return STATUS_FILE_OPEN_ERROR;
            }
            if (m_fileNameUsed != nullptr)
            {
                // The caller's buffer must hold TESSALY_PATH_MAX bytes, since that is the bound
                // used here. A null pointer means the caller doesn't want the name.
                std::snprintf(m_fileNameUsed, TESSALY_PATH_MAX, "%s", m_file.path());
            }
            // Keeps a copy of the path for the message that end() prints after the file has been
            // finished.
            m_path = m_file.path();
        }
        if (!m_file.write(bytes))
        {
            if (verbose(m_device))
            {
                std::perror(writeError);
            }
            return STATUS_ERROR_WRITING_FILE;
        }
        return STATUS_SUCCESS;
    }

    // Ends the dump with the status: a successful dump is kept, any other
    // removed.
    opStatus end(opStatus status, const char* savedTag)
    {
        // Ends the row of progress dots before any further message.
        if (verbose(m_device))
        {
            std::printf("\n");
        }
        // With no file open there is nothing to keep or remove, so the status passes through
        // unchanged, success included.
        if (!m_file.is_Open())
        {
            return status;
        }
        if (status != STATUS_SUCCESS)
        {
            m_file.discard();
            return status;
        }
        // Finishing can fail even after good writes. That failure replaces the success, and the
        // saved message is not printed.
        if (const opStatus finished = m_file.finish(m_device, nullptr); finished != STATUS_SUCCESS)
        {
            return finished;
        }
        if (verbose(m_device))
        {
            std::printf("\n%s saved to: %s\n", savedTag, m_path.c_str());
        }
        return STATUS_SUCCESS;
    }

    const std::string& path() const { return m_path; }

  private:
    tDevice* m_device;
    const char* m_folder;
    char* m_fileNameUsed;
    int m_nameMode;
    const char* m_logName;
    const char* m_extension;
    tLogFileHandle m_file;
    // Empty until the first write has opened the file.
    std::string m_path;
};

// Zero selects 4096 and other values must be whole sectors: 1024 is accepted, 1000 is refused
// because it leaves 488. An accepted length is therefore at least 512, which keeps the header
// fields up to byte 63 inside the buffer. On refusal the output is not written.
[[nodiscard]]
opStatus transfer_Length(uint32_t requested, uint32_t* length)
{
    if (requested % SECTOR != 0)
    {
        return STATUS_BAD_PARAMETER;
    }
    *length = requested == 0 ? DEFAULT_TRANSFER : requested;
    return STATUS_SUCCESS;
}

// One exchange is two commands: the request goes out, then the answer is read. Success only says
// that both transfers worked; the drive's own verdict is in the sense data of the answer, which
// callers must check separately.
[[nodiscard]]
opStatus sdbp_Exchange(tDevice* device, const uint8_t* request, uint8_t* answer, uint32_t answerLength)
{
    if (answer == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    // The request is copied because callers build it in a plain stack array, which need not meet
    // the alignment the device asks for.
    tAlignedBuffer out = make_Zeroed_Aligned_Buffer(UDS_SDBP_REQUEST_LENGTH, device->os_info.minimumAlignment);
    if (!out)
    {
        return STATUS_MEMORY_FAILURE;
    }
    std::memcpy(out.get(), request, UDS_SDBP_REQUEST_LENGTH);
    // If the request did not go out, there is no answer to read.
    if (const opStatus sent = korvane_SDBP_Out(device, out.get(), UDS_SDBP_REQUEST_LENGTH); sent != STATUS_SUCCESS)
    {
        return sent;
    }
    return korvane_SDBP_In(device, answer, answerLength);
}

// Fills bytes 0-11, all little-endian. The last argument tells the requests apart: 2 retrieves, 4
// forces a save and 5 closes the session. The remaining bytes are not touched, so the caller must
// have zeroed them.
void put_Request_Header(uint8_t* request, uint32_t value4, uint16_t value8)
{
    put_Le(request, 6, 2);
    put_Le(request + 2, 6, 2);
    put_Le(request + 4, value4, 4);
    put_Le(request + 8, value8, 2);
    put_Le(request + 10, 1, 2);
}

// Saves an IBT-style dump: header (512 bytes) at offset 0 of the request,
// then the whole dump in chunks.
[[nodiscard]]
opStatus pull_IBT_Style(tDevice* device, uint8_t requestCode, bool ibt, const char* folder, char* fileNameUsed)
{
    // Both commands take the same arguments, so one loop serves either of them and the flag only
    // picks which is sent.
    const auto control = [&](uint32_t offset, uint8_t* buffer, uint32_t length) {
        return ibt ? korvane_IBT_Control(device, requestCode, offset, buffer, length)
                   : korvane_UDS_Control(device, requestCode, offset, buffer, length);
    };
    tAlignedBuffer header = make_Zeroed_Aligned_Buffer(SECTOR, device->os_info.minimumAlignment);
    if (!header)
    {
        return STATUS_MEMORY_FAILURE;
    }
    if (const opStatus status = control(0, header.get(), SECTOR); status != STATUS_SUCCESS)
    {
        return status;
    }
    // The sector count below is taken from this header, so a short or unrecognised one has to stop
    // the pull before the count is used. Drive types other than ATA and SCSI fail here too,
    // because the header check rejects them.
    if (returned_Length(device, header.get(), SECTOR) != SECTOR || !is_IBT_Header_Valid(device, header.get()))
    {
        return STATUS_FAILURE;
    }
    const uint32_t total = get_IBT_Sector_Count(header.get());
    // At least 1, so that the offset advances and the buffer is not empty. A total of 50 sectors
    // with a default of 128 gives a chunk of 50.
    const uint32_t chunk = std::max<uint32_t>(1, std::min(get_Default_Transfer_Blocks(device), total));
    tAlignedBuffer data = make_Zeroed_Aligned_Buffer(static_cast<size_t>(chunk) * SECTOR,
                                                     device->os_info.minimumAlignment);
    if (!data)
    {
        return STATUS_MEMORY_FAILURE;
    }
    dumpFile file(device, folder, fileNameUsed, 0, "IBT", "IBT");
    opStatus status = STATUS_SUCCESS;
    // Starts again at offset 0, so the header sector is read a second time and becomes the start
    // of the file. Offsets are in sectors.
    for (uint32_t offset = 0; offset < total && status == STATUS_SUCCESS; offset += chunk)
    {
        // The step is a sector offset, so with chunks of 128 a dot appears on every fifth chunk,
        // at 0, 640, 1280 and so on.
        dot(device, offset);
        // The last chunk may be smaller: a total of 300 with chunks of 128 is read as 128, 128 and
        // 44.
        const uint32_t sectors = std::min(chunk, total - offset);
        status = control(offset, data.get(), sectors * SECTOR);
        if (status == STATUS_SUCCESS && returned_Length(device, data.get(), sectors * SECTOR) != sectors * SECTOR)
        {
            status = STATUS_FAILURE;   // a chunk that came back short did not deliver its sectors
        }
        if (status == STATUS_SUCCESS)
        {
            status = file.write({data.get(), static_cast<size_t>(sectors) * SECTOR}, "Error writing to a file!\n");
        }
    }
    return file.end(status, "IBT");
}
} // namespace

// Reads as far as byte 47, so the caller must first know that the 48-byte header arrived. Byte 0
// and the little-endian pair at bytes 2-3 must both be 6, and the marker must fill bytes 44-47.
bool check_UDS_Header_Valid(const uint8_t* answer)
{
    constexpr uint8_t MARKER[4] = {0x6C, 0x59, 0x1D, 0x7C};
    return answer != nullptr && answer[0] == 6 && (answer[2] | answer[3] << 8) == 6 &&
           std::memcmp(answer + 44, MARKER, sizeof(MARKER)) == 0;
}

// The third byte depends on the drive type, so a header is only accepted from the kind of drive it
// belongs to. The buffer must hold at least 32 bytes.
bool is_IBT_Header_Valid(const tDevice* device, const uint8_t* header)
{
    if (device == nullptr || header == nullptr)
    {
        return false;
    }
    uint8_t third = 0;
    switch (device->drive_info.driveType)
    {
    case ATA_DRIVE: third = 0x54; break;
    case SCSI_DRIVE: third = 0x53; break;
    default: return false;
    }
    return header[0] == 0x3C && header[1] == 0x48 && header[2] == third && header[30] == 1 && header[31] == 1;
}

// Divides the byte count at offset 32 by 512, rounding down, and adds one: 0 gives 1, 1000 gives 2
// and 1024 gives 3. The 64-bit sum keeps a count near 0xFFFFFFFF from wrapping to a tiny result,
// and the cap bounds how much the caller will read.
uint32_t get_IBT_Sector_Count(const uint8_t* header)
{
    const uint64_t sectors = (static_cast<uint64_t>(le32(header + 32)) + SECTOR) / SECTOR;
    return static_cast<uint32_t>(std::min<uint64_t>(sectors, IBT_MAX_SECTORS));
}

bool is_SLTF_Signature_Valid(const uint8_t* answer)
{
    return answer != nullptr &&
           (std::memcmp(answer, "SLTF", 4) == 0 || std::memcmp(answer, "NLMT", 4) == 0 ||
            std::memcmp(answer, "FLMT", 4) == 0);
}

// Divides the total at byte 56 by the segment size at byte 60, rounding up: 10000 bytes in
// segments of 4096 make 14095 / 4096 = 3. A segment size of 0 would divide by zero, so it returns
// 0, which both pull loops treat as a failed answer.
uint32_t get_UDS_Segment_Count(const uint8_t* answer)
{
    const uint64_t total = le32(answer + 56);
    const uint64_t segment = le32(answer + 60);
    return segment == 0 ? 0 : static_cast<uint32_t>((total + segment - 1) / segment);
}

// The request must have room for UDS_SDBP_REQUEST_LENGTH bytes and is cleared first, so fields not
// set here are zero. Without a selection, bytes 24-29 stay zero.
void build_UDS_Retrieve_Request(uint8_t* request, uint8_t retrievalKind, uint16_t segmentIndex,
                                uint32_t transferLength, uint32_t sessionValue, const bool* selection)
{
    std::memset(request, 0, UDS_SDBP_REQUEST_LENGTH);
    put_Request_Header(request, 0x18, 2);
    put_Le(request + 12, retrievalKind, 2);
    put_Le(request + 14, segmentIndex, 2);
    put_Le(request + 16, transferLength, 4);
    put_Le(request + 20, sessionValue, 4);
    // Element 0 switches the whole selection on. Element 48 is read as well, so the array needs at
    // least 49 entries.
    if (selection != nullptr && selection[0])
    {
        for (size_t flag = 1; flag <= 40; ++flag)
        {
            if (selection[flag])
            {
                // Flags 1-40 fill bytes 24-28 from the highest bit down: flag 1 is 0x80 in byte
                // 24, flag 10 is 0x40 in byte 25 and flag 40 is 0x01 in byte 28.
                request[24 + (flag - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((flag - 1) % 8));
            }
        }
        request[29] = selection[48] ? 1 : 0;
    }
}

// Fetches a single segment; pull_UDS_SDBP calls it with rising indexes. A success status does not
// mean the segment holds data, since the drive may refuse it through the sense data inside the
// answer.
[[nodiscard]]
opStatus korvane_UDS_SDBP_Retrieve_Trace(tDevice* device, uint8_t retrievalKind, uint16_t segmentIndex,
                                         uint32_t transferLength, uint32_t sessionValue, const bool* selection,
                                         uint8_t* answer, uint32_t answerLength)
{
    uint8_t request[UDS_SDBP_REQUEST_LENGTH] = {};
    build_UDS_Retrieve_Request(request, retrievalKind, segmentIndex, transferLength, sessionValue, selection);
    return sdbp_Exchange(device, request, answer, answerLength);
}

[[nodiscard]]
opStatus korvane_UDS_SDBP_Force_Disc_Save(tDevice* device, uint8_t* answer, uint32_t answerLength)
{
    uint8_t request[UDS_SDBP_REQUEST_LENGTH] = {};
    put_Request_Header(request, 4, 4);
    return sdbp_Exchange(device, request, answer, answerLength);
}

// Sent by pull_UDS_SDBP before it starts over with the restart session value.
[[nodiscard]]
opStatus korvane_UDS_SDBP_Close_Session(tDevice* device, uint8_t* answer, uint32_t answerLength)
{
    uint8_t request[UDS_SDBP_REQUEST_LENGTH] = {};
    put_Request_Header(request, 4, 5);
    return sdbp_Exchange(device, request, answer, answerLength);
}

// Asks for segments 0, 1, 2 and so on until the drive reports the end of its data. If the first
// session fails or is refused, it is closed and the pull starts over once, from segment 0. The
// return value comes from ended(), so the file is kept or removed to match it.
[[nodiscard]]
opStatus pull_UDS_SDBP(tDevice* device, bool retrievalKindFlag, const bool* selection, const char* folder,
                       char* fileNameUsed, uint32_t transferLength, int nameMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t length = 0;
    if (const opStatus checked = transfer_Length(transferLength, &length); checked != STATUS_SUCCESS)
    {
        return checked;
    }
    tAlignedBuffer answer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!answer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    const uint8_t kind = retrievalKindFlag ? UDS_RETRIEVE_KIND_40 : UDS_RETRIEVE_KIND_50;
    uint32_t index = 0;
    uint32_t session = UDS_SESSION_FIRST;
    // Cleared by a successful restart and never set again, which limits the pull to one restart.
    bool firstAttempt = true;
    bool firstAnswer = true;
    uint32_t count = 0;
    uint32_t saved = 0;
    // True while a full pass of count segments has been saved. A failure that follows then counts
    // as the end of the data, not as an error.
    bool complete = false;
    dumpFile file(device, folder, fileNameUsed, nameMode, "UDS", "UDS");
    const auto ended = [&](opStatus status) { return file.end(status, "UDS"); };
    // Closes the session; SUCCESS when the drive's answer says the session may start again.
    const auto restart = [&]() {
        // Uses the same buffer as the segments, so the previous answer is gone after this call.
        // Whatever is still needed from it has to be copied out beforehand, as the loop does with
        // its sense values.
        std::memset(answer.get(), 0, length);
        const opStatus closed = korvane_UDS_SDBP_Close_Session(device, answer.get(), length);
        if (closed != STATUS_SUCCESS)
        {
            return std::make_pair(closed, false);
        }
        const opStatus status = mapped(device, sense_Of(answer.get(), length - 1));
        if (status == STATUS_SUCCESS)
        {
            index = 0;
            session = UDS_SESSION_RESTART;
            firstAttempt = false;
        }
        // The second value tells whether the close exchange itself went through, so the caller can
        // choose between the drive's reply to the close and the error that led to it.
        return std::make_pair(status, true);
    };
    for (uint32_t requests = 0;; ++requests)
    {
        // An index of 65536 would become 0 in the 16-bit cast and fetch the first segment again.
        // The request limit of 131072 leaves room for two passes of the full index range.
        if (index >= MAX_SEGMENTS || requests > 2 * MAX_SEGMENTS)
        {
            return ended(complete ? STATUS_SUCCESS : STATUS_FAILURE);
        }
        dot(device, index);
        // Clears the previous segment, so its header can't pass the checks below if the next
        // answer comes back short.
        std::memset(answer.get(), 0, length);
        const opStatus status = korvane_UDS_SDBP_Retrieve_Trace(device, kind, static_cast<uint16_t>(index), length,
                                                                session, selection, answer.get(), length);
        if (status != STATUS_SUCCESS)
        {
            if (!firstAttempt)
            {
                return ended(complete ? STATUS_SUCCESS : status);
            }
            const auto [restarted, exchanged] = restart();
            if (restarted == STATUS_SUCCESS)
            {
                continue;
            }
            return ended(exchanged ? restarted : restarted);
        }
        if (!uds_Answer_Returned(device, answer.get(), length) || !check_UDS_Header_Valid(answer.get()))
        {
            return ended(complete ? STATUS_SUCCESS : STATUS_FAILURE);
        }
        // The count is read from the first answer and again once a pass is full. With a count of
        // 3, a fourth answer that still says 3 starts a new pass at saved = 0, while one that says
        // 5 leaves saved at 3 and two more segments are due. Either way complete is cleared until
        // the pass is full again.
        if (firstAnswer || saved == count)
        {
            count = get_UDS_Segment_Count(answer.get());
            if (count == 0)
            {
                return ended(STATUS_FAILURE);   // a segment size of 0 is no answer
            }
            if (saved >= count)
            {
                saved = 0;
            }
            complete = false;
            firstAnswer = false;
        }
        if (answer[SENSE_OFFSET] != DESCRIPTOR_SENSE)
        {
            return ended(complete ? STATUS_SUCCESS : STATUS_FAILURE);
        }
        const answerSense sense = sense_Of(answer.get(), length);
        // Key 0 marks a data segment. The whole transfer length is written, whereas
        // pull_UDS_With_UDS_Control cuts each answer to the length it names.
        if (sense.key == 0)
        {
            if (const opStatus written = file.write({answer.get(), length}, "Error writing to a file!\n");
                written != STATUS_SUCCESS)
            {
                return ended(written);
            }
            complete = ++saved >= count;
            ++index;
            continue;
        }
        // This key is how the drive says there are no segments left. It ends the pull with success
        // whatever the saved count is.
        if (sense.key == SENSE_KEY_VOLUME_OVERFLOW)
        {
            return ended(STATUS_SUCCESS);
        }
        const opStatus answered = mapped(device, sense);
        // A refusal during the first session may come from the session itself, so it is closed and
        // retried. After a restart the same key is handled as a final error below.
        if (sense.key == SENSE_KEY_ILLEGAL_REQUEST && firstAttempt)
        {
            const auto [restarted, exchanged] = restart();
            if (restarted == STATUS_SUCCESS)
            {
                continue;
            }
            if (const opStatus written = file.write({answer.get(), ERROR_SAVE_LENGTH}, "Error writing to a file!\n");
                written != STATUS_SUCCESS)
            {
                return ended(written);
            }
            return ended(exchanged ? restarted : answered);
        }
        if (const opStatus written = file.write({answer.get(), ERROR_SAVE_LENGTH}, "Error writing to a file!\n");
            written != STATUS_SUCCESS)
        {
            return ended(written);
        }
        return ended(answered);
    }
}

// Does the same job as pull_UDS_SDBP, but addresses the data by sector offset, with no session to
// open, close or restart.
[[nodiscard]]
opStatus pull_UDS_With_UDS_Control(tDevice* device, const char* folder, char* fileNameUsed, uint32_t transferLength,
                                   int nameMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    uint32_t length = 0;
    if (const opStatus checked = transfer_Length(transferLength, &length); checked != STATUS_SUCCESS)
    {
        return checked;
    }
    tAlignedBuffer answer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!answer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    dumpFile file(device, folder, fileNameUsed, nameMode, "UDS", "UDS");
    const auto ended = [&](opStatus status) { return file.end(status, "UDS"); };
    uint32_t offset = 0;
    uint32_t count = 0;
    uint32_t saved = 0;
    bool complete = false;
    bool firstAnswer = true;
    for (uint32_t requests = 0;; ++requests)
    {
        if (requests >= MAX_SEGMENTS)
        {
            return ended(complete ? STATUS_SUCCESS : STATUS_FAILURE);
        }
        dot(device, offset);
        std::memset(answer.get(), 0, length);
        const opStatus status = korvane_UDS_Control(device, UDS_CONTROL_RETRIEVE, offset, answer.get(), length);
        // Tested before the status because reading past the end is refused as an invalid field in
        // the command (0x24, 0), and that refusal is the normal way for this loop to stop on SCSI.
        if (device->drive_info.driveType == SCSI_DRIVE && last_Sense_Is(device, SENSE_KEY_ILLEGAL_REQUEST, 0x24, 0))
        {
            return ended(STATUS_SUCCESS);
        }
        if (status != STATUS_SUCCESS)
        {
            // Once a full pass has been saved, any other command failure is also taken as the end
            // of the data.
            return ended(complete ? STATUS_SUCCESS : status);
        }
        if (!uds_Answer_Returned(device, answer.get(), length) || !check_UDS_Header_Valid(answer.get()) ||
            answer[SENSE_OFFSET] != DESCRIPTOR_SENSE)
        {
            return ended(complete ? STATUS_SUCCESS : STATUS_FAILURE);
        }
        if (firstAnswer || saved == count)
        {
            count = get_UDS_Segment_Count(answer.get());
            if (count == 0)
            {
                return ended(STATUS_FAILURE);
            }
            if (saved >= count)
            {
                saved = 0;
            }
            complete = false;
            firstAnswer = false;
        }
        const answerSense sense = sense_Of(answer.get(), length);
        if (sense.key == 0)
        {
            // The answer's own length, never more than it holds.
            const uint64_t kept = static_cast<uint64_t>(le32(answer.get() + 4)) + 8;
            // Without this the write would run past the buffer. With 4096-byte transfers, a length
            // field of 4088 gives exactly 4096 and fits, while 4089 is refused.
            if (kept > length)
            {
                return ended(STATUS_INVALID_LENGTH);
            }
            if (const opStatus written = file.write({answer.get(), static_cast<size_t>(kept)},
                                                    "Error writing data to a file!\n");
                written != STATUS_SUCCESS)
            {
                return ended(written);
            }
            complete = ++saved >= count;
            // Moves on by what was requested, not by what was kept, so the next read lines up with
            // the drive's segments: 8 sectors for 4096 bytes.
            offset += length / SECTOR;
            continue;
        }
        if (sense.key == SENSE_KEY_VOLUME_OVERFLOW)
        {
            return ended(STATUS_SUCCESS);
        }
        if (const opStatus written = file.write({answer.get(), ERROR_SAVE_LENGTH}, "Error writing to a file!\n");
            written != STATUS_SUCCESS)
        {
            return ended(written);
        }
        return ended(mapped(device, sense));
    }
}

// The request code picks one of three paths: 7 and 10 save an IBT-style dump, the codes in SINGLE
// send one command, and the remaining codes read answers in a loop until the drive signals the
// end.
[[nodiscard]]
opStatus pull_UDS_Control_Command(tDevice* device, uint8_t requestCode, const char* folder, char* fileNameUsed)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (device->drive_info.driveType == ATA_DRIVE && (requestCode == 4 || requestCode == 5))
    {
        // Nothing was sent: the request is refused, not done.
        std::printf("Not Supported by SATA \n");
        std::fflush(stdout);
        return STATUS_NOT_SUPPORTED;
    }
    if (requestCode == 7 || requestCode == 10)
    {
        return pull_IBT_Style(device, requestCode, false, folder, fileNameUsed);
    }
    const uint32_t length = requestCode == UDS_CONTROL_SLTF ? SLTF_ANSWER_LENGTH : DEFAULT_TRANSFER;
    tAlignedBuffer answer = make_Zeroed_Aligned_Buffer(length, device->os_info.minimumAlignment);
    if (!answer)
    {
        return STATUS_MEMORY_FAILURE;
    }
    constexpr uint8_t SINGLE[] = {1, 2, 4, 5, 6, 8, 9};
    // Of these codes only 6 has its answer saved. For the others the result is the status of the
    // command alone.
    if (std::find(std::begin(SINGLE), std::end(SINGLE), requestCode) != std::end(SINGLE))
    {
        const opStatus status = korvane_UDS_Control(device, requestCode, 0, answer.get(), length);
        if (requestCode != UDS_CONTROL_SLTF)
        {
            return status;
        }
        if (status == STATUS_SUCCESS && returned_Length(device, answer.get(), length) != length)
        {
            return STATUS_FAILURE;   // the dump is saved whole or not at all
        }
        if (status != STATUS_SUCCESS || !is_SLTF_Signature_Valid(answer.get()))
        {
            return status != STATUS_SUCCESS ? status : STATUS_FAILURE;
        }
        dumpFile file(device, folder, fileNameUsed, 0, "SLTF", "SLTF");
        // The result of the write goes straight into end(), so a failed write also removes the
        // file.
        return file.end(file.write({answer.get(), length}, "Error writing data to a file!\n"), "SLTF");
    }
    dumpFile file(device, folder, fileNameUsed, 0, "UDS", "UDS");
    // The step of 8 sectors matches the 4096-byte buffer; code 6, the only one with another
    // length, has already returned. The limit is 1048576 requests, so the offset can't wrap.
    for (uint32_t offset = 0, requests = 0; requests < MAX_SEGMENTS * 16; offset += 8, ++requests)
    {
        dot(device, offset);
        std::memset(answer.get(), 0, length);
        const opStatus status = korvane_UDS_Control(device, requestCode, offset, answer.get(), length);
        // A failure is real unless it is one of the two end signals: an invalid field in the
        // command, or, on ATA, an aborted command after the first request. At offset 0 an abort
        // means that nothing could be read, so it is still reported as an error.
        if (status != STATUS_SUCCESS && !last_Sense_Is(device, SENSE_KEY_ILLEGAL_REQUEST, 0x24, 0) &&
            !(device->drive_info.driveType == ATA_DRIVE && offset > 1 &&
              last_Sense_Is(device, SENSE_KEY_ABORTED_COMMAND, -1, -1)))
        {
            return file.end(status, "UDS");
        }
        if (last_Sense_Is(device, SENSE_KEY_ILLEGAL_REQUEST, 0x24, 0) ||
            (device->drive_info.driveType == ATA_DRIVE && offset > 1 && last_Sense_Is(device, SENSE_KEY_ABORTED_COMMAND, -1, -1)))
        {
            return file.end(STATUS_SUCCESS, "UDS");
        }
        if (!uds_Answer_Returned(device, answer.get(), length) || !check_UDS_Header_Valid(answer.get()))
        {
            return file.end(STATUS_FAILURE, "UDS");
        }
        const uint64_t kept = static_cast<uint64_t>(le32(answer.get() + 4)) + 8;
        if (kept > length)
        {
            return file.end(STATUS_INVALID_LENGTH, "UDS");
        }
        if (const opStatus written =
                file.write({answer.get(), static_cast<size_t>(kept)}, "Error writing data to a file!\n");
            written != STATUS_SUCCESS)
        {
            return file.end(written, "UDS");
        }
    }
    // Reached only when the request limit runs out with no end signal. The dump is then treated as
    // incomplete and removed.
    return file.end(STATUS_FAILURE, "UDS");
}

// Codes 0 and 1 send one command that carries no data, code 2 saves the dump, and any other code
// is turned down before anything is sent.
[[nodiscard]]
opStatus pull_IBT_Command(tDevice* device, uint8_t requestCode, const char* folder, char* fileNameUsed)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    if (requestCode == 0 || requestCode == 1)
    {
        return korvane_IBT_Control(device, requestCode, 0, nullptr, 0);
    }
    if (requestCode != IBT_RETRIEVE)
    {
        return STATUS_UNKNOWN;
    }
    return pull_IBT_Style(device, requestCode, true, folder, fileNameUsed);
}

// Chooses the route, runs it, and optionally checks the saved file. SCSI supports every route, ATA
// has no error history, and other drive types keep the initial STATUS_NOT_SUPPORTED. Methods not
// named in the branches use the control command.
[[nodiscard]]
opStatus pull_UDS_Log(tDevice* device, const char* folder, char* fileNameUsed, uint8_t* validationResult,
                      uint32_t transferLength, int method, bool retrievalKindFlag, const bool* selection,
                      int nameMode)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    char used[TESSALY_PATH_MAX] = {};
    // Validation has to reopen the file by name, so a local buffer stands in when the caller
    // passes none.
    char* nameOut = fileNameUsed != nullptr ? fileNameUsed : used;
    opStatus status = STATUS_NOT_SUPPORTED;
    if (device->drive_info.driveType == SCSI_DRIVE)
    {
        // Up to five tries, 500 ms apart, give the drive about 2.5 seconds to become ready. The
        // pull goes ahead even if it never does.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            scsiStatus unitStatus{};
            const opStatus ready = scsi_Test_Unit_Ready(device, &unitStatus);
            if (ready == STATUS_SUCCESS || unitStatus.senseKey == 0)
            {
                break;
            }
            sleep_Milliseconds(500);
        }
        if (method == UDS_METHOD_SDBP)
        {
            status = pull_UDS_SDBP(device, retrievalKindFlag, selection, folder, nameOut, transferLength, nameMode);
        }
        else if (method == UDS_METHOD_ERROR_HISTORY || method == UDS_METHOD_ERROR_HISTORY_16)
        {
            uint32_t size = 0;
            // An error history that is absent or empty is reported as not supported, before any
            // file is requested.
            if (get_SCSI_Error_History_Size(device, 0x01, &size, false, false) != STATUS_SUCCESS || size == 0)
            {
                status = STATUS_NOT_SUPPORTED;
            }
            else
            {
                // The drive is only asked about the 16-byte command when the caller chose the
                // method that can use it.
                const bool sixteen = method == UDS_METHOD_ERROR_HISTORY_16 && is_SCSI_Read_Buffer_16_Supported(device);
                status = get_SCSI_Error_History(device, method == UDS_METHOD_ERROR_HISTORY ? 0x01 : 0x10, "UDS",
                                                false, sixteen, "UDS", false, nullptr, 0, folder, transferLength,
                                                nameOut);
                // The read may end with the drive reporting an address past its data. That counts
                // as success only when the FRU code is 1, and since last_Sense_Is doesn't compare
                // that code, the sense is unpacked again here.
                if (status != STATUS_SUCCESS && last_Sense_Is(device, 0x0D, 0x21, 0x00))
                {
                    uint8_t k = 0;
                    uint8_t a = 0;
                    uint8_t q = 0;
                    uint8_t fru = 0;
                    get_Sense_Key_ASC_ASCQ_FRU(device->drive_info.lastCommandSenseData, SPC3_SENSE_LEN, &k, &a, &q,
                                               &fru);
                    if (fru == 1)
                    {
                        status = STATUS_SUCCESS;
                    }
                }
            }
        }
        else
        {
            status = pull_UDS_With_UDS_Control(device, folder, nameOut, transferLength, nameMode);
        }
    }
    else if (device->drive_info.driveType == ATA_DRIVE)
    {
        if (method == UDS_METHOD_SDBP)
        {
            status = pull_UDS_SDBP(device, retrievalKindFlag, selection, folder, nameOut, transferLength, nameMode);
        }
        else if (method == UDS_METHOD_ERROR_HISTORY || method == UDS_METHOD_ERROR_HISTORY_16)
        {
            status = STATUS_NOT_SUPPORTED;
        }
        else
        {
            status = pull_UDS_With_UDS_Control(device, folder, nameOut, transferLength, nameMode);
            // Only a general failure or an abort leads to the second route; a bad parameter or a
            // file error is returned as it is. The retry uses its own dumpFile, after the first
            // one has been ended, and ignores the caller's kind and selection.
            if (status == STATUS_FAILURE || status == STATUS_ABORTED)
            {
                status = pull_UDS_SDBP(device, false, nullptr, folder, nameOut, transferLength, nameMode);
            }
        }
    }
    // Validation reports through its own output and leaves the status alone, so a dump that was
    // saved but fails the check still returns success. When the pull fails, validationResult is
    // not written.
    if (status == STATUS_SUCCESS && validationResult != nullptr)
    {
        const allowedFileExtension extensions[] = {{"*.UDS", false}, {nullptr, false}};
        secureFileInfo* file = secure_Open_File(nameOut, "rb", extensions, nullptr, nullptr);
        // A file that can't be reopened gives the result 1 without being checked.
        if (file == nullptr || file->status != SFE_OK || file->file == nullptr)
        {
            *validationResult = 1;
        }
        else
        {
            *validationResult = static_cast<uint8_t>(CheckUDSDump(file->file));
            if (close_Secure_File(file) != SFE_OK)
            {
                std::printf("Error closing UDS file after validation!\n");
            }
        }
        release_Secure_File_Info(&file);
    }
    return status;
}

// Kind 1 forces a save through an SDBP exchange; kinds 2 and 3 write a buffer and exist only on
// SCSI. Any other kind sends control request 1, which carries no data.
[[nodiscard]]
opStatus korvane_Trigger_UDS(tDevice* device, int kind)
{
    if (device == nullptr)
    {
        return STATUS_BAD_PARAMETER;
    }
    const auto force_Disc_Save = [device]() -> opStatus {
        tAlignedBuffer answer = make_Zeroed_Aligned_Buffer(SECTOR, device->os_info.minimumAlignment);
        if (!answer)
        {
            return STATUS_MEMORY_FAILURE;
        }
        if (const opStatus exchanged = korvane_UDS_SDBP_Force_Disc_Save(device, answer.get(), SECTOR);
            exchanged != STATUS_SUCCESS)
        {
            return exchanged;
        }
        // The exchange worked, but whether the drive accepted the request is only known from the
        // sense data in its answer.
        return mapped(device, sense_Of(answer.get(), SECTOR - 1));
    };
    const auto capture = [device](uint8_t bufferID) -> opStatus {
        tAlignedBuffer data = make_Zeroed_Aligned_Buffer(26, device->os_info.minimumAlignment);
        if (!data)
        {
            return STATUS_MEMORY_FAILURE;
        }
        // Eight characters, padded with a space and copied without a terminator. The other 18
        // bytes of the buffer stay zero.
        std::memcpy(data.get(), "KORVANE ", 8);
        return scsi_Write_Buffer(device, 0x1C, 0, bufferID, 0, 26, data.get(), false, false, 0);
    };
    switch (device->drive_info.driveType)
    {
    case SCSI_DRIVE:
        if (kind == 2)
        {
            // Should the buffer write fail, the legacy trigger gets its turn and its status
            // becomes the result.
            const opStatus captured = capture(0x01);
            return captured == STATUS_SUCCESS ? captured : korvane_SCSI_Legacy_UDS_Trigger(device);
        }
        if (kind == 3)
        {
            return capture(0x10);
        }
        return kind == 1 ? force_Disc_Save() : korvane_UDS_Control(device, 1, 0, nullptr, 0);
    case ATA_DRIVE:
        if (kind == 2 || kind == 3)
        {
            return STATUS_NOT_SUPPORTED;
        }
        if (kind == 1)
        {
            return force_Disc_Save();
        }
        // On ATA the control request is tried first. If it fails for whatever reason, the forced
        // save is sent and its result is returned.
        if (const opStatus control = korvane_UDS_Control(device, 1, 0, nullptr, 0); control == STATUS_SUCCESS)
        {
            return control;
        }
        return force_Disc_Save();
    case NVME_DRIVE: return kind == 1 ? force_Disc_Save() : korvane_UDS_Control(device, 1, 0, nullptr, 0);
    default: return STATUS_NOT_SUPPORTED;
    }
}
