// The lct and wlm commands: a pulled long-command-timer (LCT) or workload
// (WLM) log decoded into a JSON tree and saved as CSV, and the step of the
// per-device run that pulls the logs and hands them over.
#pragma once

#include <cstdint>

#include "device_record.h"
#include "orvik_device_run.h"

// Decode and save; the buffer stays the caller's. Exit codes: 0 saved; 80
// the log could not be decoded (or no file name could be made); 82 (WLM) a
// log version the parser does not take; 5 the file cannot be created; 10 it
// could not be written; 12 insecure output path.
eUtilityExitCode save_LCT_Log_CSV(tDevice* device, const uint8_t* log, uint32_t length, const char* outputPath,
                                  const char* outputLog);
eUtilityExitCode save_WLM_Log_CSV(tDevice* device, const uint8_t* log, uint32_t length, const char* outputPath,
                                  const char* outputLog);

namespace device_run
{
// The lct step, then the wlm step, of a turn.
eStepResult event_Log_Steps(tTurn& turn);
} // namespace device_run
