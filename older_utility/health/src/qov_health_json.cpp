// The SM2 health JSON tree: the log's parameters, the tester identification,
// the judged "Qov Parameters" and the frame nodes the frame CSV reads. Its
// readers look nodes up by name and read the children of "Qov Parameters"
// and of each frame by position, so names, order and formats are fixed.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qov_health.h"
#include "parser_json_items.h"
#include "qov_health_internal.h"
#include "sm2_log.h"
#include "sm2_older_log.h"
#include "tessaly_json.h"
#include "frame_counters.h"
#include "raw_readings.h"

#include <optional>

using tessaly_parser::CHealthLog;
using tessaly_parser::COlderAtaSm2Log;
using tessaly_parser::CSm2Log;
using tessaly_parser::counterReading;
using tessaly_parser::frameCounter;
using tessaly_parser::smartAttributeRecord;

namespace
{
constexpr uint8_t SM2_ATA_INTERFACE = 8;
constexpr float FRAME_WINDOW_HOURS = 24.0F;
constexpr float WHOLE_LOG_WINDOW_HOURS = 65535.0F;
constexpr uint32_t FRAME_END_INDEX = 24;
constexpr uint32_t TEMPERATURE_FRAMES = 12;

void add_Text(jsonTreeNode* parent, const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
void add_Text(jsonTreeNode* parent, const char* name, const char* format, ...)
{
    char text[128] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    json_Node_Push_Back(parent, json_Node_New_String(name, text));
}

jsonTreeNode* new_Object(const char* name)
{
    jsonTreeNode* node = json_Node_New(JSON_TYPE_OBJECT);
    json_Node_Set_Name(node, name);
    return node;
}

// "Firmware Revision" from the 8-character identification text: its first
// two characters, characters 3-4 as a decimal number and characters 5-8 as
// the bytes of a big-endian number. Missing characters count as NUL.
void add_Log_Parameters_JSON(jsonTreeNode* root, const std::string& serial, uint32_t frames,
                             const std::string& identification)
{
    char id[9] = {};
    std::memcpy(id, identification.data(), std::min<size_t>(identification.size(), 8));
    jsonTreeNode* parameters = new_Object("Log Parameters");
    json_Node_Push_Back(parameters, json_Node_New_String("Serial Number", serial.c_str()));
    add_Text(parameters, "Frame Count", "%d", static_cast<int>(frames & 0xFFFFU));
    const char prefix[3] = {id[0], id[1], '\0'};
    const char digits[3] = {id[2], id[3], '\0'};
    const uint32_t word = static_cast<uint32_t>(static_cast<uint8_t>(id[4])) << 24 |
                          static_cast<uint32_t>(static_cast<uint8_t>(id[5])) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(id[6])) << 8 | static_cast<uint8_t>(id[7]);
    add_Text(parameters, "Firmware Revision", "%2s%02d%08x", prefix, static_cast<int>(std::strtol(digits, nullptr, 10)),
             word);
    json_Node_Push_Back(root, parameters);
}

void add_Pair(jsonTreeNode* node, const char* first, const char* second, bool found, int32_t a, int32_t b)
{
    if (found)
    {
        add_Text(node, first, "%d", a);
        add_Text(node, second, "%d", b);
    }
}

void add_Health_Parameters_JSON(const COlderAtaSm2Log& log, jsonTreeNode* root, uint32_t rateFrames)
{
    jsonTreeNode* qov = new_Object("Qov Parameters");
    smartAttributeRecord record{};
    uint8_t threshold = 0;
    const tessaly_parser::CAttributeData* attributes = log.get_Attribute_Data();
    // The SMART block's count by the counter table, given as a signed 32-bit
    // number; a raw value that holds no count is left out.
    const auto addCount = [&](const char* name, frameCounter counter) {
        if (const counterReading count = tessaly_parser::attribute_Counter(record.raw, counter); count.held)
        {
            add_Text(qov, name, "%d", tessaly_parser::older_Signed_32(static_cast<int64_t>(count.count)));
        }
    };
    const auto find = [&](frameCounter counter) {
        return attributes != nullptr &&
               attributes->find_Attribute(record, threshold, tessaly_parser::frame_Counter_Row(counter).attributeId);
    };
    if (find(tessaly_parser::COUNTER_RETIRED_SECTORS))
    {
        add_Text(qov, "Retired Sectors Nom", "%d", record.nominal);
        add_Text(qov, "Retired Sectors Thres", "%d", threshold);
        addCount("Retired Sectors Raw", tessaly_parser::COUNTER_RETIRED_SECTORS);
    }
    if (find(tessaly_parser::COUNTER_PENDING_SECTORS))
    {
        addCount("Pending Spare Raw", tessaly_parser::COUNTER_PENDING_SECTORS);
    }
    int32_t a = 0;
    int32_t b = 0;
    bool found = log.get_IOEDC_Counts(a, rateFrames, b);
    add_Pair(qov, "IOEDC", "Latest IOEDC", found, a, b);
    found = log.get_Retired_Sector_Counts(a, rateFrames, b);
    add_Pair(qov, "Retired Sectors", "Latest Retired Sectors", found, a, b);
    found = log.get_Pending_Spare_Counts(a, rateFrames, b);
    add_Pair(qov, "Pending Spare", "Latest Pending Spare", found, a, b);
    if (double percentage = 0.0; log.get_MRR_Change_Percentage(percentage, rateFrames))
    {
        add_Text(qov, "MRR Change Percentage", "%0.02f", percentage);
    }
    if (log.get_Average_Max_Temperature(a, TEMPERATURE_FRAMES))
    {
        add_Text(qov, "Avg MaxTemperature", "%d", a);
    }
    if (log.get_Latest_Max_Temperature(a))
    {
        add_Text(qov, "Latest MaxTemperature", "%d", a);
    }
    found = log.get_Write_Fault_Counts(a, TEMPERATURE_FRAMES, b);
    add_Pair(qov, "Write Faults", "Latest Write Faults", found, a, b);
    found = log.get_Shock_Counts(a, TEMPERATURE_FRAMES, b);
    add_Pair(qov, "Shock Count", "Latest Shock Count", found, a, b);
    found = log.get_CRC_Error_Counts(a, TEMPERATURE_FRAMES, b);
    add_Pair(qov, "CRC Error", "Latest CRC Error", found, a, b);
    found = log.get_Host_Reset_Counts(a, TEMPERATURE_FRAMES, b);
    add_Pair(qov, "Host Reset", "Latest Host Reset", found, a, b);
    json_Node_Push_Back(root, qov);
}

// A value the frame does not hold: an empty text in its place, so that the
// children after it keep their positions.
void add_Not_Held(jsonTreeNode* frame, const char* name) { json_Node_Push_Back(frame, json_Node_New_String(name, "")); }

// A temperature in signed tenths of a degree, as degrees with one decimal:
// FFCEh is "-5.0", FFFFh "-0.1".
void add_Tenths(jsonTreeNode* frame, const char* name, bool held, int16_t tenths)
{
    if (!held)
    {
        add_Not_Held(frame, name);
        return;
    }
    add_Text(frame, name, "%s", tessaly_parser::signed_Tenths_Text(tenths).c_str());
}

// Millivolts as volts with three decimals.
void add_Volts(jsonTreeNode* frame, const char* name, bool held, uint16_t millivolts)
{
    if (!held)
    {
        add_Not_Held(frame, name);
        return;
    }
    add_Text(frame, name, "%u.%03u", millivolts / 1000U, millivolts % 1000U);
}

void add_Count(jsonTreeNode* frame, const char* name, bool held, uint32_t count)
{
    if (!held)
    {
        add_Not_Held(frame, name);
        return;
    }
    add_Text(frame, name, "%u", count);
}

std::string trimmed_Name(const smartAttributeRecord& record)
{
    std::string name(record.name, strnlen(record.name, sizeof(record.name)));
    while (!name.empty() && name.back() == ' ')
    {
        name.pop_back();
    }
    return name;
}

// A frame's count by the counter table; an empty text when it holds none.
void add_Counter(jsonTreeNode* frame, const char* name, counterReading reading)
{
    add_Count(frame, name, reading.held, static_cast<uint32_t>(reading.count));
}

// The counter of an attribute the frame items read (the count in the raw
// value's first bytes); none for another id.
std::optional<frameCounter> item_Counter(uint8_t id)
{
    for (const tessaly_parser::frameCounterRow& row : tessaly_parser::frame_Counter_Rows())
    {
        if (row.place == tessaly_parser::counterPlace::ataAttribute && row.attributeId == id && row.firstByte == 0)
        {
            return row.counter;
        }
    }
    return std::nullopt;
}

// The increase of an attribute's running total at a sorted frame: its count
// less that of the nearest older frame that holds one (0 when that is more,
// and 0 when no older frame holds one); frames without a count between them
// are stepped over. None when the frame itself holds no count.
std::optional<uint32_t> increase_Over_Older(const CHealthLog& log, uint32_t frame, uint8_t id)
{
    const std::optional<frameCounter> counter = item_Counter(id);
    const counterReading now = counter ? log.counter_At(frame, *counter) : counterReading{};
    if (!now.held)
    {
        return std::nullopt;
    }
    const counterReading older = log.counter_From(frame + 1, *counter);
    const counterReading pair[] = {now, older};
    return static_cast<uint32_t>(tessaly_parser::running_Total_Deltas(pair).front().count);
}

// An attribute's increase; an empty text when it is unknown.
void add_Increase(jsonTreeNode* frame, const char* name, std::optional<uint32_t> increase)
{
    add_Count(frame, name, increase.has_value(), increase.value_or(0));
}

void add_Frame_Definition_JSON(const CHealthLog& log, jsonTreeNode* frame, uint32_t index)
{
    add_Text(frame, "Frame Definition", "%u", log.get_SMART_Save_Flag_At(index));
    add_Text(frame, "Idle Time", "%u", log.get_Idle_Time_At(index));
    int16_t tenths = 0;
    log.get_Frame_Field_19_At(tenths, index);
    add_Tenths(frame, "Maximum Temperature", log.frame_Holds_At(index, tessaly_parser::FRAME_FIELD_MAXIMUM_TEMPERATURE),
               tenths);
    // The heads' write faults, summed in 16 bits.
    const counterReading writeFaults = log.counter_At(index, tessaly_parser::COUNTER_HEAD_WRITE_FAULTS);
    add_Count(frame, "Vibrations", writeFaults.held, static_cast<uint16_t>(writeFaults.count));
}

// The frame's attribute values; its power-on hours (attribute 9) when the
// frame holds a reading of them. A raw value of all ones is no reading: its
// item is an empty text, as a value the frame does not hold (the items after
// it keep their positions), and hours of all ones place the frame nowhere.
std::optional<float> add_Frame_Attribute_Values_JSON(const CHealthLog& log, jsonTreeNode* frame, uint32_t index)
{
    std::optional<float> hours;
    for (size_t position = 0; position < tessaly_parser::SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord record = log.get_SMART_Attribute_Record_At(index, position);
        const std::string name = trimmed_Name(record);
        uint64_t value = 0;
        switch (record.id)
        {
        case 9:
        {
            if (!smart_Raw_Reading(record.raw, 0, 4, &value))
            {
                add_Not_Held(frame, name.c_str());
                break;
            }
            const float whole = static_cast<float>(value);
            // Milliseconds of all ones add none.
            const float part = smart_Raw_Reading(record.raw, 4, 3, &value)
                                   ? std::round(static_cast<float>(value) / 3600000.0F * 100.0F) / 100.0F
                                   : 0.0F;
            hours = whole + part;
            add_Text(frame, name.c_str(), "%0.2f", static_cast<double>(*hours));
            break;
        }
        case 191: add_Increase(frame, name.c_str(), increase_Over_Older(log, index, record.id)); break;
        case 241:
        case 242:
        {
            // The sectors in the entry's six raw bytes.
            const std::optional<frameCounter> counter = item_Counter(record.id);
            const counterReading sectors =
                counter ? tessaly_parser::attribute_Counter(record.raw, *counter) : counterReading{};
            if (sectors.held)
            {
                add_Text(frame, name.c_str(), "%lu", static_cast<unsigned long>(sectors.count));
            }
            else
            {
                add_Not_Held(frame, name.c_str());
            }
            break;
        }
        default: break;
        }
    }
    return hours;
}

constexpr const char* BIN_NAMES_1300[8] = {
    "Read Transfer Length Bin 0KB",  "Read Transfer Length Bin 16KB",  "Read Transfer Length Bin 512KB",
    "Read Transfer Length Bin 2MB",  "Write Transfer Length Bin KB",   "Write Transfer Length Bin 16KB",
    "Write Transfer Length Bin 512KB", "Write Transfer Length Bin 2mB"};
constexpr const char* BIN_NAMES[8] = {
    "Read Transfer Length Bin 0KB",  "Read Transfer Length Bin 4KB",  "Read Transfer Length Bin 16KB",
    "Read Transfer Length Bin 128KB", "Write Transfer Length Bin KB", "Write Transfer Length Bin 4KB",
    "Write Transfer Length Bin 16KB", "Write Transfer Length Bin 128KB"};

int32_t add_Frame_Header_JSON(const CHealthLog& log, jsonTreeNode* frame, uint32_t index)
{
    const tessaly_parser::CSMARTFrame& f = log.frame_At(index);
    add_Text(frame, "WLM Write", "%lu", static_cast<unsigned long>(f.get_Total_LBAs_Written()));
    add_Text(frame, "WLM Read", "%lu", static_cast<unsigned long>(f.get_Total_LBAs_Read()));
    const uint16_t version = log.get_Frame_Version_At(index);
    add_Text(frame, "Frame Version", "0x%04x", version);
    add_Text(frame, "Interface", "%u", log.get_Interface_Type_At(index));
    add_Text(frame, "MSConfig", "0x%04x", log.get_MSConfig_At(index));
    add_Text(frame, "Sector Size", "%u", log.get_Sector_Size_At(index));
    using tessaly_parser::smartFrameField;
    const auto holds = [&log, index](smartFrameField field) { return log.frame_Holds_At(index, field); };
    add_Tenths(frame, "Minimum Temperature", holds(tessaly_parser::FRAME_FIELD_MINIMUM_TEMPERATURE),
               log.get_Minimum_Temperature_At(index));
    add_Volts(frame, "12 volts", holds(tessaly_parser::FRAME_FIELD_12_VOLTS), log.get_12_Volts_At(index));
    add_Volts(frame, "5 volts", holds(tessaly_parser::FRAME_FIELD_5_VOLTS), log.get_5_Volts_At(index));
    add_Counter(frame, "Host Reset", log.counter_At(index, tessaly_parser::COUNTER_COM_RESETS));
    add_Counter(frame, "Cum GList", log.counter_At(index, tessaly_parser::COUNTER_G_LIST_ENTRIES));
    const auto& names = version == 0x1300 ? BIN_NAMES_1300 : BIN_NAMES;
    for (size_t bin = 0; bin < 8; ++bin)
    {
        json_Node_Push_Back(frame, json_Node_New_Integer(names[bin], log.get_Transfer_Length_Bin_At(index, bin < 4, bin % 4)));
    }
    for (size_t position = 0; position < tessaly_parser::SMART_ATTRIBUTE_COUNT; ++position)
    {
        const smartAttributeRecord record = log.get_SMART_Attribute_Record_At(index, position);
        if (record.id != 12 && record.id != 192 && record.id != 199)
        {
            continue;
        }
        add_Increase(frame, trimmed_Name(record).c_str(), increase_Over_Older(log, index, record.id));
    }
    return STATUS_SUCCESS;
}

int32_t add_SM2_Frames_JSON(CHealthLog& log, jsonTreeNode* root, uint32_t endIndex, int frameMode)
{
    jsonTreeNode* sm2Log = new_Object("SM2 Log");
    log.sort_Frames(tessaly_parser::SORT_BY_POWER_ON_HOURS_NEWEST_FIRST);
    const uint32_t frames = log.get_Frame_Count();
    float window = FRAME_WINDOW_HOURS;
    if (endIndex == 0)
    {
        window = WHOLE_LOG_WINDOW_HOURS;
        endIndex = frames - 1;
    }
    add_Text(sm2Log, "Frame Count", "%d", static_cast<int>(frames));
    int32_t status = QOV_NOT_SUPPORTED;
    // The window is measured from the first frame from position 1 on that
    // holds a reading of its hours; a frame without one (no attribute 9, or
    // hours of all ones) neither starts nor ends it.
    std::optional<float> base;
    for (uint32_t j = frameMode == 2 ? 0 : 1; j <= endIndex && j < frames; ++j)
    {
        char name[32] = {};
        std::snprintf(name, sizeof(name), "Frame %u", j);
        jsonTreeNode* frame = new_Object(name);
        add_Frame_Definition_JSON(log, frame, j);
        const std::optional<float> hours = add_Frame_Attribute_Values_JSON(log, frame, j);
        status = add_Frame_Header_JSON(log, frame, j);
        json_Node_Push_Back(sm2Log, frame);
        if (j >= 1 && hours && !base)
        {
            base = hours;
        }
        if (hours && base && *base - *hours >= window)
        {
            break;
        }
        if (j == endIndex)
        {
            ++endIndex;
        }
    }
    json_Node_Push_Back(root, sm2Log);
    return status;
}
} // namespace

int32_t build_SM2_Health_JSON(const CSm2Log& reader, jsonTreeNode* root, uint32_t rateFrameCount, int frameMode,
                              std::string& serialNumber)
{
    if (reader.get_Status() != STATUS_SUCCESS || reader.get_Interface_Type() != SM2_ATA_INTERFACE)
    {
        return QOV_NOT_SUPPORTED;
    }
    COlderAtaSm2Log log(reader.get_Log_Version(), reader.get_Frame_Version(), reader.get_Log_Data(),
                        reader.get_Log_Size());
    if (const opStatus parsed = log.parse_Log_Parts(); parsed != STATUS_SUCCESS)
    {
        return parsed;
    }
    const uint32_t frames = log.get_Frame_Count();
    serialNumber = log.get_Serial_Number();
    tessaly_parser::CSMARTFrame first = log.get_Health_Log()->frame_At(0);
    add_Log_Parameters_JSON(root, serialNumber, frames, first.get_Serial_Number());
    if (frames < 2)
    {
        return QOV_TOO_FEW_FRAMES;
    }
    reader.get_Tester_Identification_JSON(root);
    add_Health_Parameters_JSON(log, root, rateFrameCount);
    return add_SM2_Frames_JSON(*log.get_Health_Log(), root, frameMode == 2 ? 0 : FRAME_END_INDEX, frameMode);
}
