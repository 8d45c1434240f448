/*
 * Decodes the version 0F00h, 0F04h, 4100h and 4102h SMART frames, whose fields and per-head
 * records sit at different offsets. The constructor takes the base fields first, picks a layout
 * from the version, overwrites base fields that the layout stores elsewhere and copies the raw
 * head table. Head values are not decoded at that point: the getters go through head_Read, which
 * finds the offset, width and byte order in ONE_K_READS from the value and the layout. Totals add
 * the same reads over the heads through head_Sum.
 */
#include "smart_1k_frame.h"

namespace tessaly_parser
{
namespace
{
// These values index the rows of ONE_K_READS, so a new entry needs a row at the same position in
// that table and must stand before ONE_K_VALUE_COUNT.
enum oneKValue : size_t
{
    FLY_OD,
    FLY_LOW_OD,
    FLY_ID,
    FLY_LOW_ID,
    MR_RESISTANCE,
    FIELD_10,
    UNRECOVERED_PER_HEAD,
    READ_RECOVERED_SUM,
    G_LIST_SUM,
    WRITE_SEEKS,
    VELOCITY_OBSERVER_COUNT,
    TMD_COUNTS,
    VELOCITY_OBSERVER,
    ACFF_SINE_1X,
    ACFF_COSINE_1X,
    PZT_CALIBRATION,
    SECTORS_READ,
    SECTORS_WRITTEN,
    READ_SEEKS,
    UNRECOVERED_SUM,
    SECTOR_WRITES_CONVERTED,
    ANTICIPATORY_PER_HEAD,
    ANTICIPATORY_SUM,
    ONE_K_VALUE_COUNT
};

enum class order : uint8_t
{
    none,
    u8,
    be,
    le
};

// Place of one value inside a head record. The width is consulted for big-endian reads only; a
// little-endian read is always 16 bits and u8 is one byte.
struct oneKRead
{
    uint8_t offset;
    uint8_t width;
    order byteOrder;
};

// Marks a value that a layout does not hold; head_Read answers 0 for it.
constexpr oneKRead NO{0, 0, order::none};
constexpr oneKRead B(uint8_t o) { return {o, 1, order::u8}; }
constexpr oneKRead BE16(uint8_t o) { return {o, 2, order::be}; }
constexpr oneKRead LE16(uint8_t o) { return {o, 2, order::le}; }
constexpr oneKRead BE32(uint8_t o) { return {o, 4, order::be}; }

// Head-record fields by layout: 0F00h (92-byte records), 0F04h (96), 4100h/4102h (64).
constexpr oneKRead ONE_K_READS[ONE_K_VALUE_COUNT][3] = {
    {BE16(0), BE16(0), BE16(0)},    // FLY_OD
    {LE16(2), LE16(2), LE16(2)},    // FLY_LOW_OD
    {BE16(4), BE16(4), BE16(4)},    // FLY_ID
    {BE16(6), BE16(6), BE16(6)},    // FLY_LOW_ID
    {BE16(8), BE16(8), BE16(8)},    // MR_RESISTANCE
    {BE16(10), BE16(10), BE16(10)}, // FIELD_10
    {NO, NO, B(12)},                // UNRECOVERED_PER_HEAD
    {BE16(14), BE16(14), BE16(12)}, // READ_RECOVERED_SUM
    // The grown-list word of 0F00h records lies at 20, as in 0F04h records.
    {BE16(20), BE16(20), BE16(14)}, // G_LIST_SUM
    {BE16(24), BE16(24), BE16(26)}, // WRITE_SEEKS
    {BE16(32), BE16(32), BE16(32)}, // VELOCITY_OBSERVER_COUNT
    {BE16(34), BE16(34), BE16(34)}, // TMD_COUNTS
    {BE16(36), BE16(36), BE16(36)}, // VELOCITY_OBSERVER
    {B(46), B(46), B(52)},          // ACFF_SINE_1X
    {B(47), B(47), B(53)},          // ACFF_COSINE_1X
    {NO, BE16(50), NO},             // PZT_CALIBRATION
    {BE32(60), BE32(64), BE32(16)}, // SECTORS_READ
    {BE32(64), BE32(68), BE32(20)}, // SECTORS_WRITTEN
    {BE16(68), BE16(72), BE16(24)}, // READ_SEEKS
    {B(75), B(79), NO},             // UNRECOVERED_SUM
    {B(91), B(95), B(54)},          // SECTOR_WRITES_CONVERTED
    {NO, NO, LE16(56)},             // ANTICIPATORY_PER_HEAD
    {NO, NO, BE16(56)},             // ANTICIPATORY_SUM
};

// Uses the same columns as ONE_K_READS. Eight records take 736, 768 and 512 bytes, which are the
// lengths the constructor copies.
constexpr size_t RECORD_LENGTH[3] = {92, 96, 64};

// Clearing bit 1 lets exactly 4100h and 4102h pass; the next test clears bit 2 in the same way for
// 0F00h and 0F04h.
bool is_1K_4100(uint16_t version) { return (version & ~0x0002U) == 0x4100U; }
bool is_1K_0F00(uint16_t version) { return (version & ~0x0004U) == 0x0F00U; }
} // namespace

CSMART1KFrame::CSMART1KFrame(frameBytes frame)
{
    // This must run first, because the version test, the interface choice and head_Sum all use
    // what it puts in m_base.
    CSMARTBaseFrame(frame).get_Base_Frame_Data(m_base);
    if (frame.empty())
    {
        return;
    }
    uint16_t version = m_base.header.frameVersion;
    if (is_1K_4100(version))
    {
        m_layout = headLayout::v4100;
        m_frameWord20 = frame.be16(20);
        m_base.byte20 = frame.u8(22);
        // The cast keeps temperatures below zero: the word FFF6h becomes -10 instead of 65526.
        m_base.primaryTemperature = static_cast<int16_t>(frame.be16(48));
        m_base.secondTemperature = static_cast<int16_t>(frame.be16(50));
        m_base.thirdTemperature = static_cast<int16_t>(frame.be16(52));
        m_base.volts12 = frame.le16(54);
        m_base.volts5 = frame.le16(56);
        m_base.comResets = frame.le16(58);
        m_humidityMixedRatio = frame.le16(60);
        m_word400 = frame.le16(400);
        m_word402 = frame.le16(402);
        m_rvAbsoluteMean = frame.le16(404);
        m_rvMaxAbsoluteMean = frame.le16(406);
        for (size_t i = 0; i < m_counters.size(); ++i)
        {
            m_counters[i] = frame.le16(432 + 2 * i);
        }
        m_dword500 = frame.le32(500);
        m_base.interfaceType = frame.u8(510);
        m_interfaceType = m_base.interfaceType;
        for (size_t i = 0; i < 4; ++i)
        {
            m_base.readCommandBins[i] = 0;
            m_base.writeCommandBins[i] = 0;
        }
    }
    else if (is_1K_0F00(version))
    {
        m_layout = version == 0x0F00 ? headLayout::v0F00 : headLayout::v0F04;
        m_frameWord20 = frame.be16(20);
        m_base.byte20 = frame.u8(23);
        m_base.primaryTemperature = static_cast<int16_t>(frame.be16(32));
        m_base.secondTemperature = static_cast<int16_t>(frame.be16(36));
        m_base.thirdTemperature = static_cast<int16_t>(frame.be16(38));
        m_base.volts12 = frame.be16(48);
        m_base.volts5 = frame.be16(50);
        m_base.comResets = frame.u8(56);
        m_base.interfaceType = frame.u8(58);
        // Frame words 80-95 in the order read 0-3.125 %, 25-50 %, 3.125-25 %,
        // 50-100 %, then the same for writes; kept unscaled.
        constexpr size_t BIN_SLOT[4] = {0, 2, 1, 3};
        for (size_t i = 0; i < 4; ++i)
        {
            // For i = 1 the words at 82 and 90 go to slot 2, and for i = 2 those at 84 and 92 go
            // to slot 1, which puts the bins in ascending order.
            m_base.readCommandBins[BIN_SLOT[i]] = frame.be16(80 + 2 * i);
            m_base.writeCommandBins[BIN_SLOT[i]] = frame.be16(88 + 2 * i);
        }
        m_word400 = frame.be16(126);
        m_rvAbsoluteMean = frame.be16(138);
        for (size_t i = 0; i < 12; ++i)
        {
            // The twelve words at 144 to 167 fill counters 16 to 27, and the sixteen from 176 fill
            // counters 0 to 15, so the array order differs from the frame order.
            m_counters[16 + i] = frame.be16(144 + 2 * i);
        }
        for (size_t i = 0; i < 16; ++i)
        {
            m_counters[i] = frame.be16(176 + 2 * i);
        }
    }
    else
    {
        return;
    }

    if (m_base.interfaceType == SM2_INTERFACE_SATA)
    {
        // SATA frames keep the head table at 512 and return below, so the spin-up and other words
        // after this block are read for the remaining interfaces only.
        frame.copy(512, m_headTable.data(), 512);
        if (m_layout == headLayout::v4100)
        {
            // 4100h and 4102h share one head layout but start their attribute block at 64 and 400.
            decode_Attribute_Block(frame.from(version == 0x4100 ? 64 : 400), m_attributes);
        }
        return;
    }
    m_commandTimeout9 = 0;
    m_spinUps = frame.be16(124);
    m_word276 = frame.be16(276);
    if (m_layout == headLayout::v0F00)
    {
        frame.copy(256, m_headTable.data(), 736);
    }
    else if (m_layout == headLayout::v0F04)
    {
        frame.copy(256, m_headTable.data(), 768);
        m_word276 = 0;
    }
}

// Decodes one value of one head from the copied table. For SECTORS_READ of head 2 in a 0F04h frame
// the position is 2 * 96 + 64 = 256, read as 32 bits big-endian. A result of 0 can mean a stored
// zero, a field the layout lacks, a head past the table or a frame without a layout.
int CSMART1KFrame::head_Read(size_t valueIndex, uint8_t head) const
{
    if (m_layout == headLayout::none || head >= SMART_1K_HEAD_COUNT)
    {
        return 0;
    }
    // Column 0 belongs to the layout with value 1, so the headLayout order must match the columns;
    // none has been turned away above and cannot give an out-of-range column.
    size_t column = static_cast<size_t>(m_layout) - 1;
    const oneKRead& read = ONE_K_READS[valueIndex][column];
    frameBytes table(m_headTable.data(), m_headTable.size());
    size_t at = head * RECORD_LENGTH[column] + read.offset;
    switch (read.byteOrder)
    {
    case order::u8:
        return table.u8(at);
    case order::be:
        // Values above 7FFFFFFFh come out negative here; head_Sum casts them back.
        return read.width == 2 ? table.be16(at) : static_cast<int>(table.be32(at));
    case order::le:
        return table.le16(at);
    case order::none:
        break;
    }
    return 0;
}

uint64_t CSMART1KFrame::head_Sum(size_t valueIndex) const
{
    uint64_t total = 0;
    // The frame's own head count is capped by the table size, so a larger count adds nothing from
    // beyond it.
    for (size_t h = 0; h < m_base.header.headCount && h < SMART_1K_HEAD_COUNT; ++h)
    {
        // Without the cast to 32 bits unsigned, a stored FFFFFFFFh would arrive as -1 and be
        // sign-extended in the 64-bit sum; with it, 4294967295 is added.
        total += static_cast<uint32_t>(head_Read(valueIndex, static_cast<uint8_t>(h)));
    }
    return total;
}

int CSMART1KFrame::get_Head_Fly_Height_Clearance_OD(uint8_t h) const { return head_Read(FLY_OD, h); }
int CSMART1KFrame::get_Head_Fly_Height_Low_Clearance_OD(uint8_t h) const { return head_Read(FLY_LOW_OD, h); }
int CSMART1KFrame::get_Head_Fly_Height_Clearance_ID(uint8_t h) const { return head_Read(FLY_ID, h); }
int CSMART1KFrame::get_Head_Fly_Height_Low_Clearance_ID(uint8_t h) const { return head_Read(FLY_LOW_ID, h); }
int CSMART1KFrame::get_Head_MR_Resistance(uint8_t h) const { return head_Read(MR_RESISTANCE, h); }
int CSMART1KFrame::get_Head_Field_10(uint8_t h) const { return head_Read(FIELD_10, h); }
int CSMART1KFrame::get_Head_Unrecovered_Read_Errors(uint8_t h) const { return head_Read(UNRECOVERED_PER_HEAD, h); }
int CSMART1KFrame::get_Head_Write_Seeks(uint8_t h) const { return head_Read(WRITE_SEEKS, h); }
int CSMART1KFrame::get_Head_Velocity_Observer_Count(uint8_t h) const { return head_Read(VELOCITY_OBSERVER_COUNT, h); }
int CSMART1KFrame::get_Head_TMD_Counts(uint8_t h) const { return head_Read(TMD_COUNTS, h); }
int CSMART1KFrame::get_Head_Velocity_Observer(uint8_t h) const { return head_Read(VELOCITY_OBSERVER, h); }
int CSMART1KFrame::get_Head_ACFF_Sine_1X(uint8_t h) const { return head_Read(ACFF_SINE_1X, h); }
int CSMART1KFrame::get_Head_ACFF_Cosine_1X(uint8_t h) const { return head_Read(ACFF_COSINE_1X, h); }
int CSMART1KFrame::get_Head_PZT_Calibration(uint8_t h) const { return head_Read(PZT_CALIBRATION, h); }
int CSMART1KFrame::get_Head_Sectors_Read(uint8_t h) const { return head_Read(SECTORS_READ, h); }
int CSMART1KFrame::get_Head_Sectors_Written(uint8_t h) const { return head_Read(SECTORS_WRITTEN, h); }
int CSMART1KFrame::get_Head_Read_Seeks(uint8_t h) const { return head_Read(READ_SEEKS, h); }
int CSMART1KFrame::get_Head_Sector_Writes_Converted(uint8_t h) const { return head_Read(SECTOR_WRITES_CONVERTED, h); }
int CSMART1KFrame::get_Head_Anticipatory_Seeks(uint8_t h) const { return head_Read(ANTICIPATORY_PER_HEAD, h); }

uint64_t CSMART1KFrame::get_Total_Sectors_Read() const { return head_Sum(SECTORS_READ); }
uint64_t CSMART1KFrame::get_Total_Sectors_Written() const { return head_Sum(SECTORS_WRITTEN); }
uint32_t CSMART1KFrame::get_Total_G_List_Entries() const { return static_cast<uint32_t>(head_Sum(G_LIST_SUM)); }
uint16_t CSMART1KFrame::get_Head_G_List_Word(uint8_t h) const
{
    return static_cast<uint16_t>(head_Read(G_LIST_SUM, h));
}
uint32_t CSMART1KFrame::get_Total_Write_Seeks() const { return static_cast<uint32_t>(head_Sum(WRITE_SEEKS)); }
uint32_t CSMART1KFrame::get_Total_Read_Seeks() const { return static_cast<uint32_t>(head_Sum(READ_SEEKS)); }
uint32_t CSMART1KFrame::get_Total_Anticipatory_Seeks() const
{
    return static_cast<uint32_t>(head_Sum(ANTICIPATORY_SUM));
}
uint32_t CSMART1KFrame::get_Total_Read_Recovered_Errors() const
{
    return static_cast<uint32_t>(head_Sum(READ_RECOVERED_SUM));
}
uint32_t CSMART1KFrame::get_Total_Unrecovered_Read_Errors() const
{
    return static_cast<uint32_t>(head_Sum(UNRECOVERED_SUM));
}
} // namespace tessaly_parser
