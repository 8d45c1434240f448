// libFuzzer target over the critical-event and field-event logs.
// Input: one byte choosing the form (bits 0-1: critical-event area,
// field-event SM2 area, SCSI page, standalone ATA form; bit 2: metric
// output; bit 3: pad the bytes to a whole event area), then the raw bytes,
// which the parsers must never read past.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "critical_event_log.h"
#include "field_event_log.h"
#include "parser_globals.h"
#include "tessaly_json.h"

using namespace tessaly_parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    const uint8_t selector = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if ((selector & 0x08U) != 0 && bytes.size() < CRITICAL_EVENT_AREA_SIZE)
    {
        bytes.resize(CRITICAL_EVENT_AREA_SIZE, 0);
    }
    g_metricOutput = (selector & 0x04U) != 0 ? 1 : 0;
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    switch (selector & 0x03U)
    {
    case 0:
    {
        CAtaCriticalEvtLog log(3 + (selector >> 4));
        if (log.parse_Critical_Events(bytes.data(), bytes.size()) == 0)
        {
            log.print_Critical_Event_Log(root);
        }
        volatile uint64_t sink = 0;
        for (uint32_t i = 0; i < log.get_Event_Count(); ++i)
        {
            uint32_t lba = 0;
            uint32_t errorCode = 0;
            uint8_t type = 0;
            if (log.get_Event_LBA(i, &lba) != STATUS_SUCCESS ||
                log.get_Event_Error_Code(i, &errorCode) != STATUS_SUCCESS ||
                log.get_Event_Type(i, &type) != STATUS_SUCCESS)
            {
                __builtin_trap();   // every index below the count answers
            }
            sink = sink + lba + errorCode + type;
        }
        break;
    }
    case 1:
        CFieldEvtLog(bytes.data(), length, true).print_Field_Event_Log(root);
        break;
    case 2:
        CFieldEvtLog(bytes.data(), length, false).print_Field_Event_Log(root);
        break;
    default:
        CFieldEvtLog(bytes.data(), 0, false).print_Field_Event_Log(root);
        break;
    }
    char* text = json_Node_Write(root);
    json_Text_Free(text);
    json_Node_Delete(root);
    g_metricOutput = 0;
    return 0;
}
