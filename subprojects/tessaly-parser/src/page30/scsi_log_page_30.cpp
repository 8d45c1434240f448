/*
 * Holds a copy of SCSI log page 30h and finds the parameters in it. parse_Log_Page_30 checks the
 * page header, then walks the parameters, notes in m_references where each known code starts and
 * swaps fields in place to host order; the three per-head summaries are also decoded into arrays.
 * parameter() later turns a code into a view of those bytes. The file constructor parses by
 * itself; after the buffer constructors the caller must run the parse before reading.
 */
#include "scsi_log_page_30.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "korvane_vendor_codes.h"
#include "parser_globals.h"
#include "scsi_log_page_header.h"

namespace tessaly_parser
{
namespace
{
// Marks both a code missing from LOG_PAGE_30_CODES and a listed code not found in the page.
constexpr size_t ABSENT = std::numeric_limits<size_t>::max();
constexpr size_t PARAMETER_HEADER_LENGTH = 4;
constexpr size_t MINIMUM_PAGE_LENGTH = 11;

// Fields of each code (offsets from the parameter start) that the parse turns
// into host order, besides the code itself.
constexpr fieldRun COUNTER_TRIPLE[] = {{8, 11, 4}, {12, 15, 2}};
constexpr fieldRun ONE_WORD[] = {{8, 9, 2}};
constexpr fieldRun ONE_DWORD[] = {{8, 11, 4}};
constexpr fieldRun SPINUP_TIME[] = {{8, 13, 2}};
constexpr fieldRun COMBINED_FAILURE[] = {{8, 11, 4}, {12, 15, 2}, {16, 19, 4}, {20, 25, 2}};
constexpr fieldRun TEMPERATURE[] = {{8, 11, 2}, {12, 15, 4}, {16, 17, 2}, {20, 23, 4}};
constexpr fieldRun PRESSURE_LONG[] = {{12, 15, 4}, {16, 19, 2}};
constexpr fieldRun CODE_FIELD[] = {{0, 1, 2}};

// An empty span means that no field is swapped. The per-head codes 0x0043, 0x004A and 0x0132 fall
// under this, since read_Head reads their tables as big-endian.
std::span<const fieldRun> fields_Of(uint16_t code)
{
    switch (code)
    {
    case 0x0004:
    case 0x0018:
    case 0x0028:
    case 0x0038:
    case 0x0228:
        return ONE_WORD;
    case 0x0005:
    case 0x0006:
    case 0x0012:
        return ONE_DWORD;
    case 0x0010:
    case 0x0014:
    case 0x0030:
    case 0x0032:
    case 0x0042:
    case 0x0044:
    case 0x005B:
    case 0x0060:
    case 0x006B:
        return COUNTER_TRIPLE;
    case 0x0016:
        return SPINUP_TIME;
    case 0x0075:
        return COMBINED_FAILURE;
    case 0x0117:
        return TEMPERATURE;
    default:
        return {};
    }
}
} // namespace

size_t log_Page_30_Code_Index(uint16_t code)
{
    auto at = std::find(LOG_PAGE_30_CODES.begin(), LOG_PAGE_30_CODES.end(), code);
    return at == LOG_PAGE_30_CODES.end() ? ABSENT : static_cast<size_t>(at - LOG_PAGE_30_CODES.begin());
}

CScsiLogPage30::CScsiLogPage30() : m_pageName("SMART Attributes log page 30h")
{
    m_references.fill(ABSENT);
    announce();
}

CScsiLogPage30::CScsiLogPage30(int outputLevel, logBufferInfo buffer) : CScsiLogPage30()
{
    m_outputLevel = outputLevel;
    copy_Page(buffer.pLogData, buffer.bufferLength);
}

CScsiLogPage30::CScsiLogPage30(const uint8_t* page, uint64_t size, int outputLevel) : CScsiLogPage30()
{
    m_outputLevel = outputLevel;
    copy_Page(page, size);
}

CScsiLogPage30::CScsiLogPage30(const std::string& fileName, int outputLevel)
    : CLog(fileName), m_pageName("SMART Attributes log page 30h")
{
    m_references.fill(ABSENT);
    announce();
    if (m_logStatus != STATUS_SUCCESS)
    {
        return;
    }
    m_outputLevel = outputLevel;
    copy_Page(m_pData.get(), m_logSize);
    parse_Log_Page_30();
}

CScsiLogPage30::~CScsiLogPage30() = default;

void CScsiLogPage30::announce() const
{
    if (g_verbosity > 2)
    {
        std::printf("%s \n", m_pageName.c_str());
    }
}

// A private copy is needed because the parse swaps bytes in place. Null or empty input leaves the
// held page as it was.
void CScsiLogPage30::copy_Page(const uint8_t* page, uint64_t size)
{
    if (page == nullptr || size == 0)
    {
        return;
    }
    m_pageData.assign(page, page + size);
    m_pageSize = size;
}

frameBytes CScsiLogPage30::parameter(uint16_t code) const
{
    size_t index = log_Page_30_Code_Index(code);
    if (index == ABSENT || m_references[index] == ABSENT)
    {
        return {};
    }
    frameBytes page(m_pageData.data(), m_pageData.size());
    size_t offset = m_references[index];
    size_t length = PARAMETER_HEADER_LENGTH + page.u8(offset + 3);
    // Clipped to the page: a length byte of 12 asks for 16 bytes, but with 10 left the view has
    // 10.
    return frameBytes(m_pageData.data() + offset, std::min(length, m_pageData.size() - offset));
}

int CScsiLogPage30::parse_Log_Page_30()
{
    // A second pass would swap the fields back, so a finished parse only reports its result again.
    if (m_parseResult >= 0)
    {
        return m_parseResult; // fields are already in host order
    }
    if (m_pageData.empty())
    {
        return STATUS_FAILURE;
    }
    // The page's header names page 30h by the one rule of a log page header.
    if (!scsi_Log_Header_Names(m_pageData, KORVANE_SCSI_LOG_PAGE_SM2, 0))
    {
        return STATUS_FAILURE;
    }
    m_parseResult = parse_Log_Parameters(4);
    return m_parseResult;
}

frameBytes CScsiLogPage30::record(size_t index, size_t offset)
{
    // Must come before parameter(), which looks this offset up. If a code repeats in the page, the
    // last one wins.
    m_references[index] = offset;
    frameBytes p = parameter(LOG_PAGE_30_CODES[index]);
    // Callers must take the code from the raw bytes before this swap; later readers use le16(0).
    swap_Record_Fields(m_pageData.data() + offset, p.size(), CODE_FIELD);
    return p;
}

int CScsiLogPage30::parse_Log_Parameters(size_t startOffset)
{
    if (!m_pageData.empty() && g_verbosity > 2)
    {
        for (size_t i = 0; i < 3 && i < m_pageData.size(); ++i)
        {
            std::printf("we are at %u \n", static_cast<unsigned>(m_pageData[i]));
        }
        std::printf("size of the buffer is %zu \n", m_pageData.size());
    }
    if (m_pageData.empty() || m_pageData.size() < MINIMUM_PAGE_LENGTH)
    {
        return STATUS_FAILURE;
    }
    size_t pos = startOffset;
    // Testing pos first keeps the subtraction from wrapping when a length byte carries pos past
    // the end. With 20 bytes and pos 16 the body runs; a length of 12 then moves pos to 32 and the
    // loop ends.
    while (pos <= m_pageData.size() && PARAMETER_HEADER_LENGTH <= m_pageData.size() - pos)
    {
        uint16_t code = static_cast<uint16_t>((m_pageData[pos] << 8) | m_pageData[pos + 1]);
        size_t length = m_pageData[pos + 3];
        size_t index = log_Page_30_Code_Index(code);
        if (code == 0x0043)
        {
            parse_Seek_Failure_Summary(pos);
        }
        else if (code == 0x004A)
        {
            parse_Slow_Seek_Failure_Summary(pos);
        }
        else if (code == 0x0132)
        {
            parse_Read_Failure_Summary(pos);
        }
        else if (index != ABSENT)
        {
            frameBytes p = record(index, pos);
            std::span<const fieldRun> fields = fields_Of(code);
            if (code == 0x0310 && length >= 16)
            {
                fields = PRESSURE_LONG;
            }
            // Only fields inside the parameter are converted: a short
            // parameter never changes the one after it.
            swap_Record_Fields(m_pageData.data() + pos, p.size(), fields);
        }
        // Unknown codes are stepped over too, and a zero length still moves on by 4, so the walk
        // ends.
        pos += PARAMETER_HEADER_LENGTH + length;
    }
    return STATUS_SUCCESS;
}

// After the 4-byte header, the length covers 4 bytes and then 8 per head: 20 gives 2 heads, and
// less than 12 gives none. pageHeads keeps the page's own count because the table offsets depend
// on it, even when fewer heads are kept.
CScsiLogPage30::headCounts CScsiLogPage30::head_Counts(frameBytes parameter)
{
    size_t length = parameter.u8(3);
    size_t pageHeads = length >= 12 ? (length - 4) / 8 : 0;
    size_t kept = std::min(pageHeads, LOG_PAGE_30_MAX_HEADS);
    m_headCount = static_cast<uint8_t>(kept);
    return {pageHeads, kept};
}

// The table is three arrays in a row, not one record per head. With 2 heads, head 1 has its
// interval at 12, its failures at 18 and its history at 22.
headFailureCounters CScsiLogPage30::read_Head(frameBytes p, size_t pageHeads, size_t i) const
{
    headFailureCounters c{};
    c.intervalCount = p.be32(8 + 4 * i);
    c.failureCount = p.be16(8 + 4 * pageHeads + 2 * i);
    c.failureHistoryCount = p.be16(8 + 6 * pageHeads + 2 * i);
    return c;
}

// The seek table is filled from its last entry backwards.
void CScsiLogPage30::parse_Seek_Failure_Summary(size_t offset)
{
    frameBytes p = record(log_Page_30_Code_Index(0x0043), offset);
    headCounts n = head_Counts(p);
    for (size_t i = 0; i < n.kept; ++i)
    {
        // With 2 heads, the page's first entry goes to slot 1; print_Head_Metrics relies on this
        // order.
        m_seekHeads[n.kept - 1 - i] = read_Head(p, n.pageHeads, i);
    }
}

void CScsiLogPage30::parse_Slow_Seek_Failure_Summary(size_t offset)
{
    frameBytes p = record(log_Page_30_Code_Index(0x004A), offset);
    headCounts n = head_Counts(p);
    for (size_t i = 0; i < n.kept; ++i)
    {
        m_slowSeekHeads[i] = read_Head(p, n.pageHeads, i);
    }
}

void CScsiLogPage30::parse_Read_Failure_Summary(size_t offset)
{
    frameBytes p = record(log_Page_30_Code_Index(0x0132), offset);
    headCounts n = head_Counts(p);
    for (size_t i = 0; i < n.kept; ++i)
    {
        headFailureCounters c = read_Head(p, n.pageHeads, i);
        readHeadFailureCounters& r = m_readHeads[i];
        // Copied after record() swapped the code, so le16(0) works on this copy too.
        p.copy(0, r.parameterHeader, sizeof(r.parameterHeader));
        r.intervalCount = c.intervalCount;
        r.failureCount = c.failureCount;
        r.failureHistoryCount = c.failureHistoryCount;
    }
}
std::array<headFailureCounters, LOG_PAGE_30_MAX_HEADS> CScsiLogPage30::read_Heads_As_Counters() const
{
    // Drops the stored header so that all three summaries can share print_Head_Summary.
    std::array<headFailureCounters, LOG_PAGE_30_MAX_HEADS> heads{};
    for (size_t h = 0; h < heads.size(); ++h)
    {
        heads[h] = {m_readHeads[h].intervalCount, m_readHeads[h].failureCount, m_readHeads[h].failureHistoryCount};
    }
    return heads;
}
} // namespace tessaly_parser
