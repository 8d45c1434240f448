// libFuzzer target over the workload log parser and its reports.
// Input: one byte of settings (bits 0-1 interface type 1, 4, 8 or 2; bit 2
// the ATA layout flag; bit 3 the placeholder flag; bit 4 metric output; bit 5
// underscore names; bit 6 detail level 3), one byte of known version (0: the
// version is read from the log), then the log (any length: the parser must
// never read past it).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parser_globals.h"
#include "tessaly_json.h"
#include "wlm_log.h"

using namespace tessaly_parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
    {
        return 0;
    }
    constexpr int32_t INTERFACES[] = {1, 4, 8, 2};
    const uint8_t settings = data[0];
    const uint8_t knownVersion = data[1];
    const int32_t interfaceType = INTERFACES[settings & 0x3];
    const bool ataLayout = (settings & 0x4) != 0;
    const bool placeholder = (settings & 0x8) != 0;
    g_metricOutput = (settings & 0x10) != 0 ? 1 : 0;
    g_parserUnderscoreNames = (settings & 0x20) != 0;
    const int32_t detailLevel = (settings & 0x40) != 0 ? 3 : 2;
    // A private copy of exactly the input bytes, so that an over-read is caught.
    std::vector<uint8_t> log(data + 2, data + size);
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    if (knownVersion == 0)
    {
        CWLM_Log parser(detailLevel, log.data(), static_cast<uint32_t>(log.size()), root, interfaceType, ataLayout,
                        placeholder);
        volatile int status = parser.get_Status();
        (void)status;
    }
    else
    {
        CWLM_Log parser(detailLevel, knownVersion, log.data(), static_cast<uint32_t>(log.size()), root,
                        interfaceType, ataLayout);
        volatile int status = parser.get_Status();
        (void)status;
    }
    char* text = json_Node_Write(root);
    json_Text_Free(text);
    json_Node_Delete(root);
    return 0;
}
