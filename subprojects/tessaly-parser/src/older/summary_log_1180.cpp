/*
 * Builds a flat summary record from a raw frame and answers queries about it. The constructor
 * hands the frame to decode, which fills m_record in steps: header values, the runs of the field
 * table, a short text, the head area and, for SATA, the attribute entries. Table fields end up in
 * host order, while the head blocks keep the frame's big-endian bytes, so the two are read in
 * different ways. decode also sets m_headCount, which limits the per-head getters and sums.
 */
#include "summary_log_1180.h"

#include <algorithm>
#include <cstring>

#include "sm2_frame_header.h"
#include "smart_attribute_data.h"

namespace tessaly_parser
{
namespace
{
// One run of fields: count fields of width bytes from rawOffset on, stored
// at recordOffset (bytes as they stand; wider values from big-endian into
// host order).
struct summaryField
{
    uint16_t recordOffset;
    uint16_t rawOffset;
    uint8_t width;
    uint8_t count;
};

// Up to offset 80 both offsets agree; later runs land elsewhere in the record than in the frame.
// {252, 526, 2, 7} takes raw bytes 526 to 539 to record bytes 252 to 265, and the next run starts
// at 266. Runs must not overlap in the record, since a later one would overwrite an earlier one.
constexpr summaryField SUMMARY_1180_FIELDS[] = {
    {21, 21, 1, 1},    {22, 22, 2, 1},    {32, 32, 4, 1},    {36, 36, 1, 4},    {40, 40, 2, 1},
    {42, 42, 1, 4},    {46, 46, 2, 1},    {48, 48, 1, 2},    {50, 50, 2, 3},    {56, 56, 1, 8},
    {64, 64, 2, 3},    {70, 70, 1, 2},    {72, 72, 2, 1},    {74, 74, 1, 2},    {76, 76, 2, 2},
    {80, 80, 4, 1},    {156, 150, 2, 3},  {190, 184, 2, 9},  {246, 240, 2, 3},  {252, 526, 2, 7},
    {266, 600, 2, 1},  {268, 772, 4, 1},  {272, 780, 2, 1},  {274, 828, 2, 1},  {276, 896, 8, 1},
    {284, 904, 8, 1},  {292, 912, 4, 8},  {324, 1136, 2, 3},
};

constexpr size_t HEADER_HEAD_COUNT = 19;
constexpr size_t TEXT_RECORD = 24;
// Filled by the first run of the table, so it is valid only after the field loop.
constexpr size_t INTERFACE_TYPE = 21;

// The decoded attribute entry as the record keeps it (40 bytes).
struct summaryAttributeEntry
{
    // With the usual alignment, id sits at 26, flags at 28 and raw at 32, which gives 40 bytes;
    // reordering members changes the record layout.
    char name[26];
    uint8_t id;
    uint16_t flags;
    uint8_t nominal;
    uint8_t worst;
    uint64_t raw;
};
static_assert(sizeof(summaryAttributeEntry) == SUMMARY_1180_ATTRIBUTE_ENTRY);
} // namespace

CSummeryLog1180::CSummeryLog1180() = default;

CSummeryLog1180::CSummeryLog1180(const uint8_t* frame, size_t frameLength)
{
    m_status = frame == nullptr ? 1 : decode(frameBytes(frame, frameLength));
}

int CSummeryLog1180::decode(frameBytes f)
{
    // The decoded header: serial characters, time stamp, version, save flag, head count.
    const CSMARTHeader header(f);
    smartFrameHeader h{};
    header.get_Header(h);
    std::memcpy(m_record.data(), h.serialNumber, 8);
    std::memcpy(m_record.data() + 8, &h.timeStamp, sizeof(h.timeStamp));
    std::memcpy(m_record.data() + 16, &h.frameVersion, sizeof(h.frameVersion));
    m_record[18] = h.smartSaveFlag;
    m_record[HEADER_HEAD_COUNT] = h.headCount;

    for (const summaryField& field : SUMMARY_1180_FIELDS)
    {
        for (size_t k = 0; k < field.count; ++k)
        {
            const size_t raw = field.rawOffset + k * field.width;
            uint8_t* to = m_record.data() + field.recordOffset + k * field.width;
            switch (field.width)
            {
            case 1: *to = f.u8(raw); break;
            case 2: { const uint16_t v = f.be16(raw); std::memcpy(to, &v, 2); break; }
            case 4: { const uint32_t v = f.be32(raw); std::memcpy(to, &v, 4); break; }
            // Taken for width 8. The wider values go through memcpy because a record offset need
            // not suit the type: 276 is no multiple of 8.
            default: { const uint64_t v = f.be64(raw); std::memcpy(to, &v, 8); break; }
            }
        }
    }
    const uint8_t* text = f.has(TEXT_RECORD, 4) ? f.data() + TEXT_RECORD : nullptr;
    if (text != nullptr)
    {
        // Writes five bytes, 24 to 28, so the closing zero stays clear of the run at 32.
        copy_Text_Of_Four(text, m_record.data() + TEXT_RECORD, false);
    }

    f.copy(SUMMARY_1180_HEADS_RAW, m_record.data() + SUMMARY_1180_HEADS_RECORD, SUMMARY_1180_HEAD_AREA_LENGTH);
    const size_t heldBytes = std::min(f.from(SUMMARY_1180_HEADS_RAW).size(), SUMMARY_1180_HEAD_AREA_LENGTH);
    // Only whole blocks count: a header count of 4 with two and a half blocks in the frame gives
    // 2.
    m_headCount = static_cast<uint8_t>(
        std::min<size_t>(m_record[HEADER_HEAD_COUNT], heldBytes / SUMMARY_1180_HEAD_BLOCK_LENGTH));

    if (m_record[INTERFACE_TYPE] == SM2_INTERFACE_SATA)
    {
        smartAttributeTable attributes{};
        decode_Attribute_Block(f.from(SUMMARY_1180_ATTRIBUTES_RAW), attributes);
        for (size_t entry = 0; entry < SUMMARY_1180_ATTRIBUTE_ENTRIES; ++entry)
        {
            const smartAttributeRecord& a = attributes[entry];
            summaryAttributeEntry decoded{};
            std::memcpy(decoded.name, a.name, sizeof(decoded.name));
            decoded.id = a.id;
            decoded.flags = a.flags;
            decoded.nominal = a.nominal;
            decoded.worst = a.worst;
            decoded.raw = a.raw;
            std::memcpy(m_record.data() + SUMMARY_1180_ATTRIBUTES_RECORD + entry * SUMMARY_1180_ATTRIBUTE_ENTRY,
                        &decoded, sizeof(decoded));
        }
    }
    return 0;
}

// Copies at most four characters, stops at a zero and pads with zeros to five bytes, so the
// destination needs room for five. The local buffer keeps the result right even if the two ranges
// overlap.
void CSummeryLog1180::copy_Text_Of_Four(const uint8_t* source, uint8_t* destination, bool swap) const
{
    if (source == nullptr || destination == nullptr)
    {
        return;
    }
    uint8_t text[5] = {};
    for (size_t i = 0; i < 4 && source[i] != 0; ++i)
    {
        text[i] = source[i];
    }
    if (swap)
    {
        // A pair is exchanged only when both characters exist: ABCD becomes BADC, ABC becomes BAC.
        for (size_t i = 0; i + 1 < 4 && text[i + 1] != 0; i += 2)
        {
            std::swap(text[i], text[i + 1]);
        }
    }
    std::memcpy(destination, text, sizeof(text));
}

void CSummeryLog1180::get_Summary_Text(char* destination) const
{
    if (destination != nullptr)
    {
        copy_Text_Of_Four(m_record.data() + TEXT_RECORD, reinterpret_cast<uint8_t*>(destination), false);
    }
}

// The view points into m_record, so it must not outlive this object. A head at or past m_headCount
// gets an empty view.
frameBytes CSummeryLog1180::head_Block(uint8_t head) const
{
    if (head >= m_headCount)
    {
        return {};
    }
    return frameBytes(m_record.data() + SUMMARY_1180_HEADS_RECORD + size_t{head} * SUMMARY_1180_HEAD_BLOCK_LENGTH,
                      SUMMARY_1180_HEAD_BLOCK_LENGTH);
}

// Width 2 reads words; any other width reads double words. The total wraps at 32 bits, and no
// heads give 0.
uint32_t CSummeryLog1180::sum(size_t offset, size_t width) const
{
    uint32_t total = 0;
    for (uint8_t h = 0; h < m_headCount; ++h)
    {
        total += width == 2 ? head_Block(h).be16(offset) : head_Block(h).be32(offset);
    }
    return total;
}

uint32_t CSummeryLog1180::sum_Word64_And_Dword268() const
{
    uint16_t word = 0;
    uint32_t dword = 0;
    std::memcpy(&word, m_record.data() + 64, sizeof(word));
    std::memcpy(&dword, m_record.data() + 268, sizeof(dword));
    return word + dword;
}

uint8_t CSummeryLog1180::get_Head_Byte(uint8_t head, size_t offset) const { return head_Block(head).u8(offset); }

uint16_t CSummeryLog1180::get_Head_Word(uint8_t head, size_t offset) const { return head_Block(head).be16(offset); }

uint32_t CSummeryLog1180::get_Head_Words_30_And_36(uint8_t head) const
{
    return uint32_t{head_Block(head).be16(30)} + head_Block(head).be16(36);
}
} // namespace tessaly_parser
