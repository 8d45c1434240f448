// JSON output of the SMART attribute and threshold records.
#include <cinttypes>
#include <cstdio>

#include "smart_attribute_data.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
namespace
{
constexpr uint8_t AIRFLOW_TEMPERATURE_ID = 190;
constexpr uint8_t LOAD_UNLOAD_ID = 193;

void add_String(jsonTreeNode* node, const char* name, const char* text)
{
    json_Node_Push_Back(node, json_Node_New_String(name, text));
}
} // namespace

// Writes the pairs whose id and threshold are both nonzero. A listed name is not needed here,
// unlike for the attributes, and the object is added to node even when it stays empty.
void CTresholdData::print_Thresholds_JSON(jsonTreeNode* node) const
{
    jsonTreeNode* object = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(object, "SMART Thresholds");
    for (size_t k = 0; k < SMART_ATTRIBUTE_COUNT; ++k)
    {
        if (pair_Id(k) != 0 && pair_Threshold(k) != 0)
        {
            char name[40];
            std::snprintf(name, sizeof(name), "Attribute %u threshold", static_cast<unsigned>(pair_Id(k)));
            json_Node_Push_Back(object, json_Node_New_Integer(name, pair_Threshold(k)));
        }
    }
    json_Node_Push_Back(node, object);
}

// The temperature went past its threshold when the worst normalised value
// fell to the threshold or below (a threshold of 0 never trips).
bool CAttributeData::is_Temperature_Exceeded(uint8_t position) const
{
    // Another id, a position past the table or missing threshold data counts as not exceeded.
    if (position >= SMART_ATTRIBUTE_COUNT || !m_pThresholdData ||
        m_attributes[position].id != AIRFLOW_TEMPERATURE_ID)
    {
        return false;
    }
    uint8_t threshold = threshold_Of_Record(position);
    // With a threshold of 45, a worst value of 45 or 40 gives true and 46 gives false.
    return threshold != 0 && m_attributes[position].worst <= threshold;
}

// The position is used as an index without a test here, so callers must keep it below
// SMART_ATTRIBUTE_COUNT, as both callers below do.
void CAttributeData::add_Attribute_JSON(jsonTreeNode* node, uint8_t position) const
{
    const smartAttributeRecord& r = m_attributes[position];
    char text[40];
    jsonTreeNode* object = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(object, attribute_Id_Text(r.id).c_str());
    add_String(object, "SMART Attribute Name", r.name);
    std::snprintf(text, sizeof(text), "0x%02X", static_cast<unsigned>(r.nominal));
    add_String(object, "Norm", text);
    std::snprintf(text, sizeof(text), "0x%02X", static_cast<unsigned>(r.worst));
    add_String(object, "Worst", text);
    // Fourteen hexadecimal digits show the seven raw bytes in full.
    std::snprintf(text, sizeof(text), "0x%014" PRIX64, r.raw);
    add_String(object, "RAW", text);
    if (r.id == AIRFLOW_TEMPERATURE_ID)
    {
        json_Node_Push_Back(object, json_Node_New_Bool("Temperature Exceeded", is_Temperature_Exceeded(position)));
    }
    // This count is also given in decimal, so a raw 1F4h appears as "500" beside the hexadecimal
    // text.
    if (r.id == LOAD_UNLOAD_ID)
    {
        std::snprintf(text, sizeof(text), "%" PRIu64, r.raw);
        add_String(object, "Count", text);
    }
    json_Node_Push_Back(node, object);
}

int CAttributeData::print_All_Attributes_JSON(jsonTreeNode* node) const
{
    jsonTreeNode* object = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(object, "SMART ATTRIBUTES");
    for (uint8_t k = 0; k < SMART_ATTRIBUTE_COUNT; ++k)
    {
        if (m_attributes[k].id != 0 && is_Listed_Attribute(m_attributes[k].id))
        {
            add_Attribute_JSON(object, k);
        }
    }
    json_Node_Push_Back(node, object);
    return STATUS_SUCCESS;
}

int CAttributeData::print_Attribute_JSON(jsonTreeNode* node, uint8_t position) const
{
    // An unused or unlisted position adds nothing and still returns success. The attribute goes
    // straight into node, without the "SMART ATTRIBUTES" object that the full listing wraps round
    // its entries.
    if (position < SMART_ATTRIBUTE_COUNT && m_attributes[position].id != 0 &&
        is_Listed_Attribute(m_attributes[position].id))
    {
        add_Attribute_JSON(node, position);
    }
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
