/*
 * Turns raw SMART attribute and threshold sectors into records and prints them as a text table.
 * decode_Attribute_Block splits a block into fixed-length entries and decode_Attribute_Entry fills
 * a record from each, with the display name taken from tables built at compile time. CTresholdData
 * holds pairs of id and threshold, which CAttributeData joins to its records by id, not by
 * position. Parsing must come before the lookups, which read only the stored tables.
 */
#include "smart_attribute_data.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "parser_log.h"

namespace tessaly_parser
{
namespace
{
struct listedAttribute
{
    uint8_t id;
    std::string_view name;
};

// Only ids in this list are printed, as unlisted ones are skipped. Names may have at most 25
// characters, because longer ones are cut at DISPLAY_NAME_WIDTH; "Uncorrectable Cnt offline" uses
// all 25. The order is free, since lookups go through LISTED_BY_ID.
constexpr listedAttribute LISTED_ATTRIBUTES[] = {
    {1, "Raw Error Rate"},
    {3, "Spin Up Time"},
    {4, "Start / Stop Count"},
    {5, "Retired Sector Count"},
    {7, "Seek Error Rate"},
    {9, "POH"},
    {10, "Spin Retry count"},
    {12, "Drive Power Cycle Count"},
    {18, "Read Error Rate Self-Test"},
    {174, "Unexpected Power Loss"},
    {180, "IOEDC Errors"},
    {183, "PHY Counter events"},
    {184, "Reported IOEDC errors"},
    {187, "Reported Uncorrectables"},
    {188, "Command Timeout Count"},
    {189, "High Fly Writes"},
    {190, "Airflow Temp"},
    {191, "Shock Counter"},
    {192, "Emergency Retract Count"},
    {193, "Load / Unload Count"},
    {194, "Temperature"},
    {195, "ECC On The Fly Count"},
    {196, "Reallocation counts"},
    {197, "Pending-Sparing count"},
    {198, "Uncorrectable Cnt offline"},
    {199, "UDMA CRC Error Count"},
    {200, "Pressure Measurement"},
    {202, "User Area Offline Scan"},
    {230, "Life Curve Status"},
    {231, "SSD Life Left"},
    {235, "Supercap Life Left"},
    {240, "Head Flight Hours"},
    {241, "Lifetime Writes from Host"},
    {242, "Lifetime Reads from Host"},
    {254, "Free Fall Events"},
};

constexpr size_t DISPLAY_NAME_WIDTH = 25;
constexpr uint8_t AIRFLOW_TEMPERATURE_ID = 190;
constexpr uint64_t RAW_VALUE_MASK = 0x00FFFFFFFFFFFFFFULL;
constexpr std::string_view UNKNOWN_NAME = "unknown";

// The listed attribute of every id (null for ids that are not listed).
constexpr std::array<const listedAttribute*, 256> LISTED_BY_ID = [] {
    std::array<const listedAttribute*, 256> byId{};
    for (const listedAttribute& a : LISTED_ATTRIBUTES)
    {
        byId[a.id] = &a;
    }
    return byId;
}();

const listedAttribute* find_Listed(uint8_t id) { return LISTED_BY_ID[id]; }

// The name field of every id: the listed name padded to 25 characters, or
// "unknown"; zeros after.
using nameField = std::array<char, sizeof(smartAttributeRecord::name)>;
constexpr std::array<nameField, 256> NAME_FIELDS = [] {
    std::array<nameField, 256> fields{};
    for (size_t id = 0; id < fields.size(); ++id)
    {
        const listedAttribute* listed = LISTED_BY_ID[id];
        const std::string_view name = listed != nullptr ? listed->name : UNKNOWN_NAME;
        const size_t width = listed != nullptr ? DISPLAY_NAME_WIDTH : name.size();
        for (size_t i = 0; i < width; ++i)
        {
            fields[id][i] = i < name.size() ? name[i] : ' ';
        }
    }
    return fields;
}();

void copy_Display_Name(uint8_t id, char (&name)[26]) { std::memcpy(name, NAME_FIELDS[id].data(), sizeof(name)); }
} // namespace

bool is_Listed_Attribute(uint8_t id) { return find_Listed(id) != nullptr; }

std::string attribute_Id_Text(uint8_t id)
{
    // Leading zeros become spaces: 5 gives two spaces and "5", while 105 gives "105", because the
    // tens place is tested against the whole id, not against its digit.
    const char text[3] = {id >= 100 ? static_cast<char>('0' + id / 100) : ' ',
                          id >= 10 ? static_cast<char>('0' + id / 10 % 10) : ' ', static_cast<char>('0' + id % 10)};
    return std::string(text, sizeof(text));
}

std::string attribute_Display_Name(uint8_t id)
{
    const listedAttribute* listed = find_Listed(id);
    if (listed == nullptr)
    {
        return std::string(UNKNOWN_NAME);
    }
    std::string name(listed->name);
    name.resize(DISPLAY_NAME_WIDTH, ' ');
    return name;
}

// Entry bytes are id at 0, flags at 1-2, nominal at 3, worst at 4 and raw from 5. An unused entry
// with id 0 is decoded like the others and named "unknown", so callers have to test the id.
smartAttributeRecord decode_Attribute_Entry(frameBytes entry)
{
    smartAttributeRecord r{};
    r.id = entry.u8(0);
    r.flags = entry.le16(1);
    r.preFail = (r.flags & 0x0001U) != 0;
    r.nominal = entry.u8(3);
    r.worst = entry.u8(4);
    if (r.id == AIRFLOW_TEMPERATURE_ID)
    {
        // For this id only the two low raw bytes are taken; the bytes above them are left out of
        // the value.
        r.raw = entry.le16(5);
    }
    else if (entry.has(5, sizeof(uint64_t)))
    {
        // The 64-bit read reaches byte 12, one past the raw field, so the mask drops that eighth
        // byte, which belongs to the next entry.
        r.raw = entry.le64(5) & RAW_VALUE_MASK; // the 7 bytes at 5
    }
    else
    {
        // The last entry of a block may have no byte 12, so the value is built from byte 11 down
        // to byte 5; bytes 34h 12h followed by zeros give 1234h. Counting i from 7 to 1 keeps the
        // unsigned index from wrapping.
        for (size_t i = 7; i > 0; --i)
        {
            r.raw = (r.raw << 8) | entry.u8(5 + i - 1);
        }
    }
    copy_Display_Name(r.id, r.name);
    return r;
}

void decode_Attribute_Block(frameBytes entries, smartAttributeTable& records)
{
    for (size_t k = 0; k < SMART_ATTRIBUTE_COUNT; ++k)
    {
        const size_t at = k * SMART_ATTRIBUTE_ENTRY_LENGTH;
        // entries.from(at) hands over the rest of the block, not just one entry, which gives the
        // 64-bit read its extra byte. Entries that do not fit whole are reset, so values of an
        // earlier decode do not survive.
        records[k] = entries.has(at, SMART_ATTRIBUTE_ENTRY_LENGTH) ? decode_Attribute_Entry(entries.from(at))
                                                                    : smartAttributeRecord{};
    }
}

CTresholdData::CTresholdData() : m_pairs{}, m_pPairs(m_pairs) {}

int CTresholdData::parse_Thresholds(frameBytes sector)
{
    for (size_t k = 0; k < SMART_ATTRIBUTE_COUNT; ++k)
    {
        size_t at = 2 + k * SMART_ATTRIBUTE_ENTRY_LENGTH;
        m_pPairs[k][0] = sector.u8(at);
        m_pPairs[k][1] = sector.u8(at + 1);
    }
    // The length is judged after the pairs are overwritten, so on a failure status the earlier
    // thresholds are gone.
    return sector.has(2, SMART_ATTRIBUTE_BLOCK_LENGTH) ? STATUS_SUCCESS : STATUS_INVALID_LENGTH;
}

uint8_t CTresholdData::threshold_For(uint8_t id) const
{
    for (size_t k = 0; k < SMART_ATTRIBUTE_COUNT; ++k)
    {
        // Id 0 marks an unused slot and must not match. The first match wins, and a result of 0
        // means either no entry or a stored 0.
        if (m_pPairs[k][0] == id && id != 0)
        {
            return m_pPairs[k][1];
        }
    }
    return 0;
}

CAttributeData::CAttributeData()
    : m_pThresholdData(std::make_unique<CTresholdData>()), m_name("Attribute"), m_status(STATUS_IN_PROGRESS)
{
}

CAttributeData::CAttributeData(const std::string& fileName) : m_name("Attribute"), m_status(STATUS_IN_PROGRESS)
{
    CLog log(fileName);
    if (log.get_Log_Status() != STATUS_SUCCESS)
    {
        m_status = log.get_Log_Status();
        return;
    }
    if (log.get_Log_Data() == nullptr || log.get_Log_Size() == 0)
    {
        m_status = STATUS_FAILURE;
        return;
    }
    // The file is a SMART data sector: its attributes are bytes 2-361.
    if (log.get_Log_Size() < 2 + SMART_ATTRIBUTE_BLOCK_LENGTH)
    {
        m_status = STATUS_TRUNCATED_FILE;
        return;
    }
    m_dataSize = log.get_Log_Size();
    // The nothrow form returns null on failure, which becomes a status instead of an exception.
    m_pData.reset(new (std::nothrow) uint8_t[m_dataSize]);
    if (!m_pData)
    {
        m_status = STATUS_MEMORY_FAILURE;
        return;
    }
    std::memcpy(m_pData.get(), log.get_Log_Data(), m_dataSize);
    parse_Attributes(frameBytes(m_pData.get(), m_dataSize).from(2));
    m_status = STATUS_SUCCESS;
}

CAttributeData::~CAttributeData() = default;

int CAttributeData::parse_Attributes(frameBytes entries)
{
    decode_Attribute_Block(entries, m_attributes);
    return entries.has(0, SMART_ATTRIBUTE_BLOCK_LENGTH) ? STATUS_SUCCESS : STATUS_INVALID_LENGTH;
}

int CAttributeData::parse_Thresholds_And_Attributes(frameBytes entries, frameBytes thresholdSector)
{
    int thresholds = STATUS_SUCCESS;
    if (m_pThresholdData)
    {
        thresholds = m_pThresholdData->parse_Thresholds(thresholdSector);
    }
    int attributes = parse_Attributes(entries);
    // Both parts are parsed even if one fails; an attribute error takes precedence over a
    // threshold error in the result.
    return attributes != STATUS_SUCCESS ? attributes : thresholds;
}

int CAttributeData::print_Attributes(frameBytes entries, frameBytes thresholdSector)
{
    int status = parse_Thresholds_And_Attributes(entries, thresholdSector);
    std::printf("\nSMART Attributes: ");
    std::printf("SMART Attribute name:  %s%s%s%s%s \n", "Attr Number:  ", "Norm:  ", "Threshold:  ", "Worst:  ",
                "RAW: ");
    for (size_t k = 0; k < SMART_ATTRIBUTE_COUNT; ++k)
    {
        const smartAttributeRecord& r = m_attributes[k];
        if (r.id == 0 || !is_Listed_Attribute(r.id))
        {
            continue;
        }
        std::printf("%s  %3u 0x%02x  0x%02x  0x%02x  0x%014" PRIx64 " \n", r.name, static_cast<unsigned>(r.id),
                    static_cast<unsigned>(r.nominal), static_cast<unsigned>(threshold_Of_Record(k)),
                    static_cast<unsigned>(r.worst), r.raw);
    }
    return status;
}

int CAttributeData::get_Attribute(smartAttributeRecord& record, uint8_t position) const
{
    // A position past the table yields an empty record and still success, so the caller recognises
    // it by id 0.
    record = position < SMART_ATTRIBUTE_COUNT ? m_attributes[position] : smartAttributeRecord{};
    return STATUS_SUCCESS;
}

// A threshold belongs to the attribute of the same id: drives need not list
// thresholds in the order of their attributes.
uint8_t CAttributeData::threshold_Of_Record(size_t k) const
{
    if (!m_pThresholdData || k >= SMART_ATTRIBUTE_COUNT)
    {
        return 0;
    }
    return m_pThresholdData->threshold_For(m_attributes[k].id);
}

bool CAttributeData::find_Attribute(smartAttributeRecord& record, uint8_t& threshold, uint8_t id) const
{
    for (size_t k = 0; k < SMART_ATTRIBUTE_COUNT; ++k)
    {
        // When nothing matches, record and threshold keep the caller's values. An id of 0 would
        // match the first unused slot.
        if (m_attributes[k].id == id)
        {
            record = m_attributes[k];
            threshold = threshold_Of_Record(k);
            return true;
        }
    }
    return false;
}
} // namespace tessaly_parser
