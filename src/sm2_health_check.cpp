// The SM2 analysis driver: runs the health analysis on a pulled SM2 log and
// maps its result to the health result code and line.
#include <memory>
#include <optional>

#include "orvik_exit_codes.h"
#include "orvik_health_metrics.h"
#include "orvik_health_result.h"
#include "orvik_sm2_health_check.h"
#include "sm2_health_analysis.h"

namespace
{
// Copies the simulated levels into the form the analysis takes. HEALTH_METRIC_FIELDS is a table of
// member pointers, so slot m of the analysis array and entry m of the table must mean the same
// metric; reordering one alone would swap grades silently.
tessaly_parser::healthMetricLevels to_Analysis(const healthLevels& levels)
{
    tessaly_parser::healthMetricLevels out;
    out.insufficientData = levels.insufficientData;
    out.validationFailed = levels.validationFailure;
    for (size_t m = 0; m < tessaly_parser::HEALTH_METRIC_COUNT; ++m)
    {
        out.levels[m] = levels.*HEALTH_METRIC_FIELDS[m];
    }
    return out;
}

// The reverse of to_Analysis, through the same table, so both directions share one metric order.
// It reads the analysis only after its constructor has run.
healthLevels from_Analysis(const tessaly_parser::CSM2HealthAnalysis& analysis)
{
    healthLevels levels{};
    levels.insufficientData = analysis.is_Insufficient_Data();
    levels.validationFailure = analysis.is_Validation_Failed();
    for (size_t m = 0; m < tessaly_parser::HEALTH_METRIC_COUNT; ++m)
    {
        levels.*HEALTH_METRIC_FIELDS[m] = analysis.get_Levels()[m];
    }
    return levels;
}

// The result code of an analysis that ended with a status other than 0.
eUtilityExitCode code_For_Status(opStatus status, const healthLevels& levels, bool simulate)
{
    // File failures are sorted out first, because the switch below would send them to its default
    // and report them as a bad log.
    if (const std::optional<eUtilityExitCode> unwritten = unwritten_CSV_Code(status))
    {
        return *unwritten;
    }
    switch (status)
    {
    case STATUS_VALIDATION_FAILURE:
        return levels.insufficientData ? UTIL_EXIT_INSUFFICIENT_DATA : UTIL_EXIT_LOG_VALIDATION_FAILURE;
    case STATUS_MEMORY_FAILURE:
        return UTIL_EXIT_NOT_ENOUGH_RESOURCES;
    case STATUS_NOT_SUPPORTED:
        return simulate ? UTIL_EXIT_SIMULATION_NOT_SUPPORTED : UTIL_EXIT_LOG_VALIDATION_FAILURE;
    default:
        return UTIL_EXIT_LOG_VALIDATION_FAILURE;
    }
}

// Both ranges are inclusive and only steer the simulated drive age; whether a code can be
// simulated at all is decided by set_Simulated_Health_Levels.
constexpr uint32_t FIRST_WARRANTY_CODE = 139;
constexpr uint32_t LAST_WARRANTY_CODE = 145;
constexpr uint32_t FIRST_BEYOND_WARRANTY_CODE = 239;
constexpr uint32_t LAST_BEYOND_WARRANTY_CODE = 245;
} // namespace

// An empty result means the status is not one of these three file failures. run_SM2_Health_Check
// relies on that to tell a lost CSV from a failed analysis.
std::optional<eUtilityExitCode> unwritten_CSV_Code(opStatus status)
{
    switch (status)
    {
    case STATUS_INSECURE_PATH: return UTIL_EXIT_INSECURE_PATH;
    case STATUS_FILE_OPEN_ERROR: return UTIL_EXIT_CANNOT_OPEN_FILE;
    case STATUS_ERROR_WRITING_FILE: return UTIL_EXIT_ERROR_WRITING_FILE;
    default: return std::nullopt;
    }
}

eUtilityExitCode run_SM2_Health_Check(const uint8_t* log, uint32_t logSize, const sm2HealthCheckRequest& request)
{
    tessaly_parser::healthOutputInfo output;
    if (request.outputLog)
    {
        get_Output_Folder_And_Name(request.outputPath, request.outputLog, output.folder, output.name);
        output.named = true;
    }
    else
    {
        output.name = request.serialForFileNames;
        output.folder = request.outputPath.value_or("");
    }
    // The limits and the drive age stay zero unless qov is set. With qov the requested power-on
    // range and time frame are replaced by zeros, so those request values have no effect on such a
    // run.
    tessaly_parser::CSM2HealthAnalysis::productLimits limits{};
    int32_t driveAge = 0;
    float startPOH = request.startPOH;
    float endPOH = request.endPOH;
    uint64_t timeFrame = request.timeFrame;
    if (request.qov)
    {
        limits = {request.limits.workloadWarningTBPerYear, request.limits.workloadCriticalTBPerYear,
                  request.limits.serviceTimeWarningWeeks, request.limits.serviceTimeCriticalWeeks};
        driveAge = request.driveAgeWeeks;
        startPOH = 0.0F;
        endPOH = 0.0F;
        timeFrame = 0;
    }
    healthLevels simulated{};
    // Simulation needs qov as well, which also guarantees that the limits read below have been
    // filled in.
    const bool simulate = request.simulate && request.qov;
    if (simulate)
    {
        const uint32_t code = static_cast<uint32_t>(request.errorCode);
        if (code >= FIRST_WARRANTY_CODE && code <= LAST_WARRANTY_CODE)
        {
            // One week past the limit, cut to whole weeks: with a service warning limit of 260
            // weeks, codes 139 to 145 give an age of 261. The other range does the same with the
            // critical limit.
            driveAge = static_cast<int32_t>(1.0 + limits.serviceWarningWeeks);
        }
        else if (code >= FIRST_BEYOND_WARRANTY_CODE && code <= LAST_BEYOND_WARRANTY_CODE)
        {
            driveAge = static_cast<int32_t>(1.0 + limits.serviceCriticalWeeks);
        }
        // A negative error code has wrapped to a huge unsigned value by now, so it matched neither
        // range; the sign test rejects it before the lookup. The return comes before any analysis
        // is built.
        if (request.errorCode < 0 || !set_Simulated_Health_Levels(code, simulated))
        {
            print_Health_Result(exit_Code_Number(UTIL_EXIT_SIMULATION_NOT_SUPPORTED), false);
            return UTIL_EXIT_SIMULATION_NOT_SUPPORTED;
        }
    }

    const auto analysis = std::make_unique<tessaly_parser::CSM2HealthAnalysis>(
        log, logSize, "", output, timeFrame, startPOH, endPOH, limits, driveAge, request.qov, simulate,
        to_Analysis(simulated), request.noCSV);
    const opStatus status = analysis->get_Status();
    const healthLevels levels = from_Analysis(*analysis);
    eUtilityExitCode code = UTIL_EXIT_NO_ERROR;
    // The file failure told before a verdict that outlives it.
    eUtilityExitCode unwritten = UTIL_EXIT_NO_ERROR;
    // Tells whether the code stems from an analysis that reached a verdict; only then may the
    // result line carry the simulation mark.
    bool graded = status == STATUS_SUCCESS;
    if (status != STATUS_SUCCESS)
    {
        code = code_For_Status(status, levels, simulate);
        // A drive judged anything but healthy keeps its code and its result
        // line when its CSV could not be written, so the warning is never lost
        // to a file; a healthy verdict without its file is the file's error.
        if (request.qov && unwritten_CSV_Code(status).has_value())
        {
            const eUtilityExitCode verdict = health_Result_Exit_Code(evaluate_Health_Levels(levels));
            if (verdict != UTIL_EXIT_NO_ERROR)
            {
                unwritten = code;
                code = verdict;
                graded = true;
            }
        }
    }
    else if (levels.validationFailure)
    {
        code = UTIL_EXIT_LOG_VALIDATION_FAILURE;
    }
    else if (levels.insufficientData)
    {
        code = UTIL_EXIT_INSUFFICIENT_DATA;
    }
    else if (request.qov)
    {
        code = health_Result_Exit_Code(evaluate_Health_Levels(levels));
    }
    // Two lines can appear. If the CSV could not be opened and the drive grades as a warning, the
    // open error is printed first, then the warning, and the warning is returned.
    if (unwritten != UTIL_EXIT_NO_ERROR)
    {
        print_Health_Result(static_cast<uint32_t>(exit_Code_Number(unwritten)), false);
    }
    // Without qov a successful run prints no result line; with qov even a healthy verdict gets
    // one.
    if (code != UTIL_EXIT_NO_ERROR || request.qov)
    {
        print_Health_Result(static_cast<uint32_t>(exit_Code_Number(code)), simulate && graded);
    }
    return code;
}
