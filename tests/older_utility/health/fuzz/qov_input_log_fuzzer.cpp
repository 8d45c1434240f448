// libFuzzer target over the older utility's reading and judging of an SM2
// log (the `--inputLog` road without its files): the log reader, the health
// JSON tree, the threshold walk and the frame CSV's reading of the frames;
// and the 1180h summary decoder over the same bytes taken as one frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qov_health.h"
#include "sm2_log.h"
#include "summary_log_1180.h"
#include "tessaly_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A private copy of exactly the input bytes, so that an over-read is caught.
    const std::vector<uint8_t> log(data, data + size);
    const tessaly_parser::CSm2Log reader(2, log.data(), log.size(), false);
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    std::string serial;
    build_SM2_Health_JSON(reader, root, 60, 1, serial);
    int32_t result = 0;
    if (jsonTreeNode* qov = json_Node_Get(root, "Qov Parameters"); qov != nullptr)
    {
        evaluate_Health_Parameters(qov, qovHealthThresholds{}, &result);
    }
    volatile size_t frames = collect_Frame_Parameters(json_Node_Get(root, "SM2 Log")).size();
    (void)frames;
    json_Node_Delete(root);
    const tessaly_parser::CSummeryLog1180 summary(log.data(), log.size());
    volatile uint32_t sum = summary.sum_Head_Dwords_220_And_204() + summary.get_Head_Word(3, 372);
    (void)sum;
    return 0;
}
