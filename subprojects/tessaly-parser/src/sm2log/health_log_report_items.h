// The item forms the health log's frame reports share.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "parser_json_items.h"
#include "smart_frame_record.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
// Appends items to one report node.
class reportItems
{
  public:
    explicit reportItems(jsonTreeNode* node) : m_node(node) {}

    void text(const char* label, const char* value) const
    {
        json_Node_Push_Back(m_node, json_Node_New_String(label, value));
    }
    void text(const char* label, const std::string& value) const { text(label, value.c_str()); }
    void integer(const char* label, int64_t value) const
    {
        json_Node_Push_Back(m_node, json_Node_New_Integer(label, value));
    }
    // A single-precision product, written as a number.
    void number(const char* label, float value) const
    {
        json_Node_Push_Back(m_node, json_Node_New_Float(label, static_cast<double>(value)));
    }
    void number(const char* label, double value) const { json_Node_Push_Back(m_node, json_Node_New_Float(label, value)); }
    void counter(const char* label, uint64_t value) const { add_Counter_JSON(m_node, label, value); }
    void decimal(const char* label, uint64_t value) const { text(label, std::to_string(value)); }

  private:
    jsonTreeNode* m_node;
};

inline std::string fixed_Text(double value, int decimals) { return fixed_Decimals_Text(value, decimals); }

// value / 1000, ".", value % 1000 in three digits.
inline std::string volts_Text(uint16_t millivolts) { return thousandths_Text(millivolts); }

// Interface types whose logs carry the SAS port counters and hard resets.
constexpr bool has_Port_Counters(uint8_t logInterface) { return logInterface == 1 || logInterface == 2 || logInterface == 4; }

constexpr const char* PORT_COUNTER_LABELS[8] = {"Disparity Port A",     "Disparity Port B", "Invalid Dword Port A",
                                                "Invalid Dword Port B", "LossSync Port A",  "LossSync Port B",
                                                "Data Layer Port A",    "Data Layer Port B"};
constexpr const char* IDLE_BIN_LABELS[8] = {"Idle Bins 2ms",   "Idle Bins 4ms",   "Idle Bins 10ms", "Idle Bins 100ms",
                                            "Idle Bins 250ms", "Idle Bins 500ms", "Idle Bins 2sec", "Idle Bins 10sec"};
constexpr const char* ONE_BIT_ERROR_LABELS[5] = {"Controller 1 bit error", "Alternate Controller 1 bit error",
                                                 "Servo 1 bit error", "Controller DRAM 1 bit error", "IOECC"};

// MSConfig to the SATA-device-fault byte (iface names the last item).
void print_Drive_Error_Items(const reportItems& items, const smartBaseFrameRecord& b, uint8_t iface);
// The idle block: "Idle Time" (when asked) to "12V Ripple Recovery Count".
void print_Idle_Items(const reportItems& items, const smartBaseFrameRecord& b, bool withIdleTime);
// "Fly Height Clearance at ID" to "Fly Height Low Clearance at OD".
void print_Fly_Height_Items(const reportItems& items, const smartFrameHeadRecord& hr);
} // namespace tessaly_parser
