// libFuzzer target over the health log's frame reports and trend statistics
// and the SM2 log's JSON reports.
// Input: one byte of log version (modulo 5), one byte of flags (bit 0: the
// detail flag; bit 1: the bytes are a whole SM2 log rather than a frame
// area), then the raw bytes, which nothing may read past.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "health_log.h"
#include "sm2_log.h"
#include "tessaly_json.h"

using namespace tessaly_parser;

namespace
{
void release(jsonTreeNode* root)
{
    char* text = json_Node_Write(root);
    json_Text_Free(text);
    json_Node_Delete(root);
}

void report_Frames(const std::vector<uint8_t>& bytes, int logVersion, uint8_t flag)
{
    CHealthLog health(logVersion, flag, logBufferView{bytes.data(), bytes.size(), bytes.size()});
    if (health.parse_Frames(bytes.data(), bytes.size()) != STATUS_SUCCESS)
    {
        return;
    }
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    health.print_RVW_SM2_Log(root);
    (void)health.print_Most_Recent_Frames_JSON(root);  // the fuzzer only looks for faults
    (void)health.print_Frames_JSON(root);
    release(root);
    const uint32_t frames = health.get_Frame_Count();
    int value = 0;
    uint32_t count = 0;
    float percent = 0;
    health.get_Average_Max_Temperature(value, frames);
    health.get_Attribute_Change_Rate(9, value, frames > 0 ? frames - 1 : 0);
    health.get_ACFF_Sine_1X_Peak(value, frames);
    health.get_ACFF_Cosine_1X_Peak(value, frames);
    health.get_MR_Head_Resistance_Change_Percentage(percent, frames);
    health.get_Average_Write_Faults(count, frames > 0 ? frames - 1 : 0);
    health.get_Average_Host_Resets(count, frames > 0 ? frames - 1 : 0);
    for (uint32_t i = 0; i < frames; ++i)
    {
        volatile double sink = health.get_RV_Max_Absolute_Mean_At(i).second + health.get_Relative_Humidity_At(i).second +
                               health.get_Unlabelled_Word_At(i);
        (void)sink;
    }
}

void report_Log(const std::vector<uint8_t>& bytes, int logVersion)
{
    CSm2Log reader(logVersion, bytes.data(), bytes.size(), false);
    for (auto report : {&CSm2Log::parse_To_JSON, &CSm2Log::print_Frames_JSON, &CSm2Log::print_Summary_JSON})
    {
        jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
        (reader.*report)(root);
        release(root);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    const int logVersion = data[0] % 5;
    const uint8_t flags = data[1];
    // A private copy of exactly the input bytes, so that an over-read is caught.
    const std::vector<uint8_t> bytes(data + 2, data + size);
    if ((flags & 0x02U) != 0)
    {
        report_Log(bytes, logVersion);
    }
    else
    {
        report_Frames(bytes, logVersion, flags & 0x01U);
    }
    return 0;
}
