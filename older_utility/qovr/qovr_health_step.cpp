// The drive-health run of bellacrin_qovr: the device is qualified here (a
// supported product of the maker's family with an ATA or NVMe drive type),
// then the health library runs the SSD check or the SM2 run; --inputLog
// judges a saved log with no drive.
#include "qovr_health_step.h"

#include <cstdio>
#include <string>

#include "device_record.h"
#include "drive_family.h"
#include "qov_health.h"
#include "qovr_classification.h"
#include "qovr_texts.h"

namespace
{
void take_Product_Thresholds(const char* serialNumber, int16_t productIndex, qovHealthThresholds* thresholds)
{
    set_Product_Health_Thresholds(serialNumber != nullptr ? serialNumber : "", productIndex);
    *thresholds = g_healthThresholds;
}

qovHealthOptions health_Options(const char* outputPath, const char* outputFile, int16_t productIndex)
{
    qovHealthOptions options;
    options.outputFolder = outputPath;
    options.outputFile = outputFile;
    options.productIndex = productIndex;
    options.setThresholds = take_Product_Thresholds;
    return options;
}

void skip_Note(const qovrHealthStepInput& input, const char* why)
{
    if (g_verbosity > 0)
    {
        std::printf("Skipping %s - This drive (%s) is %s.\n", input.handle.c_str(), input.displayModel.c_str(), why);
    }
}
} // namespace

eQovrHealthStepEnd run_Qov_Health_Step(const qovrHealthStepInput& input, eQovrExitCode& status)
{
    int16_t productIndex = -1;
    if (!is_Supported_Product(&input.device, productIndex))
    {
        skip_Note(input, "not a supported Korvane device");
        status = qovr_Exit_Code_Of_Result(QOV_NOT_SUPPORTED);
        return eQovrHealthStepEnd::skipped;
    }
    if (get_Korvane_Family(&input.device) == 0)
    {
        skip_Note(input, "not a Korvane drive");
        return eQovrHealthStepEnd::skipped;
    }
    const uint32_t driveType = input.device.drive_info.driveType;
    if (driveType != ATA_DRIVE && driveType != NVME_DRIVE)
    {
        skip_Note(input, "not a supported drive type");
        status = qovr_Exit_Code_Of_Result(QOV_NOT_SUPPORTED);
        return eQovrHealthStepEnd::skipped;
    }
    // The step's result is the run's status, even after an earlier step's failure.
    status = qovr_Exit_Code_Of_Result(
        run_Qov_Drive_Health(&input.device, health_Options(input.outputPath, input.outputFile, productIndex)));
    return eQovrHealthStepEnd::runEnded;
}

void run_Input_Log_Step(const char* outputPath, const char* outputFile, const char* inputLog,
                        eQovrExitCode& status)
{
    int32_t result = 0;
    evaluate_SM2_Log(health_Options(outputPath, outputFile, -1), inputLog, &result);
    status = qovr_Exit_Code_Of_Result(result);
}
