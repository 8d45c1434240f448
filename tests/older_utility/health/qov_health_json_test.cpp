// The SM2 health JSON tree of the older utility and the older counters it is
// built from, on small logs from the SM2 builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qov_health.h"
#include "qov_test_logs.h"
#include "scratch_dir.h"
#include "sm2_log.h"
#include "sm2_older_log.h"
#include "tessaly_json.h"

using sm2_builder::logValues;

namespace
{
struct builtTree
{
    int32_t status = 0;
    std::string serial;
    std::string text;
};

builtTree build_Tree(const logValues& values)
{
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(values);
    const tessaly_parser::CSm2Log reader(2, bytes.data(), bytes.size(), false);
    jsonTreeNode* root = json_Node_New(JSON_TYPE_OBJECT);
    builtTree tree;
    tree.status = build_SM2_Health_JSON(reader, root, 60, 1, tree.serial);
    char* text = json_Node_Write_Formatted(root);
    tree.text = text;
    json_Text_Free(text);
    json_Node_Delete(root);
    return tree;
}
} // namespace

TEST(QovHealthJson, Dump)
{
    logValues log = qov_test::healthy_Log(3, 101);
    log.frames[1].heads[0].mrResistance = 876;
    const builtTree tree = build_Tree(log);
    std::printf("%d\n%s\n", tree.status, tree.text.c_str());
}
TEST(QovHealthJson, Dump2)
{
    logValues log = qov_test::healthy_Log(3, 101);
    const std::vector<uint8_t> bytes = sm2_builder::build_Log(log);
    tessaly_parser::COlderAtaSm2Log older(2, 0x1200, bytes.data(), bytes.size());
    older.parse_Log_Parts();
    auto* h = older.get_Health_Log();
    std::printf("heads %u\n", h->get_Log_Head_Count());
    for (uint32_t f = 0; f < 3; ++f)
        std::printf("f%u hc %u mrr %u %u raw %u\n", f, h->get_Head_Count_At(f), h->get_MR_Head_Resistance_At(f, 0), h->get_MR_Head_Resistance_At(f, 1), h->frame_At(f).frame_Data().heads[0].mrHeadResistance);
}
