// The health rule engine: per-metric levels in, health result code out.
#include "orvik_health_levels.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{
using field = int32_t healthLevels::*;

struct metricRow
{
    const char* name;
    field metric;
    // Code at level 1, 2 and 3; then the same for a drive out of warranty
    // (driveServiceInTimeWarning at 2 as well).
    std::array<int32_t, 3> codes;
    std::array<int32_t, 3> outOfWarrantyCodes;
};

// A drive out of warranty never gets a caution code: the warning order meets
// the warranty metric first (145).
const std::vector<metricRow> METRICS {
    {"cmdTO7", &healthLevels::cmdTO7, {0, 122, 222}, {145, 139, 239}},
    {"hiPriorityUnload", &healthLevels::hiPriorityUnload, {0, 123, 223}, {145, 140, 240}},
    {"cmdTO5", &healthLevels::cmdTO5, {0, 124, 224}, {145, 141, 241}},
    {"uncorrectableErr", &healthLevels::uncorrectableErr, {0, 125, 225}, {145, 142, 242}},
    {"retiredSectNom", &healthLevels::retiredSectNom, {201, 126, 226}, {145, 143, 243}},
    {"workload", &healthLevels::workload, {116, 127, 227}, {145, 144, 244}},
    {"ioedc", &healthLevels::ioedc, {200, 128, 228}, {145, 145, 228}},
    {"reset", &healthLevels::reset, {106, 129, 229}, {145, 145, 229}},
    {"minTemp", &healthLevels::minTemp, {111, 130, 230}, {145, 145, 230}},
    {"maxTemp", &healthLevels::maxTemp, {100, 131, 231}, {145, 145, 231}},
    {"wrtFlt", &healthLevels::wrtFlt, {105, 132, 232}, {145, 145, 232}},
    {"retiredSect", &healthLevels::retiredSect, {201, 0, 0}, {145, 145, 145}},
    {"pendingSpareRaw", &healthLevels::pendingSpareRaw, {192, 0, 0}, {145, 145, 145}},
    {"pendingSpare", &healthLevels::pendingSpare, {202, 0, 0}, {145, 145, 145}},
    {"shockCnt", &healthLevels::shockCnt, {102, 0, 0}, {145, 145, 145}},
    {"crc", &healthLevels::crc, {101, 0, 0}, {145, 145, 145}},
    {"gList", &healthLevels::gList, {115, 0, 0}, {145, 145, 145}},
    {"v5", &healthLevels::v5, {117, 0, 0}, {145, 145, 145}},
    {"v12", &healthLevels::v12, {118, 0, 0}, {145, 145, 145}},
    {"cmdTO", &healthLevels::cmdTO, {121, 0, 0}, {145, 145, 145}},
    // The critical service-time field is read only at level 3, by the
    // critical order, and has no variant.
    {"driveServiceInTimeCritical", &healthLevels::driveServiceInTimeCritical, {0, 0, 245}, {145, 145, 245}},
};

healthLevels levels_With(std::initializer_list<std::pair<field, int32_t>> set)
{
    healthLevels levels {};
    for (const auto& [metric, level] : set)
    {
        levels.*metric = level;
    }
    return levels;
}
} // namespace

TEST(HealthRules, EachMetricAtEachLevel)
{
    EXPECT_EQ(evaluate_Health_Levels(healthLevels {}), 0);
    for (const metricRow& row : METRICS)
    {
        for (int32_t level = 1; level <= 3; ++level)
        {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(level));
            EXPECT_EQ(evaluate_Health_Levels(levels_With({{row.metric, level}})), row.codes[level - 1]);
            EXPECT_EQ(evaluate_Health_Levels(
                          levels_With({{row.metric, level}, {&healthLevels::driveServiceInTimeWarning, 2}})),
                      row.outOfWarrantyCodes[level - 1]);
        }
    }
    // The warning service-time field: only 2 counts (warranty time reached).
    EXPECT_EQ(evaluate_Health_Levels(levels_With({{&healthLevels::driveServiceInTimeWarning, 1}})), 0);
    EXPECT_EQ(evaluate_Health_Levels(levels_With({{&healthLevels::driveServiceInTimeWarning, 2}})), 145);
    EXPECT_EQ(evaluate_Health_Levels(levels_With({{&healthLevels::driveServiceInTimeWarning, 3}})), 0);
    EXPECT_EQ(evaluate_Health_Levels(levels_With({{&healthLevels::driveServiceInTimeCritical, 3},
                                                  {&healthLevels::driveServiceInTimeWarning, 2}})),
              245);
}

TEST(HealthRules, FixedOrderWithinEachLevel)
{
    struct order
    {
        int32_t level;
        std::vector<field> metrics;
        // Result when this metric and every later one in the order sit at the level.
        std::vector<int32_t> codes;
    };
    const std::vector<order> orders {
        {3,
         {&healthLevels::cmdTO7, &healthLevels::hiPriorityUnload, &healthLevels::cmdTO5,
          &healthLevels::uncorrectableErr, &healthLevels::retiredSectNom, &healthLevels::workload,
          &healthLevels::driveServiceInTimeCritical, &healthLevels::ioedc, &healthLevels::reset,
          &healthLevels::minTemp, &healthLevels::maxTemp, &healthLevels::wrtFlt},
         {222, 223, 224, 225, 226, 227, 245, 228, 229, 230, 231, 232}},
        // Until the service-time entry is passed, it is set as well: the drive
        // is out of warranty.
        {2,
         {&healthLevels::cmdTO7, &healthLevels::hiPriorityUnload, &healthLevels::cmdTO5,
          &healthLevels::uncorrectableErr, &healthLevels::retiredSectNom, &healthLevels::workload,
          &healthLevels::driveServiceInTimeWarning, &healthLevels::ioedc, &healthLevels::reset,
          &healthLevels::minTemp, &healthLevels::maxTemp, &healthLevels::wrtFlt},
         {139, 140, 141, 142, 143, 144, 145, 128, 129, 130, 131, 132}},
        {1,
         {&healthLevels::retiredSectNom, &healthLevels::pendingSpareRaw, &healthLevels::ioedc,
          &healthLevels::pendingSpare, &healthLevels::maxTemp, &healthLevels::wrtFlt, &healthLevels::shockCnt,
          &healthLevels::crc, &healthLevels::reset, &healthLevels::minTemp, &healthLevels::gList, &healthLevels::v5,
          &healthLevels::v12, &healthLevels::workload, &healthLevels::retiredSect, &healthLevels::cmdTO},
         {201, 192, 200, 202, 100, 105, 102, 101, 106, 111, 115, 117, 118, 116, 201, 121}},
    };
    for (const order& o : orders)
    {
        ASSERT_EQ(o.metrics.size(), o.codes.size());
        for (size_t first = 0; first < o.metrics.size(); ++first)
        {
            healthLevels levels {};
            for (size_t i = first; i < o.metrics.size(); ++i)
            {
                levels.*o.metrics[i] = o.level;
            }
            EXPECT_EQ(evaluate_Health_Levels(levels), o.codes[first]) << "level " << o.level << " from " << first;
        }
    }
}

TEST(HealthRules, SeverityAndRangeOfLevels)
{
    struct severityCase
    {
        healthLevels levels;
        int32_t code;
    };
    const std::vector<severityCase> cases {
        // Any critical beats every warning, any warning every caution.
        {levels_With({{&healthLevels::maxTemp, 3}, {&healthLevels::cmdTO7, 2}}), 231},
        {levels_With({{&healthLevels::wrtFlt, 2}, {&healthLevels::retiredSectNom, 1}}), 132},
        {levels_With({{&healthLevels::pendingSpareRaw, 1}, {&healthLevels::maxTemp, 1}}), 192},
        // Only a warning service-time level of exactly 2 marks the drive out of warranty.
        {levels_With({{&healthLevels::cmdTO7, 3}, {&healthLevels::driveServiceInTimeWarning, 3}}), 222},
        // A level is matched exactly: a critical metric is no warning.
        {levels_With({{&healthLevels::shockCnt, 3}, {&healthLevels::cmdTO7, 1}}), 0},
        // Levels outside 0-3 are matched by no order, but such a record is not
        // a healthy drive.
        {levels_With({{&healthLevels::cmdTO7, 4}}), 80},
        {levels_With({{&healthLevels::uncorrectableErr, -1}}), 80},
        {levels_With({{&healthLevels::driveServiceInTimeWarning, -2}}), 80},
        {levels_With({{&healthLevels::maxTemp, 4}, {&healthLevels::crc, 1}}), 101},
        {levels_With({{&healthLevels::maxTemp, 99}, {&healthLevels::reset, 3}}), 229},
        // The failure flags are the driver's business.
        {levels_With({}), 0},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(evaluate_Health_Levels(cases[i].levels), cases[i].code) << "case " << i;
    }
    healthLevels flagged {};
    flagged.insufficientData = true;
    flagged.validationFailure = true;
    EXPECT_EQ(evaluate_Health_Levels(flagged), 0);
}

TEST(HealthRules, OutOfWarrantyStateFollowsEachEvaluation)
{
    EXPECT_EQ(evaluate_Health_Levels(levels_With({{&healthLevels::driveServiceInTimeWarning, 2}})), 145);
    EXPECT_TRUE(health_Out_Of_Warranty());
    // The orders called alone use the state the last evaluation left.
    EXPECT_EQ(check_Critical_Health_Levels(levels_With({{&healthLevels::cmdTO7, 3}})), 239);
    EXPECT_EQ(check_Warning_Health_Levels(levels_With({{&healthLevels::workload, 2}})), 144);
    EXPECT_EQ(check_Caution_Health_Levels(levels_With({{&healthLevels::workload, 1}})), 116);

    // The next drive is judged on its own record.
    EXPECT_EQ(evaluate_Health_Levels(levels_With({{&healthLevels::cmdTO7, 3}})), 222);
    EXPECT_FALSE(health_Out_Of_Warranty());
    EXPECT_EQ(check_Warning_Health_Levels(levels_With({{&healthLevels::workload, 2}})), 127);
}

TEST(HealthRules, SetHealthResultOnceKeepsTheFirstCode)
{
    evaluate_Health_Levels(healthLevels {});
    int32_t result = 0;
    EXPECT_TRUE(set_Health_Result_Once(&result, true, 122, 139));
    EXPECT_EQ(result, 122);
    EXPECT_FALSE(set_Health_Result_Once(&result, true, 231, 231));
    EXPECT_EQ(result, 122);

    evaluate_Health_Levels(levels_With({{&healthLevels::driveServiceInTimeWarning, 2}}));
    result = 0;
    EXPECT_TRUE(set_Health_Result_Once(&result, true, 122, 139));
    EXPECT_EQ(result, 139);
    result = 0;
    EXPECT_TRUE(set_Health_Result_Once(&result, false, 128, 999));
    EXPECT_EQ(result, 128);
    EXPECT_FALSE(set_Health_Result_Once(nullptr, false, 1, 1));
    evaluate_Health_Levels(healthLevels {});
}
