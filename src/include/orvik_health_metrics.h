// The graded metrics on the program's side: for each metric of the analysis,
// the field of the rule engine's record that holds its level. The rule
// orders, the simulated codes and the hand-over of levels to and from the
// analysis all index this one table by metric.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orvik_health_levels.h"
#include "sm2_health_analysis.h"

using healthLevelField = int32_t healthLevels::*;

inline constexpr std::array<healthLevelField, tessaly_parser::HEALTH_METRIC_COUNT> HEALTH_METRIC_FIELDS = [] {
    using namespace tessaly_parser;
    std::array<healthLevelField, HEALTH_METRIC_COUNT> fields{};
    fields[METRIC_RETIRED_SECT_NOM] = &healthLevels::retiredSectNom;
    fields[METRIC_RETIRED_SECT] = &healthLevels::retiredSect;
    fields[METRIC_PENDING_SPARE_RAW] = &healthLevels::pendingSpareRaw;
    fields[METRIC_PENDING_SPARE] = &healthLevels::pendingSpare;
    fields[METRIC_V12] = &healthLevels::v12;
    fields[METRIC_V5] = &healthLevels::v5;
    fields[METRIC_MAX_TEMP] = &healthLevels::maxTemp;
    fields[METRIC_WORKLOAD] = &healthLevels::workload;
    fields[METRIC_SHOCK_CNT] = &healthLevels::shockCnt;
    fields[METRIC_WRT_FLT] = &healthLevels::wrtFlt;
    fields[METRIC_CRC] = &healthLevels::crc;
    fields[METRIC_RESET] = &healthLevels::reset;
    fields[METRIC_G_LIST] = &healthLevels::gList;
    fields[METRIC_CMD_TO] = &healthLevels::cmdTO;
    fields[METRIC_CMD_TO5] = &healthLevels::cmdTO5;
    fields[METRIC_CMD_TO7] = &healthLevels::cmdTO7;
    fields[METRIC_HI_PRIORITY_UNLOAD] = &healthLevels::hiPriorityUnload;
    fields[METRIC_SERVICE_TIME_WARNING] = &healthLevels::driveServiceInTimeWarning;
    fields[METRIC_SERVICE_TIME_CRITICAL] = &healthLevels::driveServiceInTimeCritical;
    fields[METRIC_MIN_TEMP] = &healthLevels::minTemp;
    fields[METRIC_IOEDC] = &healthLevels::ioedc;
    fields[METRIC_UNCORRECTABLE_ERR] = &healthLevels::uncorrectableErr;
    return fields;
}();

// Every metric has a field of its own.
static_assert([] {
    for (size_t m = 0; m < HEALTH_METRIC_FIELDS.size(); ++m)
    {
        if (HEALTH_METRIC_FIELDS[m] == nullptr)
        {
            return false;
        }
        for (size_t other = 0; other < m; ++other)
        {
            if (HEALTH_METRIC_FIELDS[other] == HEALTH_METRIC_FIELDS[m])
            {
                return false;
            }
        }
    }
    return true;
}());

inline int32_t& level_Of(healthLevels& levels, tessaly_parser::healthMetric metric)
{
    return levels.*HEALTH_METRIC_FIELDS[metric];
}
inline int32_t level_Of(const healthLevels& levels, tessaly_parser::healthMetric metric)
{
    return levels.*HEALTH_METRIC_FIELDS[metric];
}
