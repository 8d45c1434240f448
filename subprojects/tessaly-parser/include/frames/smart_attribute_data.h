// ATA SMART attribute and threshold records as the SM2 log carries them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "op_status.h"
#include "sm2_frame_bytes.h"

typedef struct jsonTreeNode jsonTreeNode;

namespace tessaly_parser
{
constexpr size_t SMART_ATTRIBUTE_COUNT = 30;
constexpr size_t SMART_ATTRIBUTE_ENTRY_LENGTH = 12;
// The 30 entries of a SMART data or threshold sector (bytes 2-361).
constexpr size_t SMART_ATTRIBUTE_BLOCK_LENGTH = SMART_ATTRIBUTE_COUNT * SMART_ATTRIBUTE_ENTRY_LENGTH;

// One decoded ATA SMART attribute.
struct smartAttributeRecord
{
    char name[26]; // display name: a listed name blank-padded to 25 characters, or "unknown"
    uint8_t id;
    uint16_t flags;
    bool preFail; // bit 0 of flags
    uint8_t nominal;
    uint8_t worst;
    uint64_t raw; // 56-bit little-endian raw value; for id 190 only its first two bytes
};

// True for the 35 attribute ids with a display name.
bool is_Listed_Attribute(uint8_t id);
// The id right-aligned in three characters: the name of its JSON object.
std::string attribute_Id_Text(uint8_t id);
// Display name of an id: the listed name padded to 25 characters, or "unknown".
std::string attribute_Display_Name(uint8_t id);
// Decodes one 12-byte attribute entry.
smartAttributeRecord decode_Attribute_Entry(frameBytes entry);

using smartAttributeTable = std::array<smartAttributeRecord, SMART_ATTRIBUTE_COUNT>;

// Decodes the 30 attribute entries at the start of the view into records
// (all 30 of them); entries the view does not hold stay empty.
void decode_Attribute_Block(frameBytes entries, smartAttributeTable& records);

// The 30 (id, threshold) pairs of a SMART threshold sector.
class CTresholdData
{
  public:
    CTresholdData();
    virtual ~CTresholdData() = default;
    CTresholdData(const CTresholdData&) = delete;
    CTresholdData& operator=(const CTresholdData&) = delete;

    // Fills the pairs from a threshold sector (from its byte 0); entries the
    // view does not hold stay zero. 0, or INVALID LENGTH for a short sector.
    int parse_Thresholds(frameBytes sector);
    // Threshold value of the first pair that names this id; 0 when none does.
    uint8_t threshold_For(uint8_t id) const;
    uint8_t pair_Id(size_t k) const { return m_pPairs[k][0]; }
    uint8_t pair_Threshold(size_t k) const { return m_pPairs[k][1]; }
    // Appends "SMART Thresholds" to the node.
    void print_Thresholds_JSON(jsonTreeNode* node) const;

  private:
    uint8_t m_pairs[SMART_ATTRIBUTE_COUNT][2];
    uint8_t (*m_pPairs)[2];
};

class CAttributeData
{
  public:
    CAttributeData();
    // Loads a file that holds a SMART data sector and decodes its attributes
    // (no thresholds). Status: the load's, 1 for no bytes, TRUNCATED FILE
    // for a file too short for the 30 entries, else 0.
    explicit CAttributeData(const std::string& fileName);
    virtual ~CAttributeData();
    CAttributeData(const CAttributeData&) = delete;
    CAttributeData& operator=(const CAttributeData&) = delete;

    // Decodes the 30 consecutive 12-byte entries at the start of the view.
    // Entries the view does not wholly hold stay empty; returns 0, or
    // INVALID LENGTH when the view holds fewer than 360 bytes.
    virtual int parse_Attributes(frameBytes entries);
    // Thresholds from the sector, then the attributes.
    virtual int parse_Thresholds_And_Attributes(frameBytes entries, frameBytes thresholdSector);
    // Decodes both, then prints the text listing on standard output.
    virtual int print_Attributes(frameBytes entries, frameBytes thresholdSector);
    // Copies record position (0-29; an empty record for any other position).
    virtual int get_Attribute(smartAttributeRecord& record, uint8_t position) const;

    // The first record with the id and the threshold that the threshold
    // sector gives for that id (0 when none, or without thresholds).
    bool find_Attribute(smartAttributeRecord& record, uint8_t& threshold, uint8_t id) const;
    // Threshold paired with record k: the threshold entry of the same id.
    uint8_t threshold_Of_Record(size_t k) const;

    // Appends "SMART ATTRIBUTES" with one object per listed attribute; 0.
    virtual int print_All_Attributes_JSON(jsonTreeNode* node) const;
    // Appends the object of record position when its id is listed; 0.
    virtual int print_Attribute_JSON(jsonTreeNode* node, uint8_t position) const;
    void add_Attribute_JSON(jsonTreeNode* node, uint8_t position) const;
    // Record position is the airflow temperature (190) and its worst value
    // fell to its threshold or below.
    bool is_Temperature_Exceeded(uint8_t position) const;

    int get_Status() const { return m_status; }
    const std::string& get_Name() const { return m_name; }

  protected:
    std::unique_ptr<CTresholdData> m_pThresholdData;
    std::string m_name;
    uint64_t m_dataSize = 0;
    std::unique_ptr<uint8_t[]> m_pData;
    int m_status;
    smartAttributeTable m_attributes{};
};
} // namespace tessaly_parser
