// The drive-health run is not part of this build yet: both steps answer
// "not supported" and end the run, so no caller can take their silence for a
// healthy drive.
#include "qovr_health_step.h"

#include "qovr_exit_codes.h"
#include "qovr_texts.h"

#include <cstdio>

namespace
{
void not_Built(const char* what, int& status)
{
    if (g_verbosity > 0)
    {
        std::printf("%s is not available in this build.\n", what);
    }
    qovr_Set_Status(status, QOVR_EXIT_OPERATION_NOT_SUPPORTED);
}
} // namespace

eQovrHealthStepEnd run_Qov_Health_Step(const qovrHealthStepInput& /*input*/, int& status)
{
    not_Built("The drive-health run (--qov)", status);
    return eQovrHealthStepEnd::runEnded;
}

void run_Input_Log_Step(const char* /*outputPath*/, const char* /*outputFile*/, const char* /*inputLog*/, int& status)
{
    not_Built("Judging a saved SM2 log (--inputLog)", status);
}
