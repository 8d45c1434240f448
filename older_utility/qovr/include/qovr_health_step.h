// Where the drive-health run joins bellacrin_qovr: the --qov step of the
// per-device loop and the --inputLog judgement of a saved SM2 log. Both set
// the run's status to their result (an earlier step's failure included: the
// result of the health run is the exit code).
#pragma once

#include "qovr_exit_codes.h"

#include <string>

struct tDevice;

struct qovrHealthStepInput
{
    tDevice& device;
    const std::string& handle;
    const std::string& displayModel;
    const std::string& displaySerial;
    const char* outputPath;   // null without --outputPath
    const char* outputFile;   // null without --outputFile
};

enum class eQovrHealthStepEnd
{
    skipped,   // the device does not qualify: the loop goes on with the next device
    runEnded,  // the run ends with the status
};

// The --qov step for one device of the loop.
eQovrHealthStepEnd run_Qov_Health_Step(const qovrHealthStepInput& input, eQovrExitCode& status);

// --inputLog: judges the saved log (product index -1).
void run_Input_Log_Step(const char* outputPath, const char* outputFile, const char* inputLog,
                        eQovrExitCode& status);
