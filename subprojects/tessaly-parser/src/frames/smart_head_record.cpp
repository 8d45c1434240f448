/*
 * Handles per-head records in two separate ways. swap_Head_Record converts one record's fields in
 * place, while smartHeadTable leaves the bytes alone and looks up the offset, width and byte order
 * of a value in HEAD_READS. A table is built for a format, then loaded, and only then read, since
 * load supplies both the bytes and the head count. From there record finds a head's bytes, value
 * decodes one number from them and sum adds that number up over the heads.
 */
#include "smart_head_record.h"

#include <array>
#include <cstddef>

namespace tessaly_parser
{
namespace
{
static_assert(offsetof(smartFrameHeadRecord, retiredSectorCount) == 18);
static_assert(offsetof(smartFrameHeadRecord, acffSine1X) == 46);
static_assert(offsetof(smartFrameHeadRecord, sectorsReadFromDisc) == 64);
static_assert(offsetof(smartFrameHeadRecord, unrecoveredReadErrors) == 79);
static_assert(offsetof(smartFrameHeadRecord, anticipatorySeekRetries) == 85);
static_assert(offsetof(smartFrameHeadRecord, dosCounter108) == 108);
static_assert(offsetof(smartFrameHeadRecord, counter124) == 124);
static_assert(offsetof(smartFrameHeadRecord, gListCount) == 144);
static_assert(offsetof(smartFrameHeadRecord, fafhPassiveClearanceOD) == 160);
static_assert(offsetof(smartFrameHeadRecord, h2satTrimmedMeanZone0) == 187);
static_assert(offsetof(smartFrameHeadRecord, writePowerOnSeconds) == 224);
static_assert(offsetof(smartFrameHeadRecord, bytes240) == 240);

// Ranges include both ends, so {0, 15, 2} is eight 16-bit values. Bytes 46 to 49 and 79 are in no
// row: they are read as single bytes, which have no order to change.
constexpr fieldRun HEAD_RECORD_FIELDS[] = {
    {0, 15, 2},    {22, 39, 2},   {50, 61, 2},   {72, 73, 2},   {74, 75, 2},   {76, 77, 2},   {80, 81, 2},
    {82, 83, 2},   {86, 87, 2},   {88, 89, 2},   {90, 91, 2},   {92, 93, 2},   {94, 95, 2},   {98, 99, 2},
    {100, 101, 2}, {108, 109, 2}, {110, 111, 2}, {112, 113, 2}, {116, 127, 2}, {152, 175, 2}, {200, 213, 2},
    {216, 217, 2}, {218, 219, 2}, {228, 229, 2}, {232, 239, 2}, {64, 67, 4},   {68, 71, 4},   {144, 147, 4},
    {148, 151, 4}, {192, 195, 4}, {196, 199, 4}, {224, 227, 4},
};

constexpr auto HEAD_RECORD_RUNS = join_Runs(HEAD_RECORD_FIELDS);

// none has to stay first: its value 0 makes a row missing from the end of HEAD_READS read as 0.
enum class byteOrder : uint8_t
{
    none, // the format does not carry the value: reads 0
    u8,
    be,
    le,
};

struct headRead
{
    uint16_t offset;
    // Counted in bytes; value() tests it for 2 alone and takes any other be or le read as 4 bytes
    // wide.
    uint8_t width;
    byteOrder order;
};

constexpr headRead NONE{0, 0, byteOrder::none};
constexpr headRead B(uint16_t o) { return {o, 1, byteOrder::u8}; }
constexpr headRead BE16(uint16_t o) { return {o, 2, byteOrder::be}; }
constexpr headRead LE16(uint16_t o) { return {o, 2, byteOrder::le}; }
constexpr headRead BE32(uint16_t o) { return {o, 4, byteOrder::be}; }
constexpr headRead LE32(uint16_t o) { return {o, 4, byteOrder::le}; }

// Where each value lies in a head record, per format: 2 KB, 4 KB, 8 KB.
using headReadRow = std::array<headRead, 3>;
// Rows follow the order of headValue and columns that of headTableFormat, so a new enumerator
// needs its row at the same position. A sum and its per-head value can differ in place and order:
// at 4 KB gListSum is big-endian at 20, gListEntries little-endian at 144. Reading just the low
// half at 150 keeps a count modulo 65536, so 70000 comes out as 4464.
constexpr std::array<headReadRow, static_cast<size_t>(headValue::count)> HEAD_READS = {{
    {BE32(64), LE32(64), LE32(64)},   // sectorsReadSum
    {BE32(68), LE32(68), LE32(68)},   // sectorsWrittenSum
    {BE16(20), BE16(20), BE32(144)},  // gListSum: 8 KB adds the whole BE count at 144
    {BE16(24), LE16(24), LE16(24)},   // writeSeeksSum
    {BE16(72), LE16(72), LE16(72)},   // readSeeksSum
    {BE16(82), LE16(82), LE16(82)},   // anticipatorySeeksSum
    {BE16(12), LE16(12), LE16(12)},   // readRecoveredErrorsSum
    {B(79), B(79), B(79)},            // unrecoveredReadErrorsSum
    {NONE, NONE, BE16(150)},          // reallocatedCandidateSum: low half of the BE count at 148
    {LE16(8), LE16(8), LE16(8)},      // mrResistance
    {BE16(10), LE16(10), LE16(10)},   // field10
    {NONE, B(18), NONE},              // retiredSectors
    {BE16(20), LE16(144), LE32(144)}, // gListEntries
    {BE16(24), LE16(24), LE16(24)},   // writeSeeks
    {LE16(32), LE16(32), LE16(32)},   // tmdCounts
    {LE16(34), LE16(34), LE16(34)},   // velocityObserverCount
    {LE16(36), LE16(36), LE16(36)},   // velocityObserver
    {B(46), NONE, B(46)},             // acffSine1X
    {B(47), NONE, B(47)},             // acffCosine1X
    {B(48), NONE, NONE},              // acffSine2X
    {B(49), NONE, NONE},              // acffCosine2X
    {LE16(50), LE16(50), LE16(50)},   // pztCalibration
    {BE32(64), LE32(64), LE32(64)},   // sectorsRead
    {BE32(68), LE32(68), LE32(68)},   // sectorsWritten
    {BE16(72), LE16(72), LE16(72)},   // readSeeks
    {B(79), B(79), B(79)},            // unrecoveredReadErrors
    {LE16(82), LE16(82), LE16(82)},   // anticipatorySeeks
    {NONE, NONE, B(85)},              // anticipatorySeekRetries
    {LE16(94), LE16(94), LE16(94)},   // sectorWritesConverted
    {BE16(110), LE16(110), LE16(110)}, // dosNeedToScan
    {BE16(112), LE16(112), LE16(112)}, // dosOughtToScan
    {NONE, LE16(116), LE16(116)},     // secondMrResistance
    {NONE, NONE, LE32(148)},          // reallocatedCandidateSectors
}};
} // namespace

int swap_Head_Record(smartFrameHeadRecord* record)
{
    if (record == nullptr)
    {
        return 0;
    }
    swap_Record_Fields(reinterpret_cast<uint8_t*>(record), sizeof(*record), HEAD_RECORD_RUNS.view());
    return 1;
}

smartHeadTable::smartHeadTable(headTableFormat format, size_t recordLength, size_t recordCount)
    : m_format(format), m_recordLength(recordLength), m_recordCount(recordCount)
{
}

void smartHeadTable::load(frameBytes table, uint8_t headCount)
{
    const size_t length = m_recordLength * m_recordCount;
    m_headCount = headCount;
    if (table.has(0, length))
    {
        m_table = frameBytes(table.data(), length);
        // An empty m_padded is what tells record() to use m_table, so bytes from an earlier short
        // table must go.
        m_padded.clear();
        return;
    }
    m_table = frameBytes();
    // Zeros stand in for whatever the short table cannot fill, and assign also wipes what an
    // earlier load left.
    m_padded.assign(length, 0);
    table.copy(0, m_padded.data(), length);
}

frameBytes smartHeadTable::record(size_t head) const
{
    // Taken afresh on each call, so the pointer follows m_padded when load reallocates it.
    const uint8_t* table = m_padded.empty() ? m_table.data() : m_padded.data();
    // The limit is the records the table can hold, not the head count. With 256-byte records, head
    // 3 starts at byte 768.
    if (head >= m_recordCount || table == nullptr)
    {
        return {};
    }
    return frameBytes(table + head * m_recordLength, m_recordLength);
}

// The row lookup is unchecked, so which must be below headValue::count.
uint32_t smartHeadTable::value(headValue which, uint8_t head) const
{
    const headRead& read = HEAD_READS[static_cast<size_t>(which)][static_cast<size_t>(m_format)];
    frameBytes r = record(head);
    switch (read.order)
    {
    case byteOrder::u8:
        return r.u8(read.offset);
    case byteOrder::be:
        return read.width == 2 ? r.be16(read.offset) : r.be32(read.offset);
    case byteOrder::le:
        return read.width == 2 ? r.le16(read.offset) : r.le32(read.offset);
    case byteOrder::none:
        break;
    }
    return 0;
}

uint64_t smartHeadTable::sum(headValue which) const
{
    // Each head can add a 32-bit count, so 64 bits keep the total from wrapping.
    uint64_t total = 0;
    // The head count comes from load's caller and may exceed the records, so the lower of the two
    // ends the loop. It fits in 8 bits, so the cast loses nothing.
    for (size_t h = 0; h < m_headCount && h < m_recordCount; ++h)
    {
        total += value(which, static_cast<uint8_t>(h));
    }
    return total;
}

// Reads little-endian whatever the format, so it bypasses HEAD_READS; offset counts from the start
// of the head's record.
uint16_t smartHeadTable::fly_Height(size_t offset, uint8_t head) const
{
    return fly_Height_Or_Zero(record(head).le16(offset));
}
} // namespace tessaly_parser
