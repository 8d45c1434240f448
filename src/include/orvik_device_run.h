// The turn of one device in the per-device run (run_Utility): the steps of
// the fixed order, each a function over the turn's state.
//
// A step reads its options, works on the device and answers whether the turn
// goes on (Continue), ends for this device (EndTurn, after setting status), or
// ends the whole run (EndRun, with exitStatus). A step that sets a status
// raises the run status to it when it is more severe; the run's exit status
// is the most severe one set by any device.
#pragma once

#include "orvik_exit_codes.h"
#include "orvik_options.h"

#include "device_record.h"

#include <cstddef>
#include <cstdint>

namespace device_run
{
enum class eStepResult
{
    Continue,
    EndTurn,
    EndRun,
};

struct tTurn
{
    tDevice& device;
    const utilityOptions& options;
    eUtilityExitCode& status;                           // the run status, carried from device to device
    int productLine = 0;                                // the gate's answer: 1 NAS, 2 NAS Pro
    eUtilityExitCode exitStatus = UTIL_EXIT_NO_ERROR;   // with EndRun: the process exit status
};

using tStep = eStepResult (*)(tTurn& turn);

// The steps in their fixed order: gate, class test, support test, device
// settings and line, drive information, firmware version, warranty command,
// download information, download, activation, Korvane Clean, pending list,
// health check, power and feature settings, event logs, progress, IDD,
// serial-number check.
extern const tStep TURN_STEPS[];
extern const size_t TURN_STEP_COUNT;

// Configuration steps (device_run_configuration.cpp).
eStepResult download_Information(tTurn& turn);
eStepResult firmware_Download(tTurn& turn);
eStepResult firmware_Activation(tTurn& turn);
// EPC feature, transition, power mode check, EPC timers, EPC settings.
eStepResult power_Settings(tTurn& turn);
// Kelmstead set and info.
eStepResult kelmstead(tTurn& turn);
// progress idd and idd.
eStepResult idd_Progress(tTurn& turn);
eStepResult idd_Run(tTurn& turn);

// The more severe of two statuses: critical health results (200-255) above
// warnings (122-199) above cautions (100-121) above log validation failures,
// insufficient data and log parsing not available (80-99) above command-line,
// device, command and file errors (1-79) above no error (0); in one band the
// higher code. The same whatever order the two come in.
eUtilityExitCode more_Severe_Status(eUtilityExitCode current, eUtilityExitCode code);

// Raises the run status to code when code is more severe.
void raise_Status(tTurn& turn, eUtilityExitCode code);

// The discovery level the run opens its drives at: 2 (fast) for a run whose
// operations are all power transitions and power-mode checks, else 0 (full).
uint64_t discovery_Level(const utilityOptions& options);

} // namespace device_run
