// The summary record as the JSON object "SM2 Summary RVW Data".
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "parser_json_items.h"
#include "sm2_summary.h"
#include "tessaly_json.h"

namespace tessaly_parser
{
namespace
{
// Multiplier applied to the stored RV means before they are printed; a stored 100 becomes
// 263.1579.
constexpr double RV_SCALE = 2.631579;

// Numbers become text here because the object holds string values only; narrower unsigned counters
// widen to 64 bits without loss.
std::string decimal(uint64_t value) { return std::to_string(value); }

// Gives one text for a flag word by testing the table from top to bottom and stopping at the first
// set bit. With 0x0082 the bit 0x0002 matches first, so the result is "Active Idle B/2" and the
// sweep bit 0x0080 goes unmentioned. A word such as 0x0020, with no listed bit, gives "Unknown".
const char* idle_State_Text(uint16_t flags)
{
    struct
    {
        uint16_t bit;
        const char* text;
    } constexpr STATES[] = {{0x0001, "Active Idle A 1"}, {0x0002, "Active Idle B/2"}, {0x0004, "Active Idle C/2"},
                            {0x0008, "Standy By 1/Z"},   {0x0010, "Standy By 2/Y"},
                            {0x0080, "Indicates Sweep Seek ran in current SMART frame"}};
    // Zero needs its own test, since no table bit could match it and it would end as "Unknown".
    if (flags == 0)
    {
        return "NO Active State";
    }
    for (const auto& state : STATES)
    {
        if (flags & state.bit)
        {
            return state.text;
        }
    }
    return "Unknown";
}
} // namespace

int CSM2SUMMARY::print_SM2_Summary(jsonTreeNode* parent) const
{
    // init_Summary_Data creates the record; the test comes before any node is made, so a failure
    // leaves parent unchanged.
    if (!m_pSummaryData)
    {
        return STATUS_FAILURE;
    }
    const sm2SummaryData& s = *m_pSummaryData;
    jsonTreeNode* object = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(object, "SM2 Summary RVW Data");
    // c_str() passes the text as a C string, so a value ends at its first zero byte.
    auto add = [object](const char* label, const std::string& text) {
        json_Node_Push_Back(object, json_Node_New_String(label, text.c_str()));
    };
    // The fixed character arrays may be full and lack a terminator, so strnlen stops at the array
    // size instead of running on into the next field.
    add("Serial Number", std::string(s.serialNumber, strnlen(s.serialNumber, sizeof(s.serialNumber))));
    add("Firmware Rev", std::string(s.firmwareRevision, strnlen(s.firmwareRevision, sizeof(s.firmwareRevision))));
    add("Interface Type", interface_Type_Name(s.interfaceType));
    add("Number of Power Cycles", decimal(s.powerCycles));
    add("Sector Size", decimal(s.sectorSize));
    add("Power on Hours", fixed_Decimals_Text(s.powerOnHours, 3));
    add("RV Control", decimal(s.rvControl));
    add("Last RV Absolute Mean Value", fixed_Decimals_Text(s.rvAbsoluteMeanLast * RV_SCALE, 5));
    add("RV Absolute Mean Value Minumum", fixed_Decimals_Text(s.rvAbsoluteMeanMin * RV_SCALE, 5));
    add("RV Absolute Mean Value Maximum", fixed_Decimals_Text(s.rvAbsoluteMeanMax * RV_SCALE, 5));
    add("MAX RV abs Mean", fixed_Decimals_Text(s.maxRVAbsoluteMean * RV_SCALE, 5));
    add("MAX RV abs Mean Minumum", fixed_Decimals_Text(s.maxRVAbsoluteMeanMin * RV_SCALE, 5));
    add("MAX RV abs Mean Maximum", fixed_Decimals_Text(s.maxRVAbsoluteMeanMax * RV_SCALE, 5));
    add("Last Motor Power", decimal(s.motorPowerLast));
    add("Motor Power Minimum", decimal(s.motorPowerMin));
    add("Motor Power Maximum", decimal(s.motorPowerMax));
    add("Idle Time in Seconds", decimal(s.idleTimeSeconds));
    add("Idle State", idle_State_Text(s.idleStateFlags));
    add("Last Temperature", tenths_Text(s.temperatureLast));
    add("Max Temperature", tenths_Text(s.temperatureMax));
    add("Min Temperature", tenths_Text(s.temperatureMin));
    add("Last 12 Volt", thousandths_Text(s.volts12Last));
    add("Max 12 Volt", thousandths_Text(s.volts12Max));
    add("Min 12 Volt", thousandths_Text(s.volts12Min));
    add("Last 5 Volt", thousandths_Text(s.volts5Last));
    add("Max 5 Volt", thousandths_Text(s.volts5Max));
    add("Min 5 Volt", thousandths_Text(s.volts5Min));
    add("Last Relative Humidity", tenths_Text(s.humidityLast));
    add("Relative Humidity Minimum", tenths_Text(s.humidityMin));
    add("Relative Humidity Maximum", tenths_Text(s.humidityMax));
    add("Last Relative Humidity Max", tenths_Text(s.humidityLastMax));
    add("Last Relative Humidity Min", tenths_Text(s.humidityLastMin));
    add("Total Number of Com Resets", decimal(s.comResets));
    add("Total Number of LBA's Read", decimal(s.lbasRead));
    add("Total Number of LBA's Written", decimal(s.lbasWritten));
    add("Total Number of Read Sectors Commands", decimal(s.readCommands));
    add("Total Number of Write Sectors Commands", decimal(s.writeCommands));
    add("Un Corrected Reads", decimal(s.uncorrectedReads));
    add("Un Recovered Writes", decimal(s.unrecoveredWrites));
    add("Total GList", decimal(s.totalGList));
    // The timeout entry is written for interface types 4 and 1 alone; for others the key is
    // absent, not zero, and consumers must allow for that.
    if (s.interfaceType == 4 || s.interfaceType == 1)
    {
        add("Total Timeouts", decimal(s.totalTimeouts));
    }
    // Linking comes last, so parent receives the object once its entries are complete.
    json_Node_Push_Back(parent, object);
    return STATUS_SUCCESS;
}
} // namespace tessaly_parser
