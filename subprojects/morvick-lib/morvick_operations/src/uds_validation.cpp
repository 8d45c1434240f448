/*
 * Checks that a dump is a sound chain of trace segments, each made of a header, data and a trailer
 * that repeats header fields. CheckUDSDump measures the file and hands the stream to udsDumpCheck,
 * whose scan finds each header by its marker, validates that segment and files the header under
 * its session. The first bad segment ends the scan with its code; otherwise the collected sessions
 * are judged together once the search ends. The steps share the stream position: the marker search
 * resumes where the last segment's reads stopped.
 */
#include "uds_validation.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "secure_file.h"

namespace
{
constexpr std::array<uint8_t, 4> MARKER = {0x6C, 0x59, 0x1D, 0x7C};
constexpr int64_t MARKER_OFFSET = 44;          // of the marker in the header
constexpr int64_t AFTER_MARKER = 20;           // header bytes from the marker on
constexpr int64_t SKIP_AFTER_TRAILER = 44;     // header bytes before the next marker
constexpr int64_t NEXT_SEGMENT_ROOM = 60;
// Kinds run from 0 to 4; the same constant sizes m_kindTotals, so range test and array stay in
// step.
constexpr uint32_t TRACE_KINDS = 5;

uint16_t le16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t le32(const uint8_t* at)
{
    return static_cast<uint32_t>(le16(at)) | static_cast<uint32_t>(le16(at + 2)) << 16;
}

// Decodes fields by byte offset, whatever the host's byte order. The last field ends at byte 63,
// so the constructor needs at least 64 bytes.
struct segmentHeader
{
    uint16_t type = 0;
    uint16_t headerKind = 0;
    uint32_t value8 = 0;
    uint16_t traceId = 0;
    uint16_t number = 0;
    uint32_t total = 0;
    uint32_t length = 0;

    explicit segmentHeader(const uint8_t* bytes)
        : type(le16(bytes)), headerKind(le16(bytes + 2)), value8(le32(bytes + 8)), traceId(le16(bytes + 48)),
          number(le16(bytes + 50)), total(le32(bytes + 56)), length(le32(bytes + 60))
    {
    }
    // The type's high byte: 0x0206 gives kind 2.
    uint8_t kind() const { return static_cast<uint8_t>(type >> 8); }
};

struct traceSession
{
    uint16_t traceId;
    uint32_t total;
    uint8_t kind;
    std::vector<segmentHeader> segments;   // ascending segment number
};

// True only for a full read, which leaves the stream just past the bytes; take_Segment relies on
// that after the trailer.
bool read_At(FILE* stream, int64_t offset, uint8_t* into, size_t length)
{
    return offset >= 0 && fseeko(stream, offset, SEEK_SET) == 0 && std::fread(into, 1, length, stream) == length;
}

// The position of the next marker's first byte, or -1 at the end of the file.
int64_t find_Marker(FILE* stream)
{
    size_t matched = 0;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream))
    {
        // A mismatching byte may itself start a marker, so 6C 6C 59 1D 7C is still found. Falling
        // back to 1 or 0 is enough only because the marker's first byte does not recur in it.
        matched = c == MARKER[matched] ? matched + 1 : (c == MARKER[0] ? 1 : 0);
        if (matched == MARKER.size())
        {
            return static_cast<int64_t>(ftello(stream)) - static_cast<int64_t>(MARKER.size());
        }
    }
    return -1;
}

bool is_Known_Type(uint16_t type)
{
    return (type & 0xFF) == 0x06 && (type >> 8) < TRACE_KINDS;
}

class udsDumpCheck
{
  public:
    udsDumpCheck(FILE* stream, int64_t size) : m_stream(stream), m_size(size) {}

    int scan()
    {
        for (int64_t position = find_Marker(m_stream); position >= 0; position = find_Marker(m_stream))
        {
            const int result = take_Segment(position);
            if (result != UDS_DUMP_VALID)
            {
                return result;
            }
            if (m_done)
            {
                break;
            }
        }
        return final_Checks();
    }

  private:
    int take_Segment(int64_t marker)
    {
        if (marker < MARKER_OFFSET)
        {
            return UDS_DUMP_MARKER_TOO_EARLY;
        }
        if (m_size < marker + AFTER_MARKER)
        {
            return UDS_DUMP_SHORT_AFTER_MARKER;
        }
        // A marker at 44 means a header at 0; the test above keeps this from going negative.
        const int64_t start = marker - MARKER_OFFSET;
        uint8_t bytes[UDS_SEGMENT_HEADER_LENGTH] = {};
        if (!read_At(m_stream, start, bytes, sizeof(bytes)))
        {
            return UDS_DUMP_HEADER_READ;
        }
        const segmentHeader header(bytes);
        // The low byte may hold anything; only the upper three are compared.
        if ((header.value8 >> 8) != 0 && (header.value8 >> 8) != 0x00210D)
        {
            return UDS_DUMP_HEADER_VALUE;
        }
        const uint8_t kind = header.kind();
        if (kind >= 1 && kind < TRACE_KINDS)
        {
            // Updated before m_typed, so the first typed segment does not count as a later one.
            // Kinds 2 then 3 set this flag; 1 then 1 do not.
            m_laterTyped = m_laterTyped || (m_typed && kind >= 2);
            m_typed = true;
        }
        if (header.headerKind != 0x0006 || !is_Known_Type(header.type))
        {
            return UDS_DUMP_SEGMENT_TYPE;
        }
        // The type check above keeps this index in range. The first non-zero total of a kind is
        // kept, and final_Checks measures sessions of kinds 1 to 4 against it.
        if (m_kindTotals[kind] == 0)
        {
            m_kindTotals[kind] = header.total;
        }
        if (const int added = add_To_Session(header); added != UDS_DUMP_VALID)
        {
            return added;
        }
        // The trailer, which must lie inside the file.
        const int64_t dataEnd = start + UDS_SEGMENT_HEADER_LENGTH + static_cast<int64_t>(header.length);
        // The length was widened to 64 bits, so a huge claimed length cannot wrap the sum and is
        // refused here.
        if (m_size < dataEnd + UDS_SEGMENT_TRAILER_LENGTH)
        {
            return UDS_DUMP_NO_TRAILER;
        }
        uint8_t trailer[UDS_SEGMENT_TRAILER_LENGTH] = {};
        if (!read_At(m_stream, dataEnd, trailer, sizeof(trailer)))
        {
            return UDS_DUMP_TRAILER_READ;
        }
        if (le32(trailer) != UDS_TRAILER_MAGIC)
        {
            return UDS_DUMP_TRAILER_MAGIC;
        }
        if (le16(trailer + 4) != header.traceId)
        {
            return UDS_DUMP_TRAILER_IDENTIFIER;
        }
        if (le16(trailer + 6) != header.number)
        {
            return UDS_DUMP_TRAILER_SEGMENT;
        }
        if (le32(trailer + 8) != header.total)
        {
            return UDS_DUMP_TRAILER_TOTAL;
        }
        if (le32(trailer + 12) != header.length)
        {
            return UDS_DUMP_TRAILER_LENGTH;
        }
        // With a 16-byte trailer the next marker lies at dataEnd + 16 + 44 = dataEnd + 60, so
        // skipping 44 bytes puts find_Marker right on it. With 60 bytes or fewer left, no further
        // header fits and the scan ends.
        if (m_size > dataEnd + NEXT_SEGMENT_ROOM)
        {
            uint8_t skipped[SKIP_AFTER_TRAILER] = {};
            if (std::fread(skipped, 1, sizeof(skipped), m_stream) != sizeof(skipped))
            {
                return UDS_DUMP_READ_AFTER_TRAILER;
            }
        }
        else
        {
            m_done = true;
        }
        return UDS_DUMP_VALID;
    }

    int add_To_Session(const segmentHeader& header)
    {
        // The limit covers the segments of all sessions together.
        if (m_segmentCount == MAX_TRACE_SEGMENTS)
        {
            return UDS_DUMP_TOO_MANY_SEGMENTS;
        }
        auto session = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const traceSession& s) {
            return s.traceId == header.traceId && s.total == header.total;
        });
        if (session == m_sessions.end())
        {
            if (m_sessions.size() == MAX_TRACE_SESSIONS)
            {
                return UDS_DUMP_TOO_MANY_SESSIONS;
            }
            m_sessions.push_back({header.traceId, header.total, header.kind(), {header}});
        }
        else
        {
            auto at = std::lower_bound(session->segments.begin(), session->segments.end(), header.number,
                                       [](const segmentHeader& s, uint16_t n) { return s.number < n; });
            // The list is sorted, so a duplicate can only be at this spot. The same number in
            // another session is left to the numbering check in final_Checks.
            if (at != session->segments.end() && at->number == header.number)
            {
                return UDS_DUMP_DUPLICATE_SEGMENT;
            }
            session->segments.insert(at, header);
        }
        ++m_segmentCount;
        return UDS_DUMP_VALID;
    }

    int final_Checks() const
    {
        if (m_sessions.empty())
        {
            return UDS_DUMP_NO_SEGMENT;
        }
        const bool onlyFirstTyped = m_typed && !m_laterTyped;
        // Count, trace length and numbering faults take the replacement code; uneven segment
        // lengths keep their own.
        const auto replaced = [onlyFirstTyped](int code) {
            return onlyFirstTyped ? static_cast<int>(UDS_DUMP_NO_LATER_TYPED_SEGMENT) : code;
        };
        // Runs on across sessions: if the first holds 0 to 2, the next must start at 3.
        int64_t nextNumber = 0;
        for (const traceSession& session : m_sessions)
        {
            const std::vector<segmentHeader>& segments = session.segments;
            // The lowest-numbered segment sets the length the others must match; only the last may
            // be shorter. It is also the divisor below, hence the zero test.
            const uint64_t first = segments.front().length;
            if (first == 0)
            {
                return UDS_DUMP_SEGMENT_LENGTHS;   // a trace cut into empty segments is none
            }
            for (size_t i = 0; i < segments.size(); ++i)
            {
                const bool last = i + 1 == segments.size();
                if ((!last && segments[i].length != first) || (last && segments[i].length > first))
                {
                    return UDS_DUMP_SEGMENT_LENGTHS;
                }
            }
            const uint64_t total = session.kind == 0 ? session.total : m_kindTotals[session.kind];
            // Rounds up: a total of 1000 in segments of 400 gives 1399 / 400 = 3. A total of 0
            // expects none and so fails, as a session holds at least one segment.
            const uint64_t expected = (total + first - 1) / first;
            if (expected != segments.size())
            {
                return replaced(UDS_DUMP_SEGMENT_COUNT);
            }
            if (session.kind == 0)
            {
                uint64_t sum = 0;
                for (const segmentHeader& segment : segments)
                {
                    sum += segment.length;
                }
                if (sum != session.total)
                {
                    return replaced(UDS_DUMP_TRACE_LENGTH);
                }
            }
            for (const segmentHeader& segment : segments)
            {
                if (segment.number != nextNumber)
                {
                    return replaced(UDS_DUMP_NUMBERING);
                }
                ++nextNumber;
            }
            // Even a session that passed every check is refused here, so the loop ends at its
            // first session.
            if (onlyFirstTyped)
            {
                return UDS_DUMP_NO_LATER_TYPED_SEGMENT;
            }
        }
        return UDS_DUMP_VALID;
    }

    // Borrowed: the class moves its position but does not close it.
    FILE* m_stream;
    int64_t m_size;
    std::vector<traceSession> m_sessions;
    uint32_t m_segmentCount = 0;
    std::array<uint32_t, TRACE_KINDS> m_kindTotals{};
    bool m_typed = false;
    bool m_laterTyped = false;
    bool m_done = false;
};
} // namespace

int CheckUDSDump(FILE* stream)
{
    if (stream == nullptr)
    {
        return UDS_DUMP_EMPTY;
    }
    const int64_t size = os_Get_File_Size(stream);
    if (size < 1)
    {
        return UDS_DUMP_EMPTY;
    }
    int result = UDS_DUMP_VALID;
    try
    {
        udsDumpCheck check(stream, size);
        result = check.scan();
    }
    catch (const std::bad_alloc&)
    {
        return UDS_DUMP_NO_MEMORY;
    }
    // A finished check, valid or not, leaves the stream at its start with its error and
    // end-of-file flags cleared.
    std::rewind(stream);
    return result;
}
