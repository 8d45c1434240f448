// libFuzzer target over the long command timeout log: header check, event
// walk and both JSON outputs. Input: one byte of settings (bit 0 the SCSI
// flag, bit 1 underscore names), then the log (any length: the parser must
// never read past it).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lct_debug_log.h"
#include "parser_globals.h"
#include "tessaly_json.h"

using namespace tessaly_parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
    {
        return 0;
    }
    g_verbosity = 0;
    g_parserUnderscoreNames = (data[0] & 0x2) != 0;
    // A private copy of exactly the input bytes, so that an over-read is caught.
    std::vector<uint8_t> log(data + 1, data + size);
    const CLCT_Debug_Log parsed(log.data(), static_cast<uint32_t>(log.size()), (data[0] & 0x1) != 0);
    if (parsed.get_Status() != STATUS_SUCCESS)
    {
        return 0;
    }
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    parsed.parse_LCT_Log(root);
    jsonTreeNode* metrics = json_Node_New(JSON_TYPE_ARRAY);
    parsed.print_LCT_Metrics(metrics);
    char* text = json_Node_Write(root);
    json_Text_Free(text);
    text = json_Node_Write(metrics);
    json_Text_Free(text);
    json_Node_Delete(metrics);
    json_Node_Delete(root);
    return 0;
}
