/*
 * Reduces the graded levels of one drive to a single result code by walking three fixed priority
 * lists, one per severity. An evaluation first refreshes the shared out-of-warranty flag, then
 * tries critical, warning and caution, and stops at the first list that yields a code. Each list
 * is searched by the same template, which leaves the choice between normal and out-of-warranty
 * code to set_Health_Result_Once.
 */
#include "orvik_health_levels.h"
#include "orvik_health_metrics.h"

#include "orvik_exit_codes.h"

#include <array>

namespace
{
using tessaly_parser::healthMetric;
using enum tessaly_parser::healthMetric;

// Set by every evaluation; read by the critical and warning orders.
bool g_outOfWarranty = false;

// Position in an order is the rule's priority. Equal codes mean the rule has no out-of-warranty
// variant.
struct healthRule
{
    healthMetric metric;
    int32_t code;
    int32_t outOfWarrantyCode;
};

// The drive's time in service has a metric per order: the critical order reads
// the critical one, the warning order the warning one.
constexpr std::array<healthRule, 12> CRITICAL_ORDER {{
    {METRIC_CMD_TO7, 222, 239},
    {METRIC_HI_PRIORITY_UNLOAD, 223, 240},
    {METRIC_CMD_TO5, 224, 241},
    {METRIC_UNCORRECTABLE_ERR, 225, 242},
    {METRIC_RETIRED_SECT_NOM, 226, 243},
    {METRIC_WORKLOAD, 227, 244},
    {METRIC_SERVICE_TIME_CRITICAL, 245, 245},
    {METRIC_IOEDC, 228, 228},
    {METRIC_RESET, 229, 229},
    {METRIC_MIN_TEMP, 230, 230},
    {METRIC_MAX_TEMP, 231, 231},
    {METRIC_WRT_FLT, 232, 232},
}};

// With workload and driveServiceInTimeWarning both at 2, the workload rule comes first and the
// flag is set, so the result is 144 and not 145.
constexpr std::array<healthRule, 12> WARNING_ORDER {{
    {METRIC_CMD_TO7, 122, 139},
    {METRIC_HI_PRIORITY_UNLOAD, 123, 140},
    {METRIC_CMD_TO5, 124, 141},
    {METRIC_UNCORRECTABLE_ERR, 125, 142},
    {METRIC_RETIRED_SECT_NOM, 126, 143},
    {METRIC_WORKLOAD, 127, 144},
    {METRIC_SERVICE_TIME_WARNING, 145, 145},
    {METRIC_IOEDC, 128, 128},
    {METRIC_RESET, 129, 129},
    {METRIC_MIN_TEMP, 130, 130},
    {METRIC_MAX_TEMP, 131, 131},
    {METRIC_WRT_FLT, 132, 132},
}};

// No out-of-warranty variants at caution level.
constexpr std::array<healthRule, 16> CAUTION_ORDER {{
    {METRIC_RETIRED_SECT_NOM, 201, 201},
    {METRIC_PENDING_SPARE_RAW, 192, 192},
    {METRIC_IOEDC, 200, 200},
    {METRIC_PENDING_SPARE, 202, 202},
    {METRIC_MAX_TEMP, 100, 100},
    {METRIC_WRT_FLT, 105, 105},
    {METRIC_SHOCK_CNT, 102, 102},
    {METRIC_CRC, 101, 101},
    {METRIC_RESET, 106, 106},
    {METRIC_MIN_TEMP, 111, 111},
    {METRIC_G_LIST, 115, 115},
    {METRIC_V5, 117, 117},
    {METRIC_V12, 118, 118},
    {METRIC_WORKLOAD, 116, 116},
    {METRIC_RETIRED_SECT, 201, 201},
    {METRIC_CMD_TO, 121, 121},
}};

constexpr int32_t RESULT_HEALTHY = 0;
constexpr int32_t RESULT_LOG_VALIDATION_FAILURE = exit_Code_Number(UTIL_EXIT_LOG_VALIDATION_FAILURE);

bool has_Level_Out_Of_Range(const healthLevels& levels)
{
    // The two failure flags are not grades.
    for (const healthLevelField field : HEALTH_METRIC_FIELDS)
    {
        // The bounds themselves are valid: 0 and 3 pass, while -1 or 4 makes the record out of
        // range.
        if (levels.*field < HEALTH_LEVEL_NONE || levels.*field > HEALTH_LEVEL_CRITICAL)
        {
            return true;
        }
    }
    return false;
}

// The first rule whose metric sits exactly at the level decides.
template <size_t N>
int32_t first_Match(const std::array<healthRule, N>& order, const healthLevels& levels, int32_t level)
{
    for (const healthRule& rule : order)
    {
        if (level_Of(levels, rule.metric) == level)
        {
            // Has to start at 0, because set_Health_Result_Once writes only into a result that is
            // still 0.
            int32_t result = 0;
            set_Health_Result_Once(&result, rule.code != rule.outOfWarrantyCode, rule.code, rule.outOfWarrantyCode);
            return result;
        }
    }
    // Zero can stand for "no match" because no rule in the three orders carries code 0; a rule
    // with that code would be taken for no finding.
    return 0;
}
} // namespace

bool set_Health_Result_Once(int32_t* result, bool hasOutOfWarrantyCode, int32_t code, int32_t outOfWarrantyCode)
{
    // The null test must stay first, since it guards the dereference after it.
    if (result == nullptr || *result != 0)
    {
        return false;
    }
    *result = (g_outOfWarranty && hasOutOfWarrantyCode) ? outOfWarrantyCode : code;
    return true;
}

int32_t check_Critical_Health_Levels(const healthLevels& levels)
{
    return first_Match(CRITICAL_ORDER, levels, HEALTH_LEVEL_CRITICAL);
}

int32_t check_Warning_Health_Levels(const healthLevels& levels)
{
    return first_Match(WARNING_ORDER, levels, HEALTH_LEVEL_WARNING);
}

// The code's number does not reveal the level: this order also yields 192 and 200 to 202.
int32_t check_Caution_Health_Levels(const healthLevels& levels)
{
    return first_Match(CAUTION_ORDER, levels, HEALTH_LEVEL_CAUTION);
}

int32_t evaluate_Health_Levels(healthLevels levels)
{
    // Must precede the checks, which read the flag: with this field at 2 and workload at 3, the
    // result is 244 instead of 227. Plain assignment also clears what the previous drive left
    // behind.
    g_outOfWarranty = (levels.driveServiceInTimeWarning == HEALTH_LEVEL_WARNING);
    if (const int32_t critical = check_Critical_Health_Levels(levels); critical != 0)
    {
        return critical;
    }
    if (const int32_t warning = check_Warning_Health_Levels(levels); warning != 0)
    {
        return warning;
    }
    // The range test comes after this, so a real finding wins over a bad grade: maxTemp 7 with crc
    // 1 gives 101, while maxTemp 7 alone gives the validation failure.
    if (const int32_t caution = check_Caution_Health_Levels(levels); caution != 0)
    {
        return caution;
    }
    // A grade outside the scale means the analysis did not judge that metric:
    // the drive cannot be called healthy.
    return has_Level_Out_Of_Range(levels) ? RESULT_LOG_VALIDATION_FAILURE : RESULT_HEALTHY;
}

bool health_Out_Of_Warranty()
{
    return g_outOfWarranty;
}
