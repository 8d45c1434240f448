#include "orvik_health_levels.h"

#include "orvik_exit_codes.h"

#include <array>
#include <string_view>

namespace
{
// Set by every evaluation; read by the critical and warning orders.
bool g_outOfWarranty = false;

struct healthRule
{
    std::string_view key;
    int32_t healthLevels::*field;
    int32_t code;
    int32_t outOfWarrantyCode;
};

// The drive's time in service has a field per order: the critical order reads
// the critical field, the warning order the warning field.
constexpr std::array<healthRule, 12> CRITICAL_ORDER {{
    {"cmdTO7", &healthLevels::cmdTO7, 222, 239},
    {"hiPriorityUnload", &healthLevels::hiPriorityUnload, 223, 240},
    {"cmdTO5", &healthLevels::cmdTO5, 224, 241},
    {"uncorrectableErr", &healthLevels::uncorrectableErr, 225, 242},
    {"retiredSectNom", &healthLevels::retiredSectNom, 226, 243},
    {"workload", &healthLevels::workload, 227, 244},
    {"DriveServiceInTime", &healthLevels::driveServiceInTimeCritical, 245, 245},
    {"ioedc", &healthLevels::ioedc, 228, 228},
    {"reset", &healthLevels::reset, 229, 229},
    {"minTemp", &healthLevels::minTemp, 230, 230},
    {"maxTemp", &healthLevels::maxTemp, 231, 231},
    {"wrtFlt", &healthLevels::wrtFlt, 232, 232},
}};

constexpr std::array<healthRule, 12> WARNING_ORDER {{
    {"cmdTO7", &healthLevels::cmdTO7, 122, 139},
    {"hiPriorityUnload", &healthLevels::hiPriorityUnload, 123, 140},
    {"cmdTO5", &healthLevels::cmdTO5, 124, 141},
    {"uncorrectableErr", &healthLevels::uncorrectableErr, 125, 142},
    {"retiredSectNom", &healthLevels::retiredSectNom, 126, 143},
    {"workload", &healthLevels::workload, 127, 144},
    {"DriveServiceInTime", &healthLevels::driveServiceInTimeWarning, 145, 145},
    {"ioedc", &healthLevels::ioedc, 128, 128},
    {"reset", &healthLevels::reset, 129, 129},
    {"minTemp", &healthLevels::minTemp, 130, 130},
    {"maxTemp", &healthLevels::maxTemp, 131, 131},
    {"wrtFlt", &healthLevels::wrtFlt, 132, 132},
}};

// No out-of-warranty variants at caution level.
constexpr std::array<healthRule, 16> CAUTION_ORDER {{
    {"retiredSectNom", &healthLevels::retiredSectNom, 201, 201},
    {"pendingSpareRaw", &healthLevels::pendingSpareRaw, 192, 192},
    {"ioedc", &healthLevels::ioedc, 200, 200},
    {"pendingSpare", &healthLevels::pendingSpare, 202, 202},
    {"maxTemp", &healthLevels::maxTemp, 100, 100},
    {"wrtFlt", &healthLevels::wrtFlt, 105, 105},
    {"shockCnt", &healthLevels::shockCnt, 102, 102},
    {"crc", &healthLevels::crc, 101, 101},
    {"reset", &healthLevels::reset, 106, 106},
    {"minTemp", &healthLevels::minTemp, 111, 111},
    {"gList", &healthLevels::gList, 115, 115},
    {"v5", &healthLevels::v5, 117, 117},
    {"v12", &healthLevels::v12, 118, 118},
    {"workload", &healthLevels::workload, 116, 116},
    {"retiredSect", &healthLevels::retiredSect, 201, 201},
    {"cmdTO", &healthLevels::cmdTO, 121, 121},
}};

// Every graded metric field; the two failure flags are not grades.
constexpr std::array<int32_t healthLevels::*, 22> METRIC_FIELDS {
    &healthLevels::retiredSectNom, &healthLevels::retiredSect, &healthLevels::pendingSpareRaw,
    &healthLevels::pendingSpare, &healthLevels::v12, &healthLevels::v5, &healthLevels::maxTemp,
    &healthLevels::workload, &healthLevels::shockCnt, &healthLevels::wrtFlt, &healthLevels::crc,
    &healthLevels::reset, &healthLevels::gList, &healthLevels::cmdTO, &healthLevels::cmdTO5,
    &healthLevels::cmdTO7, &healthLevels::hiPriorityUnload, &healthLevels::driveServiceInTimeWarning,
    &healthLevels::driveServiceInTimeCritical, &healthLevels::minTemp, &healthLevels::ioedc,
    &healthLevels::uncorrectableErr,
};

constexpr int32_t RESULT_HEALTHY = 0;
constexpr int32_t RESULT_LOG_VALIDATION_FAILURE = exit_Code_Number(UTIL_EXIT_LOG_VALIDATION_FAILURE);

bool has_Level_Out_Of_Range(const healthLevels& levels)
{
    for (const auto field : METRIC_FIELDS)
    {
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
        if (levels.*rule.field == level)
        {
            int32_t result = 0;
            set_Health_Result_Once(&result, rule.code != rule.outOfWarrantyCode, rule.code, rule.outOfWarrantyCode);
            return result;
        }
    }
    return 0;
}
} // namespace

bool set_Health_Result_Once(int32_t* result, bool hasOutOfWarrantyCode, int32_t code, int32_t outOfWarrantyCode)
{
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

int32_t check_Caution_Health_Levels(const healthLevels& levels)
{
    return first_Match(CAUTION_ORDER, levels, HEALTH_LEVEL_CAUTION);
}

int32_t evaluate_Health_Levels(healthLevels levels)
{
    g_outOfWarranty = (levels.driveServiceInTimeWarning == HEALTH_LEVEL_WARNING);
    if (const int32_t critical = check_Critical_Health_Levels(levels); critical != 0)
    {
        return critical;
    }
    if (const int32_t warning = check_Warning_Health_Levels(levels); warning != 0)
    {
        return warning;
    }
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
