// The long command timeout debug log: header check and the event walk.
#include "lct_debug_log.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "parser_globals.h"
#include "scsi_log_page_header.h"
#include "sm2_frame_bytes.h"

namespace tessaly_parser
{
namespace
{
using signatureBytes = std::array<uint8_t, 8>;

// The header signature LCTD, as the two byte orders store it.
constexpr signatureBytes HEADER_SIGNATURES[] = {
    {0x00, 0x00, 0x00, 0x00, 0x4C, 0x43, 0x54, 0x44},
    {0x44, 0x54, 0x43, 0x4C, 0x00, 0x00, 0x00, 0x00},
};
// The event signature EVENT: the forms of the ATA layout ...
constexpr signatureBytes ATA_EVENT_SIGNATURES[] = {
    {0x00, 0x00, 0x00, 0x45, 0x56, 0x45, 0x4E, 0x54},
    {0x54, 0x4E, 0x56, 0x45, 0x00, 0x00, 0x00, 0x00},
};
// ... and of the SCSI layout.
constexpr signatureBytes SCSI_EVENT_SIGNATURES[] = {
    {0x54, 0x4E, 0x45, 0x56, 0x45, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x45, 0x56, 0x4E, 0x54},
};

constexpr size_t PAGE_HEADER_LENGTH = 4;

// Compares all eight bytes, zero padding included, with each allowed form, so either byte order is
// recognised without the log having to state which one it uses. Callers first make sure with has()
// that a whole record lies at the position.
bool matches(const frameBytes& data, size_t position, std::span<const signatureBytes> forms)
{
    signatureBytes stored{};
    data.copy(position, stored.data(), stored.size());
    return std::any_of(forms.begin(), forms.end(), [&](const signatureBytes& form) { return form == stored; });
}

void set_Signature_Text(char (&text)[5], const uint8_t* bytes)
{
    // A text: it ends at the first NUL byte.
    for (size_t i = 0; i < 4; ++i)
    {
        text[i] = static_cast<char>(bytes[i]);
    }
    text[4] = '\0';
}
} // namespace

// Keeps a copy of the log in m_data and decodes it at once, so the outcome is in m_status when
// construction ends. The isSCSI argument is only a starting point: a matching log page header in
// the buffer switches the SCSI layout on, whatever the caller passed.
CLCT_Debug_Log::CLCT_Debug_Log(const uint8_t* buffer, uint32_t size, bool isSCSI) : CLog(), m_isSCSI(isSCSI)
{
    m_name = "LCT Debug Log";
    if (g_verbosity > 2)
    {
        std::printf("%s \n", m_name.c_str());
    }
    if (buffer == nullptr)
    {
        m_status = STATUS_UNKNOWN;
        return;
    }
    size_t skip = 0;
    if (scsi_Log_Header_Names({buffer, size}, KORVANE_SCSI_LOG_PAGE_VENDOR_LOGS, KORVANE_SCSI_LOG_SUBPAGE_LCT))
    {
        m_isSCSI = true;
        // Dropping the page header makes m_data begin with the first parameter header, so the
        // positions used by decode() hold with or without one.
        skip = PAGE_HEADER_LENGTH;
    }
    m_data.assign(buffer + skip, buffer + size);
    decode();
}

CLCT_Debug_Log::CLCT_Debug_Log(const std::string& fileName) : CLog(fileName, true)
{
    m_name = "LCT Debug Log";
    if (g_verbosity > 2)
    {
        std::printf("%s \n", m_name.c_str());
    }
    if (m_logStatus != STATUS_SUCCESS)
    {
        m_status = m_logStatus;
        return;
    }
    if (m_logData.empty())
    {
        m_status = STATUS_FAILURE;
        return;
    }
    m_data = m_logData;
    decode();
}

// Needs m_isSCSI settled beforehand, since it fixes both the header position and the byte order.
// The header is checked first because the event walk starts from its latestIndex. A valid header
// without a single event still ends in STATUS_SUCCESS.
void CLCT_Debug_Log::decode()
{
    m_status = STATUS_IN_PROGRESS;
    m_headerPosition = m_isSCSI ? LCT_SCSI_PARAMETER_HEADER : 0;
    if (check_LCT_Header() != STATUS_SUCCESS)
    {
        m_status = STATUS_BAD_PARAMETER;
        return;
    }
    collect_LCT_Events();
    m_status = STATUS_SUCCESS;
}

// The SCSI layout stores its words big-endian and the ATA layout little-endian: 5 is seven zero
// bytes and then 05 in the first, 05 and then seven zero bytes in the second.
uint64_t CLCT_Debug_Log::word(size_t position) const
{
    const frameBytes data(m_data);
    return m_isSCSI ? data.be64(position) : data.le64(position);
}

[[nodiscard]]
opStatus CLCT_Debug_Log::check_LCT_Header()
{
    const frameBytes data(m_data);
    const size_t at = m_headerPosition;
    if (!data.has(at, LCT_RECORD_SIZE))
    {
        return STATUS_BAD_PARAMETER;
    }
    const uint64_t stored = data.le64(at);
    if (stored == 0 || !matches(data, at, HEADER_SIGNATURES))
    {
        return STATUS_BAD_PARAMETER;
    }
    m_header.signature = swap_Bytes_64(stored);
    m_header.version = word(at + 8);
    m_header.statusFlags = word(at + 16);
    m_header.latestIndex = word(at + 24);
    m_header.threshold = word(at + 32);
    m_header.wrapped = word(at + 40);
    m_header.recordSize = word(at + 48);
    // The walk steps by the constant LCT_RECORD_SIZE, so a log that states another size would be
    // read at the wrong positions.
    if (m_header.recordSize != LCT_RECORD_SIZE)
    {
        return STATUS_BAD_PARAMETER;
    }
    m_logWrapped = m_header.wrapped == 1;
    return STATUS_SUCCESS;
}

// Writes to the event only after the bounds and the signature have passed, so on false the event
// is unchanged.
bool CLCT_Debug_Log::is_LCT_Event_Signature(size_t position, lctEvent& event) const
{
    const frameBytes data(m_data);
    if (!data.has(position, LCT_RECORD_SIZE))
    {
        return false;
    }
    uint8_t signature[8] = {};
    data.copy(position, signature, sizeof(signature));
    if (m_isSCSI)
    {
        if (!matches(data, position, SCSI_EVENT_SIGNATURES))
        {
            return false;
        }
        set_Signature_Text(event.signatureText, signature + 4);
        // The CDB is kept as raw bytes in log order; the command words read below start at the
        // same position but go through the byte order of the layout.
        data.copy(position + 72, event.cdb, LCT_CDB_LENGTH);
    }
    else
    {
        if (!matches(data, position, ATA_EVENT_SIGNATURES))
        {
            return false;
        }
        // Reversal brings the characters into reading order: 54 4E 56 45 and four zeros become
        // four zeros and 45 56 4E 54, so the text from byte 4 on is EVNT.
        std::reverse(std::begin(signature), std::end(signature));
        set_Signature_Text(event.signatureText, signature + 4);
    }
    event.eventNumber = word(position + 8);
    event.threshold = word(position + 16);
    event.driveActivity = word(position + 24);
    event.powerOnHours = word(position + 32);
    event.millisecondsIntoHour = word(position + 40);
    event.hostLBA = word(position + 48);
    event.causeMask = word(position + 56);
    event.completionTime = word(position + 64);
    event.command[0] = word(position + 72);
    event.command[1] = word(position + 80);
    event.command[2] = word(position + 88);
    event.temperature = word(position + 96);
    event.repeatCount = word(position + 104);
    return true;
}

// Goes backwards through the ring from the latest event, so m_eventList runs from newest to
// oldest. Slots without an event signature are passed over and leave no gap in the list.
void CLCT_Debug_Log::collect_LCT_Events()
{
    // In the SCSI layout a parameter header stands before each record, so it widens the step and
    // also shifts the base. Record 0 is the log header itself; events start at record 1.
    const uint64_t stride = m_isSCSI ? LCT_RECORD_SIZE + LCT_SCSI_PARAMETER_HEADER : LCT_RECORD_SIZE;
    const uint64_t base = m_isSCSI ? LCT_SCSI_PARAMETER_HEADER : 0;
    uint64_t record = m_header.latestIndex;
    for (size_t visit = 0; visit < LCT_EVENT_SLOTS; ++visit)
    {
        // Slots past the end of the log (a short log, or an index beyond the
        // ring) are not read.
        if (record <= m_data.size() / stride)
        {
            lctEvent event;
            // The test above bounds the record number, so this product cannot overflow. The exact
            // check that the whole record fits is the has() call in is_LCT_Event_Signature.
            if (is_LCT_Event_Signature(static_cast<size_t>(base + record * stride), event))
            {
                m_eventList.push_back(event);
            }
        }
        // Record 1 is followed by the last slot, not by the header in record 0. A latest index of
        // 3 gives 3, 2, 1, LCT_EVENT_SLOTS, LCT_EVENT_SLOTS - 1 and so on.
        record = record <= 1 ? LCT_EVENT_SLOTS : record - 1;
    }
}
} // namespace tessaly_parser
